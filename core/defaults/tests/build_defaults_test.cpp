// The complete default DriverDevmode and PrinterData block of the sample
// model, built from the model source and the fixed rules, and how groups
// are built and reported.

#include <cstring>
#include <string>
#include <vector>

#include "defaults_fixture.h"
#include "tarncore/messages.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodelctx/core_services.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarncore/utils.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/winlocale.h"

namespace deftest {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); }
void Put32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }
void PutText(Bytes& b, std::size_t at, const std::u16string& s) {
  std::memcpy(&b[at], s.c_str(), (s.size() + 1) * 2);
}

// Every differing byte, as "offset: got != want".
std::string Differences(const Bytes& got, const Bytes& want) {
  std::string out;
  for (std::size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i])
      out += std::to_string(i) + ": " + std::to_string(got[i]) + " != " + std::to_string(want[i]) + "\n";
  return out;
}

class BuildDefaults : public SampleModel {
 protected:
  void SetUp() override {
    SampleModel::SetUp();
    // A locale that is not installed: the locale-derived defaults keep the
    // model's values; the paper region stays the non-letter one.
    tarnplat::SetUserLcid(0x7C7C);
    tarncore::testing::ResetProcessCaches();
    utl_SetPaperRegion(kPaperRegionOther);
  }
  void TearDown() override {
    tarnplat::ResetLocaleAndOsSettings();
    tarncore::testing::ResetProcessCaches();
    SampleModel::TearDown();
  }
};

// The sample model "Venspar TQ820 d" (testdata/models/vtq820d.mdl) on a
// Windows 10 system, printer "Office TQ820".
TEST_F(BuildDefaults, SampleModelGivesTheFullDefaultDevmodeAndPrinterData) {
  // The sample as it was before its sheet settings: their defaults are
  // checked by the sheets' own tests.
  CompileModel(tarn::testing::SampleModelSourceWithoutSheetSettings(), "VTQ820BS.DDD", "VTQ8FAM.DDD");
  DddContext* c = OpenModel(u"VTQ820BS.DDD");
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(fid_BuildDefaults(c, devmode_.data(), printerData_.data(), u"Office TQ820"));

  Bytes dm(5896, 0);
  // Public fields.
  PutText(dm, 0, u"Office TQ820");  // dmDeviceName: the printer's name
  Put16(dm, 64, 1025);              // dmSpecVersion
  Put16(dm, 66, 21048);             // dmDriverVersion (fixed)
  Put16(dm, 68, 220);               // dmSize
  Put16(dm, 70, 1384);              // dmDriverExtra: 1604 - 220
  // dmFields on an NT 5+ system (column 3) with section 7 = 1: every row.
  Put32(dm, 72, 0x1 | 0x2 | 0x10 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 |
                    0x800000 | 0x1000000 | 0x2000000 | 0x4000000);
  Put16(dm, 78, 9);     // dmPaperSize: setting 8, default option 5 (A4, code 9); no letter region
  Put16(dm, 80, 2970);  // dmPaperLength of A4
  Put16(dm, 82, 2100);  // dmPaperWidth of A4
  Put16(dm, 86, 1);     // dmCopies
  Put16(dm, 88, 7);     // dmDefaultSource: setting 13, option 1 (automatic, 7)
  // Setting 14 packs print quality (high half) and Y resolution (low half):
  // option 1 holds 0x02580258, 600 dpi both.
  Put16(dm, 90, 600);   // dmPrintQuality
  Put16(dm, 96, 600);   // dmYResolution
  Put16(dm, 92, 2);     // dmColor: colour mode 0x010E is 2 (colour) and 0x0159 has no default (0): colour
  Put16(dm, 94, 1);     // dmDuplex: setting 16, option 1 (off, 1)
  Put16(dm, 98, 3);     // dmTTOption: DMTT_SUBDEV, as the TrueType setting (no default here: 0) substitutes
  PutText(dm, 102, u"A4");  // dmFormName: the default paper's name
  Put32(dm, 188, 1);    // dmICMMethod
  // Private document part.
  Put16(dm, 220, 21048);  // 0x0101 (fixed)
  Put16(dm, 222, 8599);   // 0x0102
  PutText(dm, 224, u"Venspar TQ820 d");  // 0x0103 the model name
  Put16(dm, 304, 1);      // 0x010A output tray (266): option 1 (main tray, 1)
  Put16(dm, 76, 1);       // dmOrientation (7): option 1 (portrait)
  dm[316] = 2;            // 0x010E colour mode: option 1 (value 2, colour)
  dm[379] = 1;            // 0x0127 pages per sheet (295, a byte): option 1 (one page)
  // 0x0129 (the stamp name) gets the model's "Untitled"; 0x012A shares its
  // field and comes next with an empty text, which writes only the NUL.
  PutText(dm, 382, u"Untitled");
  Put16(dm, 382, 0);
  // 0x0140 staple 0 (the staple position 0x0146 follows it: 0), 0x014E job type 0,
  // 0x0155 punch 0 (derived 0x0158 0): zero bytes.
  Put16(dm, 690, 9);      // 0x0147 cover paper size (327): option 1 (A4, 9)
  Put16(dm, 314, 4);      // 0x0185 slip-sheet tray (389): option 1 (the bypass tray, 4)
  dm[1505] = 1;           // 0x01C9 (457): the sheet's paper source and dmDefaultSource follow each other
  dm[683] = 5;            // 0x0143 sheets of a booklet subset (323, a byte): the range's preset 5
  Put16(dm, 684, 100);    // 0x0144 booklet gutter (324): the range's preset 100 (10 mm)
  // 0x0165 the default font of the resource file: height -48, weight 400,
  // character set 1, quality 2, face "Arial"; 0x0166 the same face name.
  Put32(dm, 816, static_cast<std::uint32_t>(-48));
  Put32(dm, 816 + 16, 400);
  dm[816 + 23] = 1;
  dm[816 + 26] = 2;
  PutText(dm, 816 + 28, u"Arial");
  // The toner balance levels (392-403): per toner one word, the middle of
  // seven levels preset in each of its light, middle and dark bytes.
  for (const int at : {356, 360, 364, 368}) Put32(dm, at, 0x00080808);
  // Device part (from byte 1604).
  Put16(dm, 1604 + 0, 21048);  // 0x0701 (fixed)
  // 0x070C units (1804): option 1 (mm, 0); the interface language 1033 is
  // not Japanese, so the default becomes 1.
  Put16(dm, 1604 + 1042, 1);
  // 0x0725 form folder (1829): the shared documents folder.
  WCHAR* folder = utl_DupSharedFolderPath();
  ASSERT_NE(folder, nullptr);
  PutText(dm, 1604 + 2072, folder);
  GlobalFree(folder);
  // 0x0747 and 0x0748 the user-defined size (1863, 1864): the sample gives
  // none, so it starts as the default paper, A4 (2100 x 2970).
  Put16(dm, 1604 + 3816, 2100);
  Put16(dm, 1604 + 3818, 2970);
  EXPECT_EQ(Differences(devmode_, dm), "");

  Bytes pd(6148, 0);
  Put16(pd, 0, 6148);   // 0x200A block size (fixed)
  Put16(pd, 2, 21048);  // 0x200C (fixed)
  Put16(pd, 4, 8599);   // 0x200B
  // Installed options 0x1001-0x1020 on the word at 8: 0x1001 option 1 (not
  // installed), 0x1002 option 1 (none), 0x1003 option 2 (installed): bit 2.
  Put32(pd, 8, 0x4);
  // 0x2009 job monitor: the model's default option 2 (on).
  Put32(pd, 892, 1);
  // 0x1411 model code: the model's only option (0x0032).
  Put16(pd, 1188, 0x0032);
  // 0x1104 paper setting and 0x1106 8K/16K: option 1 (0) each.
  // 0x110C sheets the finisher folds: option 3 (15).
  Put16(pd, 3040, 15);
  // Custom paper slots (settings 0x1701 + n width, 0x1715 + n length, 0x1729
  // + n name; ten 68-byte rows from 1758, ten from 3156): every slot's paper
  // option links to paper 262, whose size pair starts at 900 x 1480; names
  // "Custom Paper " (string 16) and n + 1, without the blank from slot 10 on
  // so that every name fits the 14 characters a user name holds.
  for (int n = 0; n < 20; ++n) {
    const std::size_t row = n < 10 ? 1758 + 68 * n : 3156 + 68 * (n - 10);
    Put16(pd, row, 900);
    Put16(pd, row + 2, 1480);
    std::u16string name = n < 9 ? u"Custom Paper " : u"Custom Paper";
    for (char ch : std::to_string(n + 1)) name.push_back(static_cast<char16_t>(ch));
    PutText(pd, row + 4, name);
  }
  EXPECT_EQ(Differences(printerData_, pd), "");
}

TEST_F(BuildDefaults, DeviceNameIsCutTo31Characters) {
  DddContext* c = OpenModel();
  ASSERT_NE(c, nullptr);
  const std::u16string name = u"A printer with a name of forty letters!!";
  ASSERT_EQ(name.size(), 40u);
  ASSERT_TRUE(fid_BuildDefaults(c, devmode_.data(), printerData_.data(), name.c_str()));
  EXPECT_EQ(GetText(0x0001), name.substr(0, 31));
  EXPECT_EQ(Get(0x0002), 1025);
  EXPECT_EQ(Get(0x0003), 21048);
  EXPECT_EQ(Get(0x0004), 220);
  EXPECT_EQ(Get(0x0005), 1384);
  EXPECT_EQ(Get(0x0101), 21048);
  EXPECT_EQ(Get(0x0102), 8599);
  EXPECT_EQ(Get(0x0701), 21048);
  EXPECT_EQ(Get(0x200A), 6148);
  EXPECT_EQ(Get(0x200B), 8599);
  EXPECT_EQ(Get(0x200C), 21048);
}

TEST_F(BuildDefaults, OnlyTheGivenBuffersAreBuilt) {
  DddContext* c = OpenModel();
  ASSERT_NE(c, nullptr);
  // Only the PrinterData block: the DEVMODE groups are skipped.
  std::fill(devmode_.begin(), devmode_.end(), 0xAB);
  ASSERT_TRUE(fid_BuildDefaults(c, nullptr, printerData_.data(), u"P"));
  EXPECT_EQ(Get(0x200A), 6148);
  EXPECT_EQ(Get(0x1003), 1);
  EXPECT_EQ(std::count(devmode_.begin(), devmode_.end(), 0xAB), 5896);
  // Only the DEVMODE: groups 0-3 are left alone.
  std::fill(printerData_.begin(), printerData_.end(), 0xCD);
  ASSERT_TRUE(fid_BuildDefaults(c, devmode_.data(), nullptr, u"P"));
  EXPECT_EQ(Get(0x0101), 21048);
  EXPECT_EQ(Get(0x0008), 9);
  EXPECT_EQ(std::count(printerData_.begin(), printerData_.end(), 0xCD), 6148);
}

TEST_F(BuildDefaults, LetterRegionTakesLetterPaper) {
  utl_SetPaperRegion(kPaperRegionLetter);  // section 26 of the sample has bit 22
  DddContext* c = OpenModel();
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(fid_BuildDefaults(c, devmode_.data(), printerData_.data(), u"P"));
  EXPECT_EQ(Get(0x0008), 1);
  EXPECT_EQ(Get(0x0009), 2794);  // Letter length
  EXPECT_EQ(Get(0x000A), 2159);
  EXPECT_EQ(Narrow(GetText(0x0013).c_str()), "Letter");
  EXPECT_EQ(Get(0x0147), 3);  // the cover paper of a letter region
}

// Where the model's string resources cannot be had (a tool beside no
// resource module), the paper's display name cannot be read; the default
// form name is the spooler's form of the default paper all the same, never
// the reference's bytes.
BOOL NoModuleDirectory(WCHAR* buffer, DWORD sizeBytes) {
  constexpr char16_t kNowhere[] = u"C:\\no-such-folder\\";
  if (sizeBytes < sizeof kNowhere) return FALSE;
  std::memcpy(buffer, kNowhere, sizeof kNowhere);
  return TRUE;
}

TEST_F(BuildDefaults, TheDefaultFormNameIsTheSpoolersFormOfThePaper) {
  struct Case {
    const char* what;
    int region;
    std::int64_t paper;
    const char* form;
  } cases[] = {{"A4 region", kPaperRegionOther, 9, "A4"}, {"letter region", kPaperRegionLetter, 1, "Letter"}};
  ddd_SetModuleDirectoryProvider(NoModuleDirectory);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    utl_SetPaperRegion(c.region);
    DddContext* model = OpenModel();
    ASSERT_NE(model, nullptr);
    ASSERT_TRUE(fid_BuildDefaults(model, devmode_.data(), printerData_.data(), kPrinter));
    EXPECT_EQ(Get(0x0008), c.paper);
    EXPECT_EQ(Narrow(GetText(0x0013).c_str()), c.form);
  }
  ctx_InstallCoreServices();  // the driver's own module directory again
}

// A group that stops early makes the whole build fail, whichever group comes
// last; the other groups are still built.
TEST_F(BuildDefaults, FailsWhenAnyGroupFails) {
  CompileModel(SampleSourceWith(R"(
record device-option @do_intray_big
  name  "Too big for a byte"
  value u16 300
end
record device-setting @ds_intray id 0x1105
  name      "Inner tray"
  list-kind 1
  default   1
  option    @do_intray_big
end
record device-option @do_fin4
  name  "Finisher D"
  value u8 4
end
record device-setting @ds_fin id 0x1107
  name      "Finisher kind"
  list-kind 1
  default   1
  option    @do_fin4
end
)"),
               "BADBYTE.DDD", "VTQ8FAM.DDD");
  DddContext* c = OpenModel(u"BADBYTE.DDD");
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(fid_BuildDefaults(c, devmode_.data(), printerData_.data(), u"P"));
  EXPECT_EQ(Get(0x1003), 1);     // before the failing entry of group 0
  EXPECT_EQ(Get(0x1105), 0);     // 300 does not fit its byte
  EXPECT_EQ(Get(0x1107), 0);     // group 0 stopped there
  EXPECT_EQ(Get(0x200A), 6148);  // group 3 was still built
  EXPECT_EQ(Get(0x0002), 1025);  // and the DEVMODE groups
  EXPECT_EQ(Get(0x0701), 21048); // up to the last one

  // The same setting with a value that fits builds completely.
  std::vector<std::uint8_t> expected;
  CompileModel(SampleSourceWith(R"(
record device-option @do_fin4
  name  "Finisher D"
  value u8 4
end
record device-setting @ds_fin id 0x1107
  name      "Finisher kind"
  list-kind 1
  default   1
  option    @do_fin4
end
)"),
               "GOODBYTE.DDD", "VTQ8FAM.DDD");
  DddContext* good = OpenModel(u"GOODBYTE.DDD");
  ASSERT_NE(good, nullptr);
  EXPECT_TRUE(fid_BuildDefaults(good, devmode_.data(), printerData_.data(), u"P"));
  EXPECT_EQ(Get(0x1107), 4);
}

TEST_F(BuildDefaults, ConfigurationOverridesComeLast) {
  WriteDriverFile("VTQ8FAM.cfg",
                  "[Venspar_TQ820_d]\n"
                  "duplex.default=1\n"          // configuration 1 -> dmDuplex 2
                  "ColorMode.enforced=gray\n"   // 1
                  "banner.default=2\n");        // the model has no banner default
  DddContext* c = OpenModel();
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->overrides, nullptr);
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder v;
  ASSERT_EQ(fid_GetDefaultValue(c, 0x0010, &type, &size, &v), 1);
  EXPECT_EQ(fid_ValueToInt(type, &v), 2);
  ASSERT_TRUE(fid_BuildDefaults(c, devmode_.data(), printerData_.data(), u"P"));
  EXPECT_EQ(Get(0x0010), 2);
  EXPECT_EQ(Get(0x010E), 1);
  EXPECT_EQ(Get(0x014C), 2);
}

// A model of our own whose paper setting offers the first custom slot's
// paper (code 262): the slot's size defaults come from that paper.
constexpr const char* kSlotModel = R"(
title   "Custom slot test model"
version "SLOT:1.0.1"
format  5632
model   "Slot Test"
shared  "SLOTFAM.DDD"
section 4 99
pair @sz_a4 2100 2970 2970 2100
pair @sz_c1 1000 1480 3000 4300
pair @rg0   0 0 0 0
pair @rg_c1 900 1400 3048 12000
pair @mg    42 42 42 42
record paper @p_a4 id 9
  name    "A4"
  size    @sz_a4
  range   @rg0
  margins @mg
  code    9
end
record paper @p_c1 id 262
  name    "Custom 1"
  size    @sz_c1
  range   @rg_c1
  margins @mg
  code    262
end
record option @o_a4
  name  "A4"
  link  @p_a4
  value i16 9
end
record option @o_c1
  name  "Custom 1"
  link  @p_c1
  value i16 262
end
record setting @s_paper id 8
  name      "Paper size"
  list-kind 2
  default   1
  option    @o_a4 @o_c1
end
)";

TEST_F(BuildDefaults, CustomSlotSizesComeFromTheModelsPapers) {
  CompileModel(kSlotModel, "SLOT.DDD", "SLOTFAM.DDD");
  DddContext* c = OpenModel(u"SLOT.DDD");
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(fid_BuildDefaults(c, devmode_.data(), printerData_.data(), u"P"));
  EXPECT_EQ(Get(0x1701), 1000);  // slot 0 (code 262): width
  EXPECT_EQ(Get(0x1715), 1480);  // and length
  EXPECT_EQ(Get(0x1702), 0);     // slot 1 (code 263): no such paper
  EXPECT_EQ(Get(0x1716), 0);
  EXPECT_EQ(Get(0x0008), 9);
  EXPECT_EQ(Narrow(GetText(0x0103).c_str()), "Slot Test");
}

// The sample without its custom paper record 262, which bounds every custom
// slot: the slot options that link to it go with it, as in a model that
// offers no custom paper sizes.
// The 20 custom paper slots' widths and lengths set back to 0.
void ClearCustomSlotSizes(Bytes& printerData) {
  for (int n = 0; n < 20; ++n) {
    const std::size_t row = n < 10 ? 1758 + 68 * n : 3156 + 68 * (n - 10);
    Put16(printerData, row, 0);      // width
    Put16(printerData, row + 2, 0);  // length
  }
}

std::string SampleWithoutCustomPaper() {
  std::string src = tarn::testing::SampleModelSource();
  auto cut = [&src](const std::string& from, const std::string& to) {
    const std::size_t a = src.find(from);
    if (a == std::string::npos) return false;
    const std::size_t b = src.find(to, a);
    if (b == std::string::npos) return false;
    src.erase(a, b + to.size() - a);
    return true;
  };
  int papers = 0;  // 262 and each other slot's own paper
  while (cut("record paper @p_custom", "end\n")) ++papers;
  if (papers != 20) return {};
  int options = 0;
  while (cut("record option @o_custom", "end\n")) ++options;
  int lists = 0;
  while (cut("  option     @o_custom", "\n")) ++lists;
  if (options != 20 || lists != 2 || src.find("@p_custom") != std::string::npos) return {};
  return src;
}

// Without paper 262 the custom-size bounds are unknown: the custom slots have
// no paper in the model, so their sizes get no default (they stay 0 until the
// user defines them) rather than failing the build; their names are still
// given. Everything else is built exactly as for the sample.
TEST_F(BuildDefaults, ModelWithoutCustomPaperLeavesTheSlotSizesEmpty) {
  const std::string source = SampleWithoutCustomPaper();
  ASSERT_FALSE(source.empty()) << "the sample's custom paper records have changed";
  CompileModel(source, "NO262.DDD", "VTQ8FAM.DDD");
  DddContext* c = OpenModel(u"NO262.DDD");
  ASSERT_NE(c, nullptr);

  std::int32_t minW = -1, minL = -1, maxW = -1, maxL = -1;
  EXPECT_FALSE(fid_GetCustomSizeRange(c, &minW, &minL, &maxW, &maxL));
  struct Case {
    std::uint16_t id;
    std::int32_t result;
  };
  const Case cases[] = {
      {0x1701, 2}, {0x1705, 2}, {0x1706, 2}, {0x1714, 2},  // widths of slots 0, 4, 5, 19 (codes 262, 266, 287, 301)
      {0x1715, 2}, {0x1728, 2},                            // lengths of slots 0 and 19
      {0x1729, 1}, {0x173C, 1},                            // names of slots 0 and 19
      {0x0008, 1},                                         // the paper size itself
  };
  for (const Case& k : cases) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder v;
    EXPECT_EQ(fid_GetDefaultValue(c, k.id, &type, &size, &v), k.result) << std::hex << k.id;
    if (k.result == 1) fid_FreeDefaultValue(k.id, &v, type);
  }

  ASSERT_TRUE(fid_BuildDefaults(c, devmode_.data(), printerData_.data(), u"Office TQ820"));
  const Bytes dm = devmode_, pd = printerData_;
  DddContext* sample = OpenModel();
  ASSERT_NE(sample, nullptr);
  ASSERT_TRUE(fid_BuildDefaults(sample, devmode_.data(), printerData_.data(), u"Office TQ820"));
  EXPECT_EQ(Differences(dm, devmode_), "");
  Bytes want = printerData_;
  ClearCustomSlotSizes(want);
  EXPECT_EQ(Differences(pd, want), "");
  // The names are the sample's ("Custom Paper " and n + 1, within 14
  // characters).
  printerData_ = pd;
  EXPECT_EQ(Narrow(GetText(0x1729).c_str()), "Custom Paper 1");
  EXPECT_EQ(Narrow(GetText(0x1731).c_str()), "Custom Paper 9");
  EXPECT_EQ(Narrow(GetText(0x1732).c_str()), "Custom Paper10");
  EXPECT_EQ(Narrow(GetText(0x173C).c_str()), "Custom Paper20");
}

// Custom paper options that link to no paper record are as good as no
// custom paper: their slot sizes get no default, and the rest of the
// printer-data group is still built.
TEST_F(BuildDefaults, CustomOptionsWithoutALinkedPaperLeaveTheSlotSizesEmpty) {
  std::string source = tarn::testing::SampleModelSource();
  const std::string link = "  link       @p_custom";  // each slot's own paper
  int unlinked = 0;
  for (std::size_t at = source.find(link); at != std::string::npos; at = source.find(link)) {
    source.erase(at, source.find('\n', at) + 1 - at);
    ++unlinked;
  }
  ASSERT_EQ(unlinked, 20) << "the sample's custom paper options have changed";
  CompileModel(source, "NOLINK.DDD", "VTQ8FAM.DDD");
  DddContext* c = OpenModel(u"NOLINK.DDD");
  ASSERT_NE(c, nullptr);
  for (std::uint16_t id : {0x1701, 0x1714, 0x1715, 0x1728}) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder v;
    EXPECT_EQ(fid_GetDefaultValue(c, id, &type, &size, &v), 2) << std::hex << id;
  }
  ASSERT_TRUE(fid_BuildDefaults(c, devmode_.data(), printerData_.data(), u"Office TQ820"));
  const Bytes pd = printerData_;
  DddContext* sample = OpenModel();
  ASSERT_NE(sample, nullptr);
  ASSERT_TRUE(fid_BuildDefaults(sample, devmode_.data(), printerData_.data(), u"Office TQ820"));
  // Everything after the slots (0x2010-0x2017 among them) is as for the sample.
  Bytes want = printerData_;
  ClearCustomSlotSizes(want);
  EXPECT_EQ(Differences(pd, want), "");
}

// Without a model each group stops at its first model default (a failure,
// not a missing default); what comes before it is written, and the build
// reports the failure.
TEST_F(BuildDefaults, WithoutAModelTheBuildFailsButKeepsTheFixedDefaults) {
  EXPECT_FALSE(fid_BuildDefaults(nullptr, devmode_.data(), printerData_.data(), u"P"));
  EXPECT_EQ(Get(0x0002), 1025);
  EXPECT_EQ(Get(0x0101), 21048);
  EXPECT_EQ(Get(0x0102), 8599);
  EXPECT_EQ(Get(0x0701), 21048);
  EXPECT_EQ(Get(0x0006), 0x1 | 0x2 | 0x10 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 |
                             0x10000);  // no section 7 without a model
  EXPECT_EQ(GetText(0x0103), u"");  // group 5 stopped at the model name
  EXPECT_EQ(Get(0x200A), 0);  // group 3 stopped at 0x2009, its first entry
}

}  // namespace
}  // namespace deftest
