// Migration of the per-printer settings block: the version headers, the
// choice between copy, defaults and conversion, the conversion's fix-ups and
// the lift of blocks older than driver version 0x5000.
#include <cstring>

#include "devmode_fixture.h"
#include "migrate_support.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/migrate.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"

namespace dmtest {
namespace {

using namespace tarndevmode;

// The sample model's source holds this code as the text "value u16 0x0032", which the tray-kind
// test replaces to build a model of another code.
constexpr WORD kSampleCode = 0x0032;
// Size the current layout reports for itself and the size of the destination in these tests.
// Offsets used with Poke have to stay below it.
constexpr DWORD kBlockSize = 6148;

// Device-setting records the sample does not have, appended to its source.
const char* const kTrayKindSetting = R"(
record device-option @do_tk_1
  name  "One"
  value u8 11
end
record device-option @do_tk_2
  name  "Two"
  value u8 22
end
record device-option @do_tk_3
  name  "Three"
  value u8 33
end
record device-setting @ds_traykind id 0x1103
  name      "Tray kind"
  list-kind 1
  default   1
  option    @do_tk_1 @do_tk_2 @do_tk_3
end
)";

// Each setting has one option and default 1, so its default value is that option's value: 0x110C
// gives 7, 0x1021 gives 1, 0x1421 gives 3, 0x1407 gives 4 and 0x200E gives 1. The tests below
// repeat these numbers, so a change here must be made there too.
const char* const kDefaultedSettings = R"(
record option @o_110c
  name  "Seven"
  value u16 7
end
record setting @s_110c id 0x110C
  name    "Setting 0x110C"
  default 1
  option  @o_110c
end
record option @o_1021
  name  "On"
  value bool 1
end
record setting @s_1021 id 0x1021
  name    "Setting 0x1021"
  default 1
  option  @o_1021
end
record option @o_1421
  name  "Three"
  value u8 3
end
record setting @s_1421 id 0x1421
  name    "Setting 0x1421"
  default 1
  option  @o_1421
end
record option @o_1407
  name  "Four"
  value u16 4
end
record setting @s_1407 id 0x1407
  name    "Account mode"
  default 1
  option  @o_1407
end
record option @o_200e
  name  "On"
  value bool 1
end
record setting @s_200e id 0x200E
  name    "Setting 0x200E"
  default 1
  option  @o_200e
end
)";

// The sample model with the settings above in place of its own records of
// the same IDs (the sample defines the owner source 0x1407 and the sheets
// the finisher folds 0x110C itself).
std::string WithDefaultedSettings(std::string source) {
  // The search is for the literal header line, so the ID must be spelled as in the sample: 5127 is
  // 0x1407 in decimal. Without the removal the model source would hold two records of one ID.
  for (const char* own :
       {"record setting @s_owner_printer id 5127\n", "record setting @lay_s_fold_sheets id 0x110C\n"}) {
    const std::size_t at = source.find(own);
    // A source without the record is left as it is, and the other header is still looked for.
    if (at == std::string::npos) continue;
    const std::size_t end = source.find("\nend\n", at);
    // The first "end" line after the header closes the record. The added 5 is the length of
    // "\nend\n", so the erase takes the record with its last line break and leaves the next record
    // at the start of a line.
    if (end != std::string::npos) source.erase(at, end + 5 - at);
  }
  return source + kDefaultedSettings;
}

// Tests take a source from Block, change settings with Put, run Migrate and read the result with
// At. The model in use when Migrate or Defaults runs counts, so a test that needs another one
// calls UseModel first.
class PrinterDataMigrate : public DevmodeTest {
 protected:
  // The default block as one of another driver version and layout revision.
  Bytes Block(WORD version, WORD revision) {
    // Works on a copy, so the fixture's own block stays unchanged between cases. Setting 0x200C
    // carries the driver version and 0x200B the layout revision, the two values the migration is
    // steered by here.
    Bytes b = printerData_;
    SetSetting(nullptr, b.data(), 0x200C, 3, version);
    SetSetting(nullptr, b.data(), 0x200B, 3, revision);
    return b;
  }
  // The yardstick for whole-block comparisons. It is built anew from the present model on every
  // call, so it must not be kept across a UseModel.
  Bytes Defaults() {
    Bytes d(kBlockSize, 0);
    EXPECT_TRUE(fid_BuildDefaults(model_, nullptr, d.data(), kDummyDeviceName));
    return d;
  }
  int Migrate(const Bytes& src, Bytes* dst) {
    // The 0xEE filler makes bytes the migration failed to write show up in a comparison with
    // Defaults, whose buffer starts as zeros. Assigning also lets a loop reuse one dst without
    // results of the previous case.
    dst->assign(kBlockSize, 0xEE);
    return pd_MigratePrinterData(src.data(), static_cast<DWORD>(src.size()), dst->data(), model_);
  }
  std::int64_t At(Bytes& b, WORD id) { return GetSetting(nullptr, b.data(), id); }
  void Put(Bytes& b, WORD id, WORD type, std::int64_t v) { SetSetting(nullptr, b.data(), id, type, v); }
};

TEST_F(PrinterDataMigrate, HeadersOfTheInputAndOfTheCurrentLayout) {
  Bytes src = Block(0x5010, 8000);
  PrinterDataVersionHeader in, cur;
  // The input's header comes back in the first output and the current layout's in the second. The
  // current driver version 21048 is 0x5238, so the input's 0x5010 is older.
  ASSERT_EQ(pd_ReadPrinterDataHeader(model_, src.data(), kBlockSize, &in, &cur), 1);
  EXPECT_EQ(cur.revision, 8599);
  EXPECT_EQ(cur.version, 21048);
  EXPECT_EQ(cur.blockSize, kBlockSize);
  EXPECT_EQ(cur.modelCode, kSampleCode);
  EXPECT_EQ(in.revision, 8000);
  EXPECT_EQ(in.version, 0x5010);
  EXPECT_EQ(in.blockSize, kBlockSize);
  EXPECT_EQ(in.modelCode, kSampleCode);
  // The header must lie inside the bytes handed in.
  EXPECT_EQ(pd_ReadPrinterDataHeader(model_, src.data(), 4, &in, &cur), 0);
  EXPECT_EQ(pd_ReadPrinterDataHeader(model_, nullptr, kBlockSize, &in, &cur), 0);
}

// The stored code is 0x0099 throughout, so the expected value shows whether it was read or
// replaced. The pairs mark the last version that is replaced: 0x4002 for code 0x0032, 0x4005 for
// 115 and 0x5100 for 0x0352. Code 0x0362 keeps the stored value even at 0x5100.
TEST_F(PrinterDataMigrate, InputModelCodeIsTheCurrentOneForDriversThatWroteNoneOrAnOldOne) {
  struct Case {
    WORD currentCode;
    WORD version;
    WORD expected;  // for a stored code of 0x0099
  } cases[] = {
      {kSampleCode, 0x4002, kSampleCode},
      {kSampleCode, 0x4003, 0x0099},
      {kSampleCode, 0x4005, 0x0099},
      {115, 0x4005, 115},
      {115, 0x4006, 0x0099},
      {0x0352, 0x5100, 0x0352},
      {0x0362, 0x5100, 0x0099},
      {0x0352, 0x5101, 0x0099},
  };
  for (const Case& c : cases) {
    // The model is not switched back afterwards, so the cases for the sample's own code stand
    // first.
    if (c.currentCode != kSampleCode) UseModel(SampleWithModelCode(c.currentCode));
    Bytes src = Block(c.version, 8000);
    Put(src, 0x1411, 3, 0x0099);
    PrinterDataVersionHeader in, cur;
    ASSERT_EQ(pd_ReadPrinterDataHeader(model_, src.data(), kBlockSize, &in, &cur), 1);
    EXPECT_EQ(cur.modelCode, c.currentCode);
    EXPECT_EQ(in.modelCode, c.expected) << std::hex << c.currentCode << " " << c.version;
  }
}

TEST_F(PrinterDataMigrate, CopiedOnlyWhenOfThisVersionAndWhole) {
  Bytes src = Block(21048, 8599);
  Put(src, 0x1407, 3, 3);
  Bytes dst;
  EXPECT_EQ(Migrate(src, &dst), kMigrateCopied);
  EXPECT_EQ(dst, src);

  // Each case breaks one condition of the plain copy and keeps the others. None of them is a
  // failure or a conversion: the answer is a complete default block. The conversion tests use a
  // lower revision, 8000, instead.
  struct Case {
    const char* what;
    WORD version, revision;
    DWORD size;
  } cases[] = {
      {"same revision, other driver version", 0x5100, 8599, kBlockSize},
      {"newer layout revision", 21048, 8600, kBlockSize},
      {"shorter than a block", 21048, 8599, kBlockSize - 1},
  };
  for (const Case& c : cases) {
    Bytes in = Block(c.version, c.revision);
    // Only the bytes handed in shrink; the block's own size setting is not touched.
    in.resize(c.size);
    EXPECT_EQ(Migrate(in, &dst), kMigrateDefaults) << c.what;
    EXPECT_EQ(dst, Defaults()) << c.what;
  }
}

// At version 0x5010 the sample reads the stored code as it stands, so 0x0099 meets the current
// 0x0032 and the block is refused, although its revision 8000 would otherwise be converted.
TEST_F(PrinterDataMigrate, AnotherModelsBlockTakesDefaults) {
  Bytes src = Block(0x5010, 8000);
  Put(src, 0x1411, 3, 0x0099);
  Bytes dst;
  EXPECT_EQ(Migrate(src, &dst), kMigrateDefaults);
  EXPECT_EQ(dst, Defaults());
}

// Each pointer is tested alone with the others valid. A null argument answers kMigrateFailed,
// which differs from the defaults given for unusable content.
TEST_F(PrinterDataMigrate, NullArgumentsFail) {
  Bytes src = Block(21048, 8599), dst(kBlockSize);
  EXPECT_EQ(pd_MigratePrinterData(nullptr, kBlockSize, dst.data(), model_), kMigrateFailed);
  EXPECT_EQ(pd_MigratePrinterData(src.data(), kBlockSize, nullptr, model_), kMigrateFailed);
  EXPECT_EQ(pd_MigratePrinterData(src.data(), kBlockSize, dst.data(), nullptr), kMigrateFailed);
}

TEST_F(PrinterDataMigrate, ConversionCopiesTheSourcesBytesUnderTheCurrentHeader) {
  // Version 0x5140 is the one at which the moved-text test below finds the source's text kept.
  Bytes src = Block(0x5140, 8000);
  Put(src, 0x1407, 3, 3);
  Put(src, 0x200A, 3, 5000);  // an older, shorter block
  const Bytes defaults = Defaults();
  Bytes dst;
  ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
  EXPECT_EQ(At(dst, 0x1407), 3);
  // The header settings are not taken from the source, which said revision 8000, version 0x5140
  // and size 5000. The result must describe the current layout, or the next migration would
  // convert it again.
  EXPECT_EQ(At(dst, 0x200B), 8599);
  EXPECT_EQ(At(dst, 0x200C), 21048);
  EXPECT_EQ(At(dst, 0x200A), kBlockSize);
  EXPECT_EQ(At(dst, 0x1411), kSampleCode);
  // Beyond the source's own size the defaults stay.
  EXPECT_TRUE(std::equal(dst.begin() + 5000, dst.end(), defaults.begin() + 5000));
}

TEST_F(PrinterDataMigrate, ASourceSayingMoreBytesThanItHasTakesDefaults) {
  Bytes src = Block(0x5140, 8000);
  // The reverse of the test above: there the block said 5000 and had 6148 bytes, which is fine;
  // here it claims 1148 bytes more than it has, so nothing of it is used.
  src.resize(5000);  // still says 6148
  Bytes dst;
  EXPECT_EQ(Migrate(src, &dst), kMigrateDefaults);
  EXPECT_EQ(dst, Defaults());
}

// The model needs a default other than zero, here 7, to tell the fix-up from a kept zero. A block
// of 0x5003 keeps its 0.
TEST_F(PrinterDataMigrate, FixupA_ZeroOf110CTakesItsDefaultIn5002Blocks) {
  UseModel(WithDefaultedSettings(SampleModelWith({})));
  for (WORD v : {0x5002, 0x5003}) {
    Bytes src = Block(v, 8000);
    Put(src, 0x110C, 3, 0);
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
    EXPECT_EQ(At(dst, 0x110C), v == 0x5002 ? 7 : 0) << std::hex << v;
  }
}

// With the finisher flag set, a 0x5010 block gets a kind that depends on the model code: 4 for
// 0x0021, 2 for 0x0191, 1 for 0x0032. For 0x0051 the whole block falls back to defaults, but only
// with the flag set and at 0x5010; without the flag or at 0x5011 it converts.
TEST_F(PrinterDataMigrate, FixupB_FinisherKindByModelClass) {
  struct Case {
    WORD code, version;
    int finisher;
    int answer;
    std::int64_t kind;  // 0x1107 afterwards; -1: defaults
  } cases[] = {
      {0x0032, 0x5010, 1, kMigrateConverted, 1}, {0x0021, 0x5010, 1, kMigrateConverted, 4},
      {0x0045, 0x5010, 1, kMigrateConverted, 1}, {0x00A3, 0x5010, 1, kMigrateConverted, 1},
      {0x0111, 0x5010, 1, kMigrateConverted, 1}, {0x0191, 0x5010, 1, kMigrateConverted, 2},
      {0x0051, 0x5010, 1, kMigrateDefaults, -1}, {0x0051, 0x5010, 0, kMigrateConverted, 9},
      {0x0051, 0x5011, 1, kMigrateConverted, 9},
  };
  for (const Case& c : cases) {
    UseModel(SampleWithModelCode(c.code));
    Bytes src = Block(c.version, 8000);
    Put(src, 0x1005, 1, c.finisher);
    // No case's fix-up yields 9, so a 9 afterwards means the setting was left alone.
    Put(src, 0x1107, 8, 9);
    Bytes dst;
    EXPECT_EQ(Migrate(src, &dst), c.answer) << std::hex << c.code;
    if (c.kind >= 0) {
      EXPECT_EQ(At(dst, 0x1107), c.kind) << std::hex << c.code;
    } else {
      EXPECT_EQ(dst, Defaults());
    }
  }
}

// For the sample the option number is 1 plus the flags that are set: none gives option 1 (value
// 11), either one gives option 2 (22), both give option 3 (33). Code 55 counts one less, so one
// flag gives 11 and both give 22. The stored result is the option's value, not its number.
TEST_F(PrinterDataMigrate, FixupC_TrayKindIsTheOptionCountedFromTheTrayFlags) {
  struct Case {
    WORD code;
    int second, third;
    std::int64_t expected;
  } cases[] = {
      {kSampleCode, 0, 0, 11}, {kSampleCode, 1, 0, 22}, {kSampleCode, 0, 1, 22},
      {kSampleCode, 1, 1, 33}, {55, 1, 0, 11},          {55, 1, 1, 22},
  };
  for (const Case& c : cases) {
    // The code is written in decimal, so the sample's becomes "value u16 50", the same number. The
    // tray records go behind the finished source because the sample lacks setting 0x1103.
    UseModel(SampleModelWith({{"value u16 0x0032", "value u16 " + std::to_string(c.code)}}) + kTrayKindSetting);
    Bytes src = Block(0x5004, 8000);
    Put(src, 0x1008, 1, c.second);
    Put(src, 0x1015, 1, c.third);
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
    EXPECT_EQ(At(dst, 0x1103), c.expected) << c.code << " " << c.second << c.third;
  }
  // A model without the setting's options gives 0; from 0x5005 on the value
  // is kept.
  UseModel(SampleModelWith({}));
  for (WORD v : {0x5004, 0x5005}) {
    Bytes src = Block(v, 8000);
    Put(src, 0x1103, 8, 5);
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
    EXPECT_EQ(At(dst, 0x1103), v == 0x5004 ? 0 : 5);
  }
}

// The flags are ranked, not added: on the sample 0x100B gives 3 whatever the others say, then
// 0x100A gives 2, 0x1009 gives 1, and no flag gives 0. For code 55 the flag 0x100B gives 2.
TEST_F(PrinterDataMigrate, FixupD_MemoryOfClass30Models) {
  struct Case {
    WORD code, version;
    int b, a, n;
    std::int64_t expected;
  } cases[] = {
      {kSampleCode, 0x5005, 1, 1, 1, 3}, {kSampleCode, 0x5005, 0, 1, 1, 2}, {kSampleCode, 0x5005, 0, 0, 1, 1},
      {kSampleCode, 0x5005, 0, 0, 0, 0}, {55, 0x5005, 1, 0, 0, 2},          {kSampleCode, 0x5010, 1, 0, 0, 9},
      {0x0021, 0x5005, 1, 0, 0, 9},
  };
  for (const Case& c : cases) {
    if (c.code != kSampleCode) UseModel(SampleWithModelCode(c.code));
    Bytes src = Block(c.version, 8000);
    Put(src, 0x100B, 1, c.b);
    Put(src, 0x100A, 1, c.a);
    Put(src, 0x1009, 1, c.n);
    // The start value 9 keeps a computed 0 apart from an untouched setting.
    Put(src, 0x1105, 8, 9);
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
    EXPECT_EQ(At(dst, 0x1105), c.expected) << c.code << " " << c.b << c.a << c.n;
  }
}

// In a 0x5005 block modes 5 and 6 set flag 0x142B to 1, modes 1 and 3 set it to 0. Mode 5 also
// becomes the default mode and turns 0x143A into 7, mode 1 becomes 7, and 6 and 3 stay. At 0x5010
// all three settings keep what the source had.
TEST_F(PrinterDataMigrate, FixupE_AccountModeOfOlderBlocks) {
  UseModel(WithDefaultedSettings(SampleModelWith({})));
  // Must equal the value of the option of setting 0x1407 in kDefaultedSettings.
  const std::int64_t defaultMode = 4;
  struct Case {
    WORD version;
    int mode;
    std::int64_t flag, expectedMode, logon;
  } cases[] = {
      {0x5005, 5, 1, defaultMode, 7}, {0x5005, 6, 1, 6, 2}, {0x5005, 1, 0, 7, 2},
      {0x5005, 3, 0, 3, 2},           {0x5010, 5, 9, 5, 2},
  };
  for (const Case& c : cases) {
    Bytes src = Block(c.version, 8000);
    Put(src, 0x1407, 3, c.mode);
    Put(src, 0x142B, 8, 9);
    Put(src, 0x143A, 3, 2);
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
    EXPECT_EQ(At(dst, 0x142B), c.flag) << c.mode;
    EXPECT_EQ(At(dst, 0x1407), c.expectedMode) << c.mode;
    EXPECT_EQ(At(dst, 0x143A), c.logon) << c.mode;
  }
}

// Both source values differ from the defaults, 0 against 1 and 4 against 3, so a plain copy would
// fail the test.
TEST_F(PrinterDataMigrate, FixupF_TwoSettingsAlwaysTakeTheirDefaults) {
  UseModel(WithDefaultedSettings(SampleModelWith({})));
  const std::int64_t default1421 = 3;
  Bytes src = Block(0x5140, 8000);
  Put(src, 0x1021, 1, 0);
  Put(src, 0x1421, 8, default1421 + 1);
  Bytes dst;
  ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
  EXPECT_EQ(At(dst, 0x1021), 1);
  EXPECT_EQ(At(dst, 0x1421), default1421);
}

// The two fix-ups end at different versions, and 0x5040 separates them: its 0x110A already stays
// 9, while the text of 0x2011 still replaces that of 0x2015. At 0x5140 both settings are kept.
TEST_F(PrinterDataMigrate, FixupsG_H_TrayUnitFlagAndTheMovedText) {
  for (WORD v : {0x5010, 0x5040, 0x5140}) {
    Bytes src = Block(v, 8000);
    Put(src, 0x1001, 1, 1);
    Put(src, 0x110A, 8, 9);
    SetSettingText(nullptr, src.data(), 0x2011, u"Moved text");
    SetSettingText(nullptr, src.data(), 0x2015, u"Kept text");
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
    EXPECT_EQ(At(dst, 0x110A), v < 0x5040 ? 1 : 9) << std::hex << v;
    EXPECT_EQ(GetSettingText(nullptr, dst.data(), 0x2015), v < 0x5140 ? u"Moved text" : u"Kept text");
  }
}

// --- lift ---------------------------------------------------------------------------------

class PrinterDataLift : public PrinterDataMigrate {
 protected:
  // An old block: the default block's bytes under an old version, with the
  // five custom sizes of the old arrays.
  Bytes OldBlock(WORD version) {
    // The old arrays lie one behind the other: five words from 896, five from 906, then five texts
    // from 916, each with 30 bytes. The last text ends at 1066. Revision 0x1000 is below the
    // current 8599, so the block is not taken for a current one.
    Bytes b = Block(version, 0x1000);
    for (int i = 0; i < 5; ++i) {
      Poke<WORD>(b, 896 + 2 * i, static_cast<WORD>(1000 + i));
      Poke<WORD>(b, 906 + 2 * i, static_cast<WORD>(2000 + i));
      PokeText(b, 916 + 30 * i, u"Old size " + std::u16string(1, u'A' + i));
    }
    return b;
  }
};

TEST_F(PrinterDataLift, OldBlocksKeepTheirBytesAndTheirFiveCustomSizes) {
  Bytes src = OldBlock(0x4005);
  Put(src, 0x200A, 3, 6000);
  Poke<BYTE>(src, 5999, 0x5A);  // inside the old block
  Poke<BYTE>(src, 6000, 0x5A);  // beyond it
  const Bytes defaults = Defaults();
  Bytes dst;
  ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
  // The three groups of IDs run in parallel. For i = 4, setting 0x1705 must hold 1004, 0x1719 must
  // hold 2004 and 0x172D the text "Old size E".
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(At(dst, static_cast<WORD>(0x1701 + i)), 1000 + i);
    EXPECT_EQ(At(dst, static_cast<WORD>(0x1715 + i)), 2000 + i);
    EXPECT_EQ(GetSettingText(nullptr, dst.data(), static_cast<WORD>(0x1729 + i)),
              u"Old size " + std::u16string(1, u'A' + i));
  }
  EXPECT_EQ(dst[5999], 0x5A);
  EXPECT_EQ(dst[6000], defaults[6000]);
  EXPECT_EQ(At(dst, 0x200C), 21048);
  EXPECT_EQ(At(dst, 0x200A), kBlockSize);
}

TEST_F(PrinterDataLift, BlocksOf4006OnKeepTenCustomSizesBehindTheirHead) {
  // OldBlock has also filled the five-entry arrays with 1000 and up. Finding 1100 and up
  // afterwards proves that the ten records were used for this version.
  Bytes src = OldBlock(0x4006);
  for (int i = 0; i < 10; ++i) {
    // A record takes 34 bytes, two words and a text of 30 bytes, so the ten records cover 1608 to
    // 1947.
    const std::size_t at = 1608 + 34 * i;
    Poke<WORD>(src, at, static_cast<WORD>(1100 + i));
    Poke<WORD>(src, at + 2, static_cast<WORD>(2100 + i));
    PokeText(src, at + 4, u"Size " + std::u16string(1, u'0' + i));
  }
  // The last byte in front of the records, which has to come through unchanged.
  Poke<BYTE>(src, 1607, 0x5A);
  Bytes dst;
  ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(At(dst, static_cast<WORD>(0x1701 + i)), 1100 + i);
    EXPECT_EQ(At(dst, static_cast<WORD>(0x1715 + i)), 2100 + i);
    EXPECT_EQ(GetSettingText(nullptr, dst.data(), static_cast<WORD>(0x1729 + i)),
              u"Size " + std::u16string(1, u'0' + i));
  }
  EXPECT_EQ(dst[1607], 0x5A);
  // The ten records are read only within the bytes handed in.
  src.resize(1608 + 34 * 10 - 1);
  // With 1947 bytes the tenth record lacks its last byte. The result is the complete default
  // block, not one with nine sizes.
  EXPECT_EQ(Migrate(src, &dst), kMigrateDefaults);
}

// Only 0x110D values 0 and 1 in a 0x3000 block rewrite 0x200D. Value 2, or version 0x3001, leaves
// the 0x11111111 put there beforehand.
TEST_F(PrinterDataLift, Class10ModelsTakeTheirPaperTypeWordFrom110D) {
  UseModel(SampleWithModelCode(0x0012));
  struct Case {
    WORD version;
    int value110D;
    std::uint32_t expected;
  } cases[] = {{0x3000, 0, 0x01010501}, {0x3000, 1, 0x01010702}, {0x3000, 2, 0x11111111}, {0x3001, 0, 0x11111111}};
  for (const Case& c : cases) {
    Bytes src = OldBlock(c.version);
    Put(src, 0x110D, 3, c.value110D);
    Put(src, 0x200D, 5, 0x11111111);
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
    // At returns a signed 64-bit number; the cast compares just the 32 bits of the setting.
    EXPECT_EQ(static_cast<std::uint32_t>(At(dst, 0x200D)), c.expected) << std::hex << c.version << " " << c.value110D;
  }
}

TEST_F(PrinterDataLift, OldestBlocksGetTheModelsOption1007AndDefaultsOf200E) {
  // The edit adds bit 0x40 to the section's word, since 0x07 becomes 0x47. The 0x0100 case expects
  // 0x1007 to turn into 1 with this model.
  UseModel(WithDefaultedSettings(SampleModelWith({{"section 12 0x00000007", "section 12 0x00000047"}})));
  const std::int64_t default200E = 1;
  // The versions lie around two limits. 0x0100 gets both changes, 0x4004 keeps 0x1007 at 0 but
  // still takes the default of 0x200E, and 0x4005 keeps both zeros.
  for (WORD v : {0x0100, 0x4004, 0x4005}) {
    Bytes src = OldBlock(v);
    Put(src, 0x1007, 1, 0);
    Put(src, 0x200E, 1, 0);
    Bytes dst;
    ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
    EXPECT_EQ(At(dst, 0x1007), v == 0x0100 ? 1 : 0) << std::hex << v;
    EXPECT_EQ(At(dst, 0x200E), v < 0x4005 ? default200E : 0) << std::hex << v;
  }
}

// The results match those for newer blocks: 0x110A becomes 1 as for 0x5010, and mode 1 becomes 7
// as for 0x5005. A lift that returned its block directly would leave both settings unconverted.
TEST_F(PrinterDataLift, ALiftedBlockGoesThroughTheConversionsFixups) {
  Bytes src = OldBlock(0x4006);
  Put(src, 0x1001, 1, 1);
  Put(src, 0x1407, 3, 1);
  Bytes dst;
  ASSERT_EQ(Migrate(src, &dst), kMigrateConverted);
  EXPECT_EQ(At(dst, 0x110A), 1);  // g
  EXPECT_EQ(At(dst, 0x1407), 7);  // e
}

}  // namespace
}  // namespace dmtest
