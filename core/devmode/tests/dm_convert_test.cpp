// The printer's DEVMODE in the current layout, the DevQueryPrintEx check,
// the core of DrvConvertDevMode and the once-per-process hooks.
#include <cstring>

#include "devmode_fixture.h"
#include "migrate_support.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"

namespace dmtest {
namespace {

using namespace tarndevmode;

// The document part is 220 public bytes plus 1384 private ones; the whole record has 5896 - 1604 =
// 4292 bytes of device part behind it.
constexpr DWORD kPart = 1604;
constexpr DWORD kWhole = 5896;
const char16_t* const kPrinter = tarn::testing::kSamplePrinterName;

class ConvertDevmode : public DevmodeTest {
 protected:
  // Built in a whole record and then cut, to compare with the 1604 bytes a conversion hands out.
  Bytes Defaults() {
    Bytes d(kWhole);
    EXPECT_TRUE(fid_BuildDefaults(model_, d.data(), nullptr, kPrinter));
    d.resize(kPart);
    return d;
  }
  // The 0xEE fill shows which bytes a call left alone. The destination is always 1604 bytes long,
  // even when a test passes a larger size.
  int Convert(const void* src, Bytes* dst, DWORD* size, DWORD mode) {
    dst->assign(kPart, 0xEE);
    return dm_ConvertDevmode(kPrinter, model_, src, dst->data(), size, mode);
  }
  // The config file is written before the context is opened again, this time from the printer
  // handle instead of the model file's path.
  void ReopenModelWithConfig(const std::string& cfg) {
    ASSERT_TRUE(driver_.Write("VTQ8FAM.cfg", cfg));
    ddd_CloseContext(model_);
    model_ = ddd_OpenContext(printer_);
    ASSERT_NE(model_, nullptr);
  }
};

TEST_F(ConvertDevmode, SizeAndModeChecks) {
  Bytes dst;
  SetLastError(0);
  EXPECT_EQ(dm_ConvertDevmode(kPrinter, model_, devmode_.data(), nullptr, nullptr, kConvertDevmode), kConvertFailed);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DWORD size = kPart;
  EXPECT_EQ(dm_ConvertDevmode(kPrinter, nullptr, devmode_.data(), nullptr, &size, kConvertDevmode), kConvertFailed);

  for (DWORD mode : {kConvertDevmode, kConvertDriverDefault}) {
    // Set again in each round, because the call overwrites it with the 1604 bytes it needs.
    size = 1000;
    SetLastError(0);
    EXPECT_EQ(Convert(devmode_.data(), &dst, &size, mode), kConvertBufferTooSmall) << mode;
    EXPECT_EQ(size, kPart);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(dst, Bytes(kPart, 0xEE));
  }
  for (DWORD mode : {kConvertDevmode351, DWORD{3}, DWORD{0}}) {
    size = kPart;
    EXPECT_EQ(Convert(devmode_.data(), &dst, &size, mode), kConvertFailed) << mode;
  }
  // A size larger than needed is brought down to 1604 even though the call then fails for its null
  // source.
  size = kWhole;
  EXPECT_EQ(dm_ConvertDevmode(kPrinter, model_, nullptr, dst.data(), &size, kConvertDevmode), kConvertFailed);
  EXPECT_EQ(size, kPart);
  EXPECT_EQ(dm_ConvertDevmode(kPrinter, model_, devmode_.data(), nullptr, &size, kConvertDevmode), kConvertFailed);
  EXPECT_EQ(dm_ConvertDevmode(kPrinter, model_, nullptr, nullptr, &size, kConvertDriverDefault), kConvertFailed);
}

// Revision 8599 with version 21048 is copied, the lower 8000 is converted, and the higher 8600 is
// replaced by defaults. Five copies in the source tell these apart: they survive the first two and
// become 1 in the last.
TEST_F(ConvertDevmode, ConvertAnswersByWhatTheMigrationDid) {
  struct Case {
    const char* what;
    Bytes src;
    int answer;
  } cases[] = {
      {"this driver's", CurrentLayoutRecord(devmode_, 21048, 8599), kConvertedCopied},
      {"an older one", CurrentLayoutRecord(devmode_, 0x5010, 8000), kConvertedFieldByField},
      {"a newer one", CurrentLayoutRecord(devmode_, 21048, 8600), kConvertedDefaults},
  };
  for (Case& c : cases) {
    SetSetting(c.src.data(), nullptr, 0x000C, 2, 5);
    Bytes dst;
    DWORD size = kWhole;
    EXPECT_EQ(Convert(c.src.data(), &dst, &size, kConvertDevmode), c.answer) << c.what;
    EXPECT_EQ(size, kPart);
    EXPECT_EQ(GetSetting(dst.data(), nullptr, 0x000C), c.answer == kConvertedDefaults ? 1 : 5) << c.what;
  }
}

TEST_F(ConvertDevmode, TheInputIsReadOnlyAsFarAsItsOwnSizesSay) {
  // An application's DEVMODE without a private part: dmSize + dmDriverExtra
  // bytes and no more (the buffer ends there).
  Bytes src(devmode_.begin(), devmode_.begin() + 220);
  // Offset 70 holds dmDriverExtra, so the record now claims 220 + 0 bytes, exactly the length of
  // its buffer.
  Poke<WORD>(src, 70, 0);
  Bytes dst;
  DWORD size = kPart;
  EXPECT_EQ(Convert(src.data(), &dst, &size, kConvertDevmode), kConvertedDefaults);
  EXPECT_EQ(dst, Defaults());
}

TEST_F(ConvertDevmode, DriverDefaultIsTheDefaultWithThePrintersFormName) {
  Bytes dst;
  DWORD size = kPart;
  ASSERT_EQ(Convert(nullptr, &dst, &size, kConvertDriverDefault), kConvertedDefaults);
  // The expected record is made by the same steps in the open: model defaults, the printer's
  // stored data, then the form name looked up with both.
  Bytes expected(kWhole), pd(6148);
  ASSERT_TRUE(fid_BuildDefaults(model_, expected.data(), nullptr, kPrinter));
  ASSERT_EQ(pd_LoadPrinterData(printer_, pd.data(), model_), 1);
  ASSERT_NE(dm_UpdateFormName(model_, printer_, expected.data(), pd.data()), 0);
  expected.resize(kPart);
  EXPECT_EQ(dst, expected);
  EXPECT_NE(GetSettingText(dst.data(), nullptr, 0x0013), u"");  // dmFormName
}

// The answer is a failure, but the buffer is filled all the same: only the form name step needs a
// printer that can be opened.
TEST_F(ConvertDevmode, DriverDefaultOfAnUnknownPrinterStillGivesTheDefaults) {
  Bytes dst(kPart, 0xEE);
  DWORD size = kPart;
  EXPECT_EQ(dm_ConvertDevmode(u"No such printer", model_, nullptr, dst.data(), &size, kConvertDriverDefault),
            kConvertFailed);
  Bytes expected(kWhole);
  ASSERT_TRUE(fid_BuildDefaults(model_, expected.data(), nullptr, u"No such printer"));
  expected.resize(kPart);
  EXPECT_EQ(dst, expected);
}

// The check reads dmSpecVersion at 64, dmSize at 68, dmDriverExtra at 70 and the layout revision
// at 222. The driver version at 220 may differ. Sizes need not match exactly: dmSize 212 and 1604
// pass while 200 does not, and 5700 private bytes pass while 1000 do not.
TEST_F(ConvertDevmode, QueryPrintCheckLooksAtTheVersionFields) {
  EXPECT_EQ(dm_QueryPrintCheck(nullptr), 0);
  EXPECT_EQ(dm_QueryPrintCheck(devmode_.data()), 1);
  struct Case {
    const char* what;
    std::size_t offset;
    WORD value;
    int answer;
  } cases[] = {
      {"layout revision 8598", 222, 8598, 0},
      {"dmSpecVersion 0x0400", 64, 0x0400, 0},
      {"dmSize 212", 68, 212, 1},
      {"dmSize 1604", 68, 1604, 1},
      {"dmSize 200", 68, 200, 0},
      {"dmDriverExtra 5700", 70, 5700, 1},
      {"dmDriverExtra 1000", 70, 1000, 0},
      {"another driver version", 220, 0x5010, 1},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that one changed field alone decides the answer.
    Bytes dm = devmode_;
    Poke<WORD>(dm, c.offset, c.value);
    EXPECT_EQ(dm_QueryPrintCheck(dm.data()), c.answer) << c.what;
  }
  // The model name is not looked at.
  Bytes dm = devmode_;
  PokeText(dm, 224, u"Another model");
  EXPECT_EQ(dm_QueryPrintCheck(dm.data()), 1);
}

TEST_F(ConvertDevmode, ThePrintersDevmodeInTheCurrentLayout) {
  ReopenModelWithConfig("[Venspar_TQ820_d]\nduplex.enforced=1\n");
  struct Case {
    const char* what;
    bool stored;
  } cases[] = {{"none stored: defaults", false}, {"an older stored one", true}};
  // The order matters: the second case stores a DEVMODE with the printer, and the first needs a
  // printer without one.
  for (const Case& c : cases) {
    if (c.stored) {
      Bytes old = CurrentLayoutRecord(devmode_, 0x5010, 8000);
      SetSetting(old.data(), nullptr, 0x000C, 2, 4);
      // One-sided printing is stored on purpose, so that the 2 read back below can only come from
      // the enforced duplex of the config.
      SetSetting(old.data(), nullptr, 0x0010, 2, 1);
      ASSERT_TRUE(tarn_SetPrinterDevMode(kPrinter, reinterpret_cast<const DEVMODEW*>(old.data())));
    }
    Bytes buffer(kPart, 0xEE);
    DWORD size = kPart;
    // Starts as neither 0 nor 1, so that the checks show the call itself set it.
    int converted = 7;
    auto* info =
        static_cast<PRINTER_INFO_2W*>(dm_GetPrinterInfoWithDevmode(printer_, model_, buffer.data(), &size, &converted));
    ASSERT_NE(info, nullptr) << c.what;
    EXPECT_EQ(converted, 1);
    // The record points into the caller's buffer, so freeing the record below leaves the DEVMODE
    // with its owner.
    EXPECT_EQ(static_cast<void*>(info->pDevMode), static_cast<void*>(buffer.data()));
    EXPECT_EQ(Narrow(info->pPrinterName), Narrow(kPrinter));
    EXPECT_EQ(GetSetting(buffer.data(), nullptr, 0x0102), 8599);
    EXPECT_EQ(GetSetting(buffer.data(), nullptr, 0x000C), c.stored ? 4 : 1) << c.what;
    EXPECT_EQ(GetSetting(buffer.data(), nullptr, 0x0010), 2) << c.what;  // enforced long-edge duplex
    GlobalFree(info);
  }
}

// A buffer said to hold 1000 bytes gives no record, reports 1604 as the size needed and clears the
// converted flag.
TEST_F(ConvertDevmode, ThePrintersDevmodeFailsWithoutRoom) {
  Bytes buffer(kPart, 0xEE);
  DWORD size = 1000;
  int converted = 7;
  EXPECT_EQ(dm_GetPrinterInfoWithDevmode(printer_, model_, buffer.data(), &size, &converted), nullptr);
  EXPECT_EQ(converted, 0);
  EXPECT_EQ(size, kPart);
  // With room enough again, each null argument is tried alone, so that no other reason for failing
  // is left.
  size = kPart;
  EXPECT_EQ(dm_GetPrinterInfoWithDevmode(nullptr, model_, buffer.data(), &size, &converted), nullptr);
  EXPECT_EQ(dm_GetPrinterInfoWithDevmode(printer_, nullptr, buffer.data(), &size, &converted), nullptr);
  EXPECT_EQ(dm_GetPrinterInfoWithDevmode(printer_, model_, nullptr, &size, &converted), nullptr);
  EXPECT_EQ(dm_GetPrinterInfoWithDevmode(printer_, model_, buffer.data(), &size, nullptr), nullptr);
}

// The check answers 0 and the action 1, so a caller that runs the action only on a nonzero check
// does not reach it.
TEST(OnceHooks, TheCheckNeverAsksForTheAction) {
  EXPECT_EQ(dm_OnceCheckStub(nullptr), 0);
  EXPECT_EQ(dm_OnceActionStub(nullptr), 1);
}

}  // namespace
}  // namespace dmtest
