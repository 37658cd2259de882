// The consistency rules, the form name of the paper, the printer's own
// paper, the user custom sizes and the value handler of dmColor.
#include <functional>
#include <string_view>
#include <vector>

#include "merge_support.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarnmodelctx/form_db.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"

namespace dmtest {
namespace {

using Settings = std::vector<std::pair<WORD, std::int64_t>>;

using RulesTest = MergeTest;

TEST_F(RulesTest, ConsistencyRules) {
  using Rule = std::function<int(void*, void*)>;
  // With 0x0522 at 1, 0x0111 collects one bit for each group that has a nonzero setting: A is 1, B
  // is 2 and C is 4, so A and C give 5, and a negative value counts too. With 0x0522 at 0, group D
  // alone decides, giving 7 or 0.
  const Rule colorAdjust = dm_UpdateColorAdjustFlags;
  // The last argument names the setting that leads; the other one follows it. Led by 0x0011,
  // bitmap gives mode 1, and any other option turns a nonzero mode into 2 (3 becomes 2) but leaves
  // 0 alone. Led by 0x0124, mode 1 gives bitmap and the other modes give device fonts.
  const Rule ttFromField = [](void* dm, void* pd) { return dm_SyncTrueTypeOption(dm, pd, 0x0011); };
  const Rule ttFromMode = [](void* dm, void* pd) { return dm_SyncTrueTypeOption(dm, pd, 0x0124); };
  // Besides the method, the rule has to set the DM_ICMMETHOD bit in 0x0006. The rows clear that
  // field first, so the bit can come from nowhere else.
  const Rule icm = dm_SyncIcmMethod;
  // Applies when 0x01C9 is exactly 1; both 0 and 2 turn it off. A bin setting of 258 is not copied
  // to the source.
  const Rule source = dm_SyncDefaultSource;
  // Works the opposite way to the rule above, from the source 0x000D to the bin setting 0x0109:
  // source 2 replaces bin 4. DMBIN_FORMSOURCE, which is 15, names no particular bin and leaves 4
  // in place.
  const Rule mergeBin = [](void* dm, void* pd) { return dm_SyncBinSetting(dm, pd, DMBIN_FORMSOURCE, 0x000D, 0x0109); };
  // 0x1452 at 1 first forces 0x010E to 1, and the colour is then worked out from the forced mode.
  // Monochrome needs mode 1 together with a nonzero 0x0159; the other two rows miss one of these
  // and give colour.
  const Rule color = dm_SyncColorSetting;
  struct Row {
    const char* what;
    Rule rule;
    Settings before;
    Settings after;
  };
  const Row rows[] = {
      {"groups A and C", colorAdjust, {{0x0522, 1}, {0x0113, 5}, {0x0119, -1}}, {{0x0111, 5}}},
      {"group B", colorAdjust, {{0x0522, 1}, {0x011C, 2}}, {{0x0111, 2}}},
      {"separate groups leave D out", colorAdjust, {{0x0522, 1}, {0x0112, 4}}, {{0x0111, 0}}},
      {"group D stands for all", colorAdjust, {{0x0522, 0}, {0x011A, 1}}, {{0x0111, 7}}},
      {"group D ignores A", colorAdjust, {{0x0522, 0}, {0x0113, 1}}, {{0x0111, 0}}},
      {"bitmap TrueType", ttFromField, {{0x0011, DMTT_BITMAP}, {0x0124, 2}}, {{0x0124, 1}}},
      {"other TrueType keeps a mode", ttFromField, {{0x0011, 2}, {0x0124, 3}}, {{0x0124, 2}}},
      {"other TrueType without a mode", ttFromField, {{0x0011, 2}, {0x0124, 0}}, {{0x0124, 0}}},
      {"mode 1 gives bitmap", ttFromMode, {{0x0124, 1}, {0x0011, 2}}, {{0x0011, DMTT_BITMAP}}},
      {"other modes give device fonts", ttFromMode, {{0x0124, 2}, {0x0011, 1}}, {{0x0011, DMTT_SUBDEV}}},
      // The sheets show substitution for mode 0: the option says so too,
      // whatever it held (an older default of 0, an application's download).
      {"no option for no mode gives device fonts", ttFromMode, {{0x0124, 0}, {0x0011, 0}}, {{0x0011, DMTT_SUBDEV}}},
      {"download for no mode gives device fonts", ttFromMode, {{0x0124, 0}, {0x0011, DMTT_DOWNLOAD}},
       {{0x0011, DMTT_SUBDEV}}},
      {"device fonts for a mode stay", ttFromMode, {{0x0124, 2}, {0x0011, DMTT_SUBDEV}}, {{0x0011, DMTT_SUBDEV}}},
      {"bitmap without mode 1 gives device fonts", ttFromMode, {{0x0124, 0}, {0x0011, 1}}, {{0x0011, DMTT_SUBDEV}}},
      {"mode 1 turns no option to bitmap", ttFromMode, {{0x0124, 1}, {0x0011, 0}}, {{0x0011, DMTT_BITMAP}}},
      {"ICM by the system", icm, {{0x0125, 3}, {0x0006, 0}}, {{0x0016, DMICMMETHOD_SYSTEM}, {0x0006, DM_ICMMETHOD}}},
      {"no ICM", icm, {{0x0125, 1}, {0x0006, 0}}, {{0x0016, DMICMMETHOD_NONE}, {0x0006, DM_ICMMETHOD}}},
      {"source from the bin setting", source, {{0x01C9, 1}, {0x0109, 4}, {0x000D, 7}}, {{0x000D, 4}}},
      {"bin setting 258 leaves the source", source, {{0x01C9, 1}, {0x0109, 258}, {0x000D, 7}}, {{0x000D, 7}}},
      {"bin rule off (0)", source, {{0x01C9, 0}, {0x0109, 4}, {0x000D, 7}}, {{0x000D, 7}}},
      {"bin rule off (2)", source, {{0x01C9, 2}, {0x0109, 4}, {0x000D, 7}}, {{0x000D, 7}}},
      {"merge: bin setting from the source", mergeBin, {{0x01C9, 1}, {0x000D, 2}, {0x0109, 4}}, {{0x0109, 2}}},
      {"merge: the form's source leaves it", mergeBin, {{0x01C9, 1}, {0x000D, 15}, {0x0109, 4}}, {{0x0109, 4}}},
      {"forced colour mode",
       color,
       {{0x1452, 1}, {0x010E, 2}, {0x0159, 1}, {0x0006, 0}},
       {{0x010E, 1}, {0x000F, DMCOLOR_MONOCHROME}, {0x0006, DM_COLOR}}},
      {"colour mode without 0x0159", color, {{0x1452, 0}, {0x010E, 1}, {0x0159, 0}}, {{0x000F, DMCOLOR_COLOR}}},
      {"other colour mode", color, {{0x1452, 0}, {0x010E, 2}, {0x0159, 1}}, {{0x010E, 2}, {0x000F, DMCOLOR_COLOR}}},
  };
  for (const Row& r : rows) {
    // The rules write into the settings, so each row starts from the defaults again and lists just
    // what differs from them.
    BuildDefaults();
    for (const auto& [id, v] : r.before) SetNumber(id, v);
    // A rule that is switched off or finds nothing to change still counts as a success.
    EXPECT_NE(r.rule(devmode_.data(), printerData_.data()), 0) << r.what;
    for (const auto& [id, v] : r.after) EXPECT_EQ(Get(id), v) << r.what << " " << std::hex << id;
  }
  // A rule whose setting cannot be read fails.
  EXPECT_EQ(dm_SyncColorSetting(devmode_.data(), nullptr), 0);
  EXPECT_EQ(dm_SyncIcmMethod(nullptr, printerData_.data()), 0);
}

// --- the form name of the paper ------------------------------------------------------

class FormNameTest : public RulesTest {
 protected:
  // Takes the size in tenths of a millimetre, as the DEVMODE does. The spooler counts in
  // thousandths, hence the factor 100: 1200 becomes 120000, which is 120 mm.
  void AddForm(const char16_t* name, LONG width, LONG length) {
    FORM_INFO_1W form{};
    form.Flags = FORM_USER;
    form.pName = const_cast<LPWSTR>(name);
    form.Size = {width * 100, length * 100};
    form.ImageableArea = {0, 0, width * 100, length * 100};
    tarn_SetSpoolerCallerAdmin(1);  // adding a form needs an administrator
    HANDLE admin = nullptr;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &admin, &access));
    EXPECT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&form)));
    ClosePrinter(admin);
    // The code under test then runs as an ordinary caller again.
    tarn_SetSpoolerCallerAdmin(0);
  }
  // The form's 1-based number in the spooler's list; 0 when it has none.
  DWORD FormNumber(const char16_t* name) {
    DWORD needed = 0, count = 0;
    // The first call has no buffer and just asks for the size needed.
    EnumFormsW(printer_, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    if (needed == 0 || !EnumFormsW(printer_, 1, buffer.data(), needed, &needed, &count)) return 0;
    // The names are pointers into the same buffer, so it must live until the search is done.
    const auto* forms = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
    for (DWORD k = 0; k < count; ++k)
      if (std::u16string_view(forms[k].pName) == name) return k + 1;
    return 0;
  }
  // The printer's own DEVMODE: a public part of `dmSize` bytes with a paper.
  void SetPrinterDevmode(WORD dmSize, SHORT paper, const char16_t* name) {
    // The block is a full DEVMODEW even where dmSize states less, so the fields past the stated
    // size are filled in but do not count as part of it.
    std::vector<std::uint8_t> bytes(sizeof(DEVMODEW), 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    dm->dmSpecVersion = DM_SPECVERSION;
    dm->dmSize = dmSize;
    dm->dmFields = DM_PAPERSIZE | DM_FORMNAME;
    dm->dmPaperSize = paper;
    dm->dmPaperWidth = 2159;
    dm->dmPaperLength = 2794;
    // Cuts a long name to CCHFORMNAME characters, the terminating null included.
    lstrcpynW(dm->dmFormName, name, CCHFORMNAME);
    ASSERT_TRUE(tarn_SetPrinterDevMode(tarn::testing::kSamplePrinterName, dm));
  }
};

// The paper code wins over a name that disagrees with it: code 9 replaces "Letter" with "A4" and
// brings its size, 210 x 297 mm, in tenths of a millimetre.
TEST_F(FormNameTest, BuiltInFormNamesThePaper) {
  SetNumber(0x0008, 9);
  SetText(0x0013, u"Letter");
  EXPECT_NE(dm_UpdateFormName(model_, printer_, devmode_.data(), printerData_.data()), 0);
  EXPECT_EQ(GetText(0x0013), u"A4");
  EXPECT_EQ(Get(0x0008), 9);
  EXPECT_EQ(Get(0x000A), 2100);
  EXPECT_EQ(Get(0x0009), 2970);
}

TEST_F(FormNameTest, CustomSlotTakesItsDisplayNameAndTheFormOfThatName) {
  // Slots count from 0 and their display names from 1, so slot 1 (code 263) looks for this form.
  AddForm(u"Custom Paper 2", 1200, 1800);
  SetNumber(0x0008, 263);  // slot 1
  EXPECT_NE(dm_UpdateFormName(model_, printer_, devmode_.data(), printerData_.data()), 0);
  EXPECT_EQ(GetText(0x0013), u"Custom Paper 2");
  // The slot's own paper of the model is named like that form: the paper is
  // the form, at the size the slot holds.
  EXPECT_EQ(Get(0x0008), static_cast<std::int64_t>(FormNumber(u"Custom Paper 2")));
  // The same numbers that AddForm was given, in tenths of a millimetre.
  EXPECT_EQ(Get(0x000A), 1200);
  EXPECT_EQ(Get(0x0009), 1800);
}

// A paper that no form matches takes the printer's own paper; without one,
// or with one whose public part does not hold the paper fields, it fails
// (the printer's DEVMODE is read no further than its stated size).
TEST_F(FormNameTest, UnmatchedPaperFallsBackToThePrintersPaper) {
  struct Row {
    const char* what;
    WORD printerDmSize;  // 0: the printer has no DEVMODE
    int answer;
  };
  // In a DEVMODEW the form name takes bytes 102 to 165. A stated size of 120 ends inside it, so
  // the name cannot be read in full and the paper is refused.
  for (const Row& r : {Row{"printer DEVMODE", sizeof(DEVMODEW), 1}, Row{"none", 0, 0},
                       Row{"public part without the form name", 120, 0}}) {
    BuildDefaults();
    if (r.printerDmSize != 0) {
      SetPrinterDevmode(r.printerDmSize, 5, u"Legal");
    } else {
      // Takes away the DEVMODE that the row before stored in the spooler.
      ASSERT_TRUE(tarn_SetPrinterDevMode(tarn::testing::kSamplePrinterName, nullptr));
    }
    SetNumber(0x0008, 264);  // slot 2: no form of its name
    // The result is judged as zero or nonzero, since no particular success value is expected.
    EXPECT_EQ(dm_UpdateFormName(model_, printer_, devmode_.data(), printerData_.data()) != 0, r.answer == 1) << r.what;
    if (r.answer == 1) {
      EXPECT_EQ(Get(0x0008), 5) << r.what;
      EXPECT_EQ(GetText(0x0013), u"Legal") << r.what;
    }
  }
}

TEST_F(FormNameTest, CatalogueNamesThePaper) {
  // Opens the model again, which replaces model_. It therefore comes before the catalogue is
  // built, because the catalogue is tied to the model context it was built for.
  UseConfig("[DME,1]\nformdb.mode=1\n");
  // Every model paper needs its form: each custom paper slot has one.
  for (int slot = 0; slot < tarndevmode::kCustomPaperSlots; ++slot) {
    WCHAR name[64] = {};
    ASSERT_NE(utl_FormatCustomPaperName(slot, name, std::size(name)), 0);
    // 90 x 148 mm is the size the custom slots have by default.
    AddForm(name, 900, 1480);
  }
  SetNumber(0x1451, 1);                   // setting 5201: the catalogue is in use
  ASSERT_EQ(cfg_BuildPaperCatalog(printer_, model_, printerData_.data()), 1);
  ASSERT_EQ(cfg_HasPaperCatalog(model_), 1);
  SetNumber(0x0008, 11);
  // An empty name to start with shows that "A5" comes from the call.
  SetText(0x0013, u"");
  EXPECT_NE(dm_UpdateFormName(model_, printer_, devmode_.data(), printerData_.data()), 0);
  EXPECT_EQ(GetText(0x0013), u"A5");
  SetNumber(0x0008, 4);  // Ledger: a form, but not in the catalogue (too wide)
  EXPECT_EQ(dm_UpdateFormName(model_, printer_, devmode_.data(), printerData_.data()), 0);
  // Released while its model context is still open, ahead of the tear-down.
  cfg_FreePaperCatalog(model_);
}

TEST_F(FormNameTest, ModelPaperOfItsOwnCodeNamesThePaper) {
  std::string source = tarn::testing::SampleModelSource();
  const std::string options = "option     @o_letter @o_legal";
  const std::size_t at = source.find(options);
  ASSERT_NE(at, std::string::npos);
  // The paper setting has to list the option, or the new paper could not be chosen. The reference
  // may stand ahead of the record it names, which is added at the end of the text.
  source.replace(at, options.size(), options + " @o_postcard");
  source +=
      "record paper @p_postcard id 130\n  name \"Postcard\"\n  size @sz_dl\n  range @rg_dl\n"
      "  margins @mg_std\n  code 130\nend\n"
      "record option @o_postcard\n  name \"Postcard\"\n  link @p_postcard\n  value i16 130\nend\n";
  UseModel(source);
  // The form carries the model paper's name, which is what joins the two; its size is 110 x 220
  // mm.
  AddForm(u"Postcard", 1100, 2200);
  SetNumber(0x0008, 130);
  SetText(0x0013, u"");
  EXPECT_NE(dm_UpdateFormName(model_, printer_, devmode_.data(), printerData_.data()), 0);
  EXPECT_EQ(GetText(0x0013), u"Postcard");
}

TEST_F(FormNameTest, UserSizeIsMergedInPlaceWithItsFields) {
  SetNumber(0x1450, 1);  // keep user sizes
  SetNumber(0x0008, 256);
  SetNumber(0x000A, 1000);
  SetNumber(0x0009, 1500);
  // All four bits are set beforehand so that the check below can see which of them the call
  // clears.
  SetNumber(0x0006, DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_FORMNAME);
  EXPECT_NE(dm_UpdateFormName(model_, printer_, devmode_.data(), printerData_.data()), 0);
  EXPECT_EQ(Get(0x0008), 256);
  // A user size is described by its width and length, so those bits stay, while the form name's
  // bit goes because no form stands behind the paper.
  EXPECT_EQ(Get(0x0006) & (DM_FORMNAME | DM_PAPERLENGTH | DM_PAPERWIDTH), DM_PAPERLENGTH | DM_PAPERWIDTH);
}

// --- user custom sizes -------------------------------------------------------------------

TEST(CustomPaperSlot, CodesOfTheTwentySlots) {
  struct Row {
    std::int64_t code;
    WORD type;
    int slot;  // -1: none
  };
  // The slots' codes form two runs: 262-266 are slots 0-4 (code minus 262) and 287-301 are slots
  // 5-19 (code minus 282). The rows take ends of both runs, the gap between them (267 and 286) and
  // codes outside (256 and 302). Value types 2 and 3 are both accepted.
  const Row rows[] = {{262, 2, 0},  {266, 3, 4},  {287, 2, 5},  {301, 3, 19},
                      {267, 2, -1}, {256, 2, -1}, {286, 3, -1}, {302, 2, -1}};
  for (const Row& r : rows) {
    tarncore::FidValueHolder value;
    value.SetRaw(static_cast<std::uint64_t>(r.code));
    std::uint16_t w = 0, l = 0, n = 0;
    WCHAR name[32] = {};
    EXPECT_EQ(dm_FindCustomPaperSlot(&value, r.type, &w, &l, &n, name, 32), r.slot >= 0 ? 1 : 0) << r.code;
    // Without a slot there are no IDs to compare.
    if (r.slot < 0) continue;
    // Width, length and name each have twenty consecutive IDs, one block after the other:
    // 0x1701-0x1714, 0x1715-0x1728 and 0x1729-0x173C. Slot 4 thus has 0x1705, 0x1719 and 0x172D.
    EXPECT_EQ(w, 0x1701 + r.slot) << r.code;
    EXPECT_EQ(l, 0x1715 + r.slot) << r.code;
    EXPECT_EQ(n, 0x1729 + r.slot) << r.code;
  }
  // A null value is answered with 0, here with null outputs as well.
  EXPECT_EQ(dm_FindCustomPaperSlot(nullptr, 2, nullptr, nullptr, nullptr, nullptr, 0), 0);
}

TEST_F(RulesTest, CustomPaperByCodeGivesItsStoredSizeAndName) {
  SetNumber(0x1703, 1234);  // slot 2
  SetNumber(0x1717, 2345);
  SetText(0x172B, u"Invoice");
  tarncore::FidValueHolder value;
  value.SetRaw(264);
  tarndevmode::CustomPaperText paper;
  WCHAR display[32] = {};
  ASSERT_EQ(dm_GetCustomPaperByName(devmode_.data(), printerData_.data(), &value, 2, &paper, display, 32), 1);
  EXPECT_EQ(paper.width, 1234);
  EXPECT_EQ(paper.length, 2345);
  // Two names come back: the user's own one from 0x172B, and the display name made from the slot
  // number, where slot 2 reads as 3.
  EXPECT_EQ(Narrow(paper.name), "Invoice");
  EXPECT_EQ(Narrow(display), "Custom Paper 3");
  // 9 is A4, a standard paper that belongs to no slot.
  value.SetRaw(9);
  EXPECT_EQ(dm_GetCustomPaperByName(devmode_.data(), printerData_.data(), &value, 2, &paper, display, 32), 0);
}

// --- dmColor -------------------------------------------------------------------------------

TEST_F(RulesTest, DmColorHandlerGivesTheDefaultAndChecks) {
  tarndefaults::FidOperationBlock block;
  ASSERT_EQ(dm_DmColorHandler(model_, tarndefaults::kOpDefault, 0x000F, &block), 1);
  WORD type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder expected;
  // The handler must agree with the general default lookup, so the expected value is fetched from
  // the model and not written down here.
  ASSERT_EQ(fid_GetDefaultValue(model_, 0x000F, &type, &size, &expected), 1);
  EXPECT_EQ(block.outType, tarndm::kTypeShort);
  EXPECT_EQ(block.outValue.Raw(), expected.Raw());
  for (std::int64_t v : {0, 1, 2, 3}) {
    for (std::uint16_t op : {tarndefaults::kOpCheck, tarndefaults::kOpStrictCheck}) {
      tarncore::FidValueHolder value;
      value.SetRaw(static_cast<std::uint64_t>(v));
      tarndefaults::FidOperationBlock check;
      // The block just points at the value, which has to outlive the call.
      check.checkValue = &value;
      check.checkType = tarndm::kTypeShort;
      // Monochrome (1) and colour (2) are the two values that pass, under the plain check and the
      // strict one alike; 0 and 3 lie just outside.
      EXPECT_EQ(dm_DmColorHandler(model_, op, 0x000F, &check), v == 1 || v == 2 ? 1 : 0) << v << " op " << op;
    }
  }
  // An operation that the handler does not serve is answered with 0, even for dmColor itself.
  EXPECT_EQ(dm_DmColorHandler(model_, tarndefaults::kOpOptionKind, 0x000F, &block), 0);
  EXPECT_EQ(dm_DmColorHandler(model_, tarndefaults::kOpDefault, 0x0010, &block), 0) << "dmColor only";
}

}  // namespace
}  // namespace dmtest
