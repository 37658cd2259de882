// DEVMODE conversion, document properties from an application's DEVMODE,
// printer events, the upgrade of stored data and the administrator test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarndevmode/device_blocks.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/winspool.h"
#include "tarncore/fid.h"
#include "tarnstore/pd_blob.h"
#include "tarnstore/pd_user.h"
#include "tarndevmode/printer_data.h"
#include "tarnplat/msgbox.h"
#include "tarnui/plugin.h"
#include "plugin_fixture.h"

namespace {

class ConvertTest : public uiplugintest::SamplePrinterTest {
 protected:
  // The printer's settings as an application gets them.
  std::vector<std::uint8_t> PrinterDevmode() {
    // The buffer has the full size of the document part, public DEVMODE and driver part together,
    // because DM_COPY fills both.
    std::vector<std::uint8_t> dm(tarnui::kDocumentPartBytes, 0);
    EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, Name(), reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_COPY),
              IDOK);
    return dm;
  }
};

// Checks the size negotiation: too small a buffer fails, reports the size needed and writes
// nothing, and the same call with that size succeeds.
TEST_F(ConvertTest, ConvertDevModeWantsRoomForTheDocumentPart) {
  std::vector<std::uint8_t> in = PrinterDevmode();
  // The output starts as 0x5A throughout, so a stray write shows up in the comparison below.
  std::vector<std::uint8_t> out(tarnui::kDocumentPartBytes, 0x5A);
  // 220 bytes hold just the public DEVMODEW, without the driver's part.
  LONG size = 220;
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(Name(), reinterpret_cast<DEVMODEW*>(in.data()),
                                 reinterpret_cast<DEVMODEW*>(out.data()), &size, 1));
  // The size is in and out: the 220 passed in has been replaced by the 1604 bytes required.
  EXPECT_EQ(size, 1604);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));  // kept across the exit trace
  EXPECT_EQ(out, std::vector<std::uint8_t>(tarnui::kDocumentPartBytes, 0x5A));

  // The last error is cleared before each call, so that a code left by the previous one cannot
  // satisfy the check. A missing name and an unknown printer both give the same error.
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(nullptr, nullptr, nullptr, &size, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(u"No such printer"), nullptr, nullptr, &size, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  size = 1604;
  EXPECT_TRUE(DrvConvertDevMode(Name(), reinterpret_cast<DEVMODEW*>(in.data()),
                                reinterpret_cast<DEVMODEW*>(out.data()), &size, 1));
  // Converting the printer's own settings must give them back byte for byte.
  EXPECT_EQ(std::memcmp(in.data(), out.data(), tarnui::kDocumentPartBytes), 0);
}

TEST_F(ConvertTest, MergeOfAPublicDevmodeAnswersAPublicDevmode) {
  std::vector<std::uint8_t> in = PrinterDevmode();
  auto* dm = reinterpret_cast<DEVMODEW*>(in.data());
  // Only the size field is changed; the driver's bytes still follow in the buffer, so the merge
  // has to go by dmDriverExtra and not by what lies behind the public part.
  dm->dmDriverExtra = 0;  // an application's DEVMODE without the driver's part
  // A value that must come through the merge; the matching bit in dmFields marks it as set.
  dm->dmCopies = 3;
  dm->dmFields |= DM_COPIES;
  std::vector<std::uint8_t> out(tarnui::kDocumentPartBytes, 0x5A);
  DOCUMENTPROPERTYHEADER header{sizeof(header), 0, printer_, Name(), dm, reinterpret_cast<DEVMODEW*>(out.data()), 0,
                                DM_COPY | DM_MODIFY};
  ASSERT_EQ(ui_MergeDocumentProperties(&header), 1);
  const auto* result = reinterpret_cast<DEVMODEW*>(out.data());
  EXPECT_EQ(result->dmDriverExtra, 0);
  EXPECT_EQ(result->dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(result->dmCopies, 3);
  // The first byte after the public part still has its fill value, although the buffer had room
  // for the driver's part.
  EXPECT_EQ(out[tarnui::kPublicDevmodeBytes], 0x5A);  // nothing past the public part
  // The size reported is that of the full document part, even though just the public part was
  // written.
  EXPECT_EQ(header.cbOut, 1604u);
}

TEST_F(ConvertTest, MergeModesThatFillNothing) {
  std::vector<std::uint8_t> out(tarnui::kDocumentPartBytes, 0x5A);
  // Without DM_COPY or without an output block there is nothing to fill. Mode 0 and a copy without
  // a block answer the size, 1604, while modify or prompt alone answer 1. The required size is in
  // the header in all four cases.
  const struct {
    DWORD mode;
    bool withOut;
    LONG result;
  } cases[] = {{0, true, 1604}, {DM_COPY, false, 1604}, {DM_MODIFY, true, 1}, {DM_PROMPT, true, 1}};
  for (const auto& c : cases) {
    DOCUMENTPROPERTYHEADER header{sizeof(header), 0, printer_, Name(), nullptr,
                                  c.withOut ? reinterpret_cast<DEVMODEW*>(out.data()) : nullptr, 0, c.mode};
    EXPECT_EQ(ui_MergeDocumentProperties(&header), c.result) << c.mode;
    EXPECT_EQ(header.cbOut, 1604u);
  }
  // Compared once after the loop, as the cases share one buffer and none of them may touch it.
  EXPECT_EQ(out, std::vector<std::uint8_t>(tarnui::kDocumentPartBytes, 0x5A));
  EXPECT_EQ(ui_MergeDocumentProperties(nullptr), -1);
}

// With setting 1341 on, the output block's own size says how much may be
// written: never more than the block holds.
TEST_F(ConvertTest, MergeIntoAGlobalBlockWritesNoMoreThanItHolds) {
  std::vector<std::uint8_t> in = PrinterDevmode();
  const std::uint8_t on = 1;
  // The setting is switched on in the input DEVMODE itself, so it applies to this call and not to
  // the printer's stored settings.
  ASSERT_EQ(fid_SetValue(tarnui::kFidOutputLengthByBlock, in.data(), nullptr, 1, 1, &on), tarndm::kDmaOk);
  // A block of 1604 bytes or more gets the full part. One of 300 has room for the public 220 but
  // not for the rest, so it gets the public part alone, not a cut driver part. At 100 even that
  // does not fit and the call fails with -1.
  const struct {
    SIZE_T block;
    LONG result;
    DWORD written;  // 0: nothing
  } cases[] = {{1604, 1, 1604}, {2000, 1, 1604}, {300, 1, 220}, {220, 1, 220}, {100, -1, 0}};
  for (const auto& c : cases) {
    // The block must come from GlobalAlloc, since the code under test asks the block itself for
    // its size.
    auto* block = static_cast<std::uint8_t*>(GlobalAlloc(GMEM_FIXED, c.block));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, c.block);
    DOCUMENTPROPERTYHEADER header{sizeof(header), 0, printer_, Name(), reinterpret_cast<DEVMODEW*>(in.data()),
                                  reinterpret_cast<DEVMODEW*>(block), 0, DM_COPY | DM_MODIFY};
    EXPECT_EQ(ui_MergeDocumentProperties(&header), c.result) << c.block;
    if (c.written) {
      const auto* dm = reinterpret_cast<DEVMODEW*>(block);
      EXPECT_EQ(dm->dmSize, sizeof(DEVMODEW)) << c.block;
      // The extra size has to match what was written: 1604 less the 220 public bytes gives 1384
      // for a full copy, and 0 for a public one.
      EXPECT_EQ(dm->dmDriverExtra, c.written == 1604 ? 1604 - sizeof(DEVMODEW) : 0) << c.block;
    } else {
      EXPECT_EQ(block[0], 0x5A) << c.block;
    }
    GlobalFree(block);
  }
}

// Three refusals with the same error: a level other than 1, no information block, and a printer
// that does not exist.
TEST_F(ConvertTest, UpgradeRefusesWrongLevelsAndPrinters) {
  DRIVER_UPGRADE_INFO_1 info{Name(), nullptr};
  SetLastError(0);
  EXPECT_FALSE(DrvUpgradePrinter(2, reinterpret_cast<LPBYTE>(&info)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(DrvUpgradePrinter(1, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  DRIVER_UPGRADE_INFO_1 unknown{const_cast<LPWSTR>(u"No such printer"), nullptr};
  SetLastError(0);
  EXPECT_FALSE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&unknown)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Saves a fax list, runs the upgrade and reads the list back. With 86 recipients the upgrade
// succeeds; with 87 it reports failure, but in both cases the stored list must be unchanged.
TEST_F(ConvertTest, UpgradeRewritesTheStoredDataAndKeepsLongFaxListsIntact) {
  DddContext* model = ddd_OpenContext(printer_);
  ASSERT_NE(model, nullptr);
  std::vector<std::uint8_t> part(tarndm::kDevicePartSize, 0);
  ASSERT_TRUE(pd_GetDefaultDevicePart(printer_, part.data()));
  const struct {
    std::uint16_t recipients;
    BOOL result;
  } cases[] = {{86, TRUE}, {87, FALSE}};
  for (const auto& c : cases) {
    // The body is filled with 0x11, so that a lost or shifted byte is noticed when the list is
    // compared later.
    std::vector<std::uint8_t> fax(tarndevmode::FaxBlockSize(c.recipients), 0x11);
    // Sixteen bytes are the seven characters of the tag and its terminator.
    std::memcpy(fax.data(), u"DFAX001", 16);
    std::memcpy(fax.data() + tarndevmode::kFaxCountOffset, &c.recipients, 2);
    ASSERT_EQ(pd_SaveDeviceSettings(printer_, model, nullptr, tarndevmode::kStorePrinterData, fax.data(),
                                    static_cast<DWORD>(fax.size()), part.data(), nullptr, 0),
              1);
    DRIVER_UPGRADE_INFO_1 info{Name(), nullptr};
    EXPECT_EQ(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)), c.result) << c.recipients;
    // The stored list is whole either way.
    void* back = nullptr;
    // The loaded block is allocated by the call and has to be released with GlobalFree after the
    // comparison.
    ASSERT_EQ(pd_LoadDeviceSettings(printer_, model, nullptr, tarndevmode::kStorePrinterData, &back, part.data(),
                                    nullptr, nullptr),
              1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::memcmp(back, fax.data(), fax.size()), 0) << c.recipients;
    GlobalFree(back);
  }
  // Starts at 7, which is neither of the two valid values, so the check for at most 1 also proves
  // that the value was really read.
  DWORD type = 0, value = 7, needed = 0;
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"SupportJobOwnerTool"), &type,
                            reinterpret_cast<BYTE*>(&value), sizeof(value), &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_LE(value, 1u);
  ddd_CloseContext(model);
}

TEST_F(ConvertTest, JobOwnerToolFollowsTheModel) {
  // The sample model lacks feature 43; a variant of it has it.
  ASSERT_TRUE(AddVariant(u"Owner TQ820", "section 39 0x00004583", "section 39 0x00004D83"));
  const struct {
    const char16_t* printer;
    DWORD expected;
  } cases[] = {{tarn::testing::kSamplePrinterName, 0}, {u"Owner TQ820", 1}};
  // Each printer is upgraded first, because the upgrade is what stores the value read here. The 7
  // it starts from would fail both expectations if nothing were read.
  for (const auto& c : cases) {
    DRIVER_UPGRADE_INFO_1 info{const_cast<LPWSTR>(c.printer), nullptr};
    ASSERT_TRUE(DrvUpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)));
    HANDLE h = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(c.printer), &h, nullptr));
    DWORD type = 0, value = 7, needed = 0;
    EXPECT_EQ(GetPrinterDataW(h, const_cast<LPWSTR>(u"SupportJobOwnerTool"), &type, reinterpret_cast<BYTE*>(&value),
                              sizeof(value), &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, c.expected);
    ClosePrinter(h);
  }
}

// Each event answers true, even initialisation of a printer that does not exist. What
// initialisation stores is checked right after the first event, before the delete event is sent.
TEST_F(ConvertTest, PrinterEventsNeverFail) {
  EXPECT_TRUE(DrvPrinterEvent(Name(), PRINTER_EVENT_INITIALIZE, 0, 0));
  BYTE id[16] = {};
  EXPECT_EQ(pd_ReadPrnId(printer_, id), 1);  // made at initialisation
  DWORD type = 0, needed = 0;
  // A query with no buffer: ERROR_MORE_DATA says that the value exists, without saying what it is.
  EXPECT_EQ(GetPrinterDataW(printer_, const_cast<LPWSTR>(u"SupportJobOwnerTool"), &type, nullptr, 0, &needed),
            static_cast<DWORD>(ERROR_MORE_DATA));
  EXPECT_TRUE(DrvPrinterEvent(Name(), PRINTER_EVENT_ADD_CONNECTION, 0, 0));
  EXPECT_TRUE(DrvPrinterEvent(Name(), PRINTER_EVENT_DELETE, 0, 0));
  EXPECT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"No such printer"), PRINTER_EVENT_INITIALIZE, 0, 0));
}

// Forces the answer to yes and to no, then passes -1 to take the override away, after which the
// environment variable decides.
TEST(Administrator, FollowsTheProcessToken) {
  const struct {
    int admin;
    int expected;
  } cases[] = {{1, 1}, {0, 0}};
  for (const auto& c : cases) {
    tarn_SetSpoolerCallerAdmin(c.admin);
    // Both sides are compared as truth values, so that any non-zero answer counts as
    // administrator.
    EXPECT_EQ(uiu_IsUserAdministrator() != 0, c.expected != 0) << c.admin;
  }
  tarn_SetSpoolerCallerAdmin(-1);
  setenv("TARN_SPOOLER_ADMIN", "1", 1);
  EXPECT_NE(uiu_IsUserAdministrator(), 0);
  // Removing the variable shows that the answer without it is no, and keeps it from reaching tests
  // that run later in the same process.
  unsetenv("TARN_SPOOLER_ADMIN");
  EXPECT_EQ(uiu_IsUserAdministrator(), 0);
}

}  // namespace
