// The page set of the document and device sheets: tab lists by sheet and
// model kind, the tab variants, the expanded entry list and the page-record
// table made from it, the PROPSHEETPAGEW records with their titles, and a
// sheet opened from them.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/uidriver.h"
#include "tarnui/page_sets.h"
#include "tarnui/testing/model_sheet.h"

namespace {

using tarnui::WndInfo;

// Flattens an entry array to its page classes, so that a whole list can be compared in one check
// and a mismatch prints as numbers. An empty slot becomes -1, which keeps a hole in the array
// visible in the comparison instead of being read through. A count of zero or below gives an empty
// vector.
std::vector<std::int32_t> Classes(const WndInfo* const* entries, std::int32_t count) {
  std::vector<std::int32_t> out;
  for (std::int32_t i = 0; i < count; ++i) out.push_back(entries[i] ? entries[i]->pageClass : -1);
  return out;
}

// Yields 0 for a null entry and for a sub-entry, which has no page template. Comparing the result
// with an IDD_ value then fails as an ordinary expectation rather than by reading a null pointer.
std::uintptr_t TemplateOf(const WndInfo* entry) { return entry && entry->page ? entry->page->templateId : 0; }

// --- tab lists ----------------------------------------------------------------------

struct TabListCase {
  // Together with the model kind, this picks the list that local_SetWndInfoList copies; the third
  // argument of that call, the model flag, is worked out in the loop of the test.
  std::int16_t sheetKind;
  std::int16_t modelKind;
  // The expected page classes in tab order, without sub-entries, since the tab list is checked
  // before it is expanded.
  std::vector<std::int32_t> tabs;
};

// Each case starts with a cleared array and a count of -1, so a call that reports success without
// setting the count shows up as an empty list.
TEST(PageSetLists, TabsBySheetAndModelKind) {
  const std::vector<TabListCase> cases = {
      {tarnui::kPageSetDevice, 0, {PGC_DEVICE_SETTINGS, PGC_DEVICE_OPTIONS}},
      {tarnui::kPageSetDevice, 3, {PGC_DEVICE_SETTINGS, PGC_DEVICE_OPTIONS}},
      {tarnui::kPageSetDevice, 4, {PGC_DEVICE_SETTINGS, PGC_DEVICE_OPTIONS}},
      {tarnui::kPageSetDocument, 0, {PGC_MAIN, PGC_PAPER, PGC_GRAPHICS, PGC_WATERMARK, PGC_ADVANCED}},
      {tarnui::kPageSetDocument, 1, {PGC_MAIN, PGC_PAPER, PGC_GRAPHICS, PGC_WATERMARK, PGC_ADVANCED}},
      // Kinds 3 and 4: the graphics before the paper; the fax tab last, on kind 4 only.
      {tarnui::kPageSetDocument, 3, {PGC_MAIN, PGC_GRAPHICS, PGC_PAPER, PGC_WATERMARK, PGC_ADVANCED}},
      {tarnui::kPageSetDocument, 4, {PGC_MAIN, PGC_GRAPHICS, PGC_PAPER, PGC_WATERMARK, PGC_ADVANCED, PGC_FAX}},
  };
  for (const auto& c : cases) {
    const WndInfo* tabs[tarnui::kMaxSheetTabs] = {};
    std::int32_t count = -1;
    // The condition groups as (kind is 3 or kind is 4) ? 1 : 0, because || binds tighter than the
    // conditional operator. Kinds 0 and 1 therefore pass 0 and kinds 3 and 4 pass 1.
    const std::int16_t flag = c.modelKind == 3 || c.modelKind == 4 ? 1 : 0;
    ASSERT_EQ(local_SetWndInfoList(c.sheetKind, c.modelKind, flag, &count, tabs), 1) << c.modelKind;
    EXPECT_EQ(Classes(tabs, count), c.tabs) << "sheet " << c.sheetKind << " model " << c.modelKind;
    // A tab has a page template and a sub-entry has none, so a non-null page shows that no
    // sub-entry has got into the tab list.
    for (std::int32_t i = 0; i < count; ++i) EXPECT_NE(tabs[i]->page, nullptr);
  }
}

// Crosses the flag and the kind in ways the table above does not. Kind 4 with flag 0 gives paper
// before graphics and no fax tab, so kind 4 is necessary for the fax tab but not enough. Kind 0
// with flag 1 gives graphics before paper, again without the fax tab.
TEST(PageSetLists, TheListFollowsTheFlagNotTheKind) {
  // The model flag alone orders the tabs; the fax tab needs model kind 4.
  const WndInfo* tabs[tarnui::kMaxSheetTabs] = {};
  std::int32_t count = 0;
  ASSERT_EQ(local_SetWndInfoList(tarnui::kPageSetDocument, 4, 0, &count, tabs), 1);
  EXPECT_EQ(Classes(tabs, count),
            (std::vector<std::int32_t>{PGC_MAIN, PGC_PAPER, PGC_GRAPHICS, PGC_WATERMARK, PGC_ADVANCED}));
  ASSERT_EQ(local_SetWndInfoList(tarnui::kPageSetDocument, 0, 1, &count, tabs), 1);
  EXPECT_EQ(Classes(tabs, count),
            (std::vector<std::int32_t>{PGC_MAIN, PGC_GRAPHICS, PGC_PAPER, PGC_WATERMARK, PGC_ADVANCED}));
}

// A sheet kind other than the device and document kinds returns 0 and leaves the first slot as it
// was. A null count pointer is refused with 0 as well, even for a known sheet kind.
TEST(PageSetLists, OtherSheetKindsHaveNoList) {
  const WndInfo* tabs[tarnui::kMaxSheetTabs] = {};
  std::int32_t count = 7;
  EXPECT_EQ(local_SetWndInfoList(3, 0, 0, &count, tabs), 0);
  EXPECT_EQ(local_SetWndInfoList(0, 4, 1, &count, tabs), 0);
  EXPECT_EQ(tabs[0], nullptr);
  EXPECT_EQ(local_SetWndInfoList(tarnui::kPageSetDocument, 0, 0, nullptr, tabs), 0);
}

// Calls pg_CopyTabList directly, because the built-in lists are too short to reach the limit. The
// list repeats one tab, which shows that the copy counts entries and does not drop duplicates.
TEST(PageSetLists, TheTwentyFirstTabIsRefusedWithAMessage) {
  tarn::testing::MessageBoxRecorder boxes;
  std::vector<const WndInfo*> many(21, tarnui::kPageSets.document[0].tabs[0]);
  const WndInfo* tabs[tarnui::kMaxSheetTabs] = {};
  std::int32_t count = 0;
  // Twenty fit without a word.
  EXPECT_EQ(pg_CopyTabList({many.data(), 20}, 0, &count, tabs), 1);
  EXPECT_EQ(count, 20);
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());

  // The answer has to be queued before the call that raises the box; the log entry is later
  // checked to have been scripted, which means it took this answer.
  tarnplat::PushMessageBoxAnswer(IDOK);
  EXPECT_EQ(pg_CopyTabList({many.data(), 21}, 0, &count, tabs), 0);
  // On overflow the call returns 0, yet the count stays at the limit: the twenty tabs that fit are
  // counted and the twenty-first is not.
  EXPECT_EQ(count, tarnui::kMaxSheetTabs);
  const auto log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].owner, nullptr);
  EXPECT_EQ(log[0].text, u"Tab's number is too large.\n");
  EXPECT_EQ(log[0].caption, u"local_SetWndInfoList error!");
  EXPECT_EQ(log[0].type, static_cast<UINT>(MB_OK));
  EXPECT_TRUE(log[0].scripted);

  // A fax tab skipped on another model kind does not count.
  std::vector<const WndInfo*> withFax(20, tarnui::kPageSets.document[0].tabs[0]);
  // Makes 21 entries: twenty main tabs and one fax tab at the end. The class check on the next
  // line guards the fixed index 5, so a reordered list stops the test here instead of testing the
  // wrong tab.
  withFax.push_back(tarnui::kPageSets.document[1].tabs[5]);
  ASSERT_EQ(withFax.back()->pageClass, PGC_FAX);
  // With model kind 3 the fax tab is passed over before the limit is applied, so 21 entries give a
  // count of 20 and a return of 1. The log still holds one box, the one from the overflow above.
  EXPECT_EQ(pg_CopyTabList({withFax.data(), 21}, 3, &count, tabs), 1);
  EXPECT_EQ(count, 20);
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 1u);
}

TEST(PageSetLists, StandardTabsAndTheirSubEntries) {
  struct Case {
    const WndInfo* tab;
    std::uintptr_t templateId;
    std::vector<std::int32_t> subs;
  };
  // document[1] is the list with graphics before paper and with the fax tab at index 5. The paper
  // tab is therefore at index 2 here, not at index 1.
  const auto& doc = tarnui::kPageSets.document[1];
  const auto& dev = tarnui::kPageSets.device[0];
  const std::vector<Case> cases = {
      {doc.tabs[0], IDD_MAIN_PAGE, {20, 35, 36, 53, 40, 21, 37, 48, 10, 41, 22, 42, 44, 43, 55}},
      {doc.tabs[1], IDD_GRAPHICS_PAGE, {11, 26, 27}},
      {doc.tabs[2], IDD_PAPER_PAGE, {16, 14, 29, 28, 39}},
      {doc.tabs[3], IDD_WATERMARK_PAGE, {18, 19, 25, 50, 51}},
      {doc.tabs[4], IDD_ADVANCED_PAGE, {4, 8}},
      {doc.tabs[5], IDD_FAX_PAGE, {}},
      {dev.tabs[0], IDD_DEVICE_SETTINGS_PAGE, {23, 24}},
      {dev.tabs[1], IDD_DEVICE_OPTIONS_PAGE, {}},
      {tarnui::kPageSets.mainOutput, IDD_MAIN_PAGE_OUTPUT,
       {20, 35, 36, 53, 40, 21, 37, 48, 10, 41, 22, 42, 44, 43, 54, 55}},
      {tarnui::kPageSets.mainExtended, IDD_MAIN_PAGE_EXTENDED,
       {35, 36, 21, 37, 48, 10, 41, 22, 42, 44, 43, 55, 58, 59, 60}},
      {tarnui::kPageSets.graphicsMono, IDD_GRAPHICS_PAGE_MONO, {}},
      {tarnui::kPageSets.deviceAccounts, IDD_DEVICE_SETTINGS_ACCOUNTS, {47, 23, 24}},
      {tarnui::kPageSets.faxCompact, IDD_FAX_PAGE_COMPACT, {}},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.tab, nullptr);
    const tarnui::PageTemplate* page = c.tab->page;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->templateId, c.templateId);
    EXPECT_EQ(page->pageClass, c.tab->pageClass);
    EXPECT_NE(page->procedure, nullptr);
    // None of these tabs names a title string. What such a tab shows is decided in
    // pg_BuildPropSheetPages, which is tested further down.
    EXPECT_EQ(page->titleString, tarnui::kNoControl);
    ASSERT_NE(c.tab->controls, nullptr);
    EXPECT_EQ(c.tab->controls->helpContext, tarnui::kTabHelpContext);
    EXPECT_EQ(Classes(page->subEntries, page->subEntryCount), c.subs) << c.templateId;
    for (std::int32_t i = 0; i < page->subEntryCount; ++i) {
      // The missing page is what tells a sub-entry from a tab: pg_CollectPageTemplates and
      // pg_BuildPropSheetPages take tabs and pass over entries like these.
      EXPECT_EQ(page->subEntries[i]->page, nullptr);
      EXPECT_NE(page->subEntries[i]->controls, nullptr);
      // Compares pointers, not contents. The tab's sub-entry list and the lookup by class must
      // lead to the same object, as long as nothing is installed in its place.
      EXPECT_EQ(page->subEntries[i], tarnui::pg_PageClassEntry(page->subEntries[i]->pageClass));
    }
  }
  // The lookup by class serves sub-entries: a tab's class gives null, and so does 61, one above
  // the highest sub-entry class listed here.
  EXPECT_EQ(tarnui::pg_PageClassEntry(PGC_MAIN), nullptr);
  EXPECT_EQ(tarnui::pg_PageClassEntry(61), nullptr);
}

// Two device tabs with two and zero sub-entries expand to four entries. The array belongs to the
// caller and is released with GlobalFree. An empty input gives null and sets the total to 0, so
// there is nothing to free then.
TEST(PageSetLists, ExpandPutsEachTabBeforeItsSubEntries) {
  const auto& dev = tarnui::kPageSets.device[0];
  std::int32_t total = -1;
  const WndInfo** expanded = pg_ExpandWndInfo(dev.tabs, dev.count, &total);
  ASSERT_NE(expanded, nullptr);
  EXPECT_EQ(Classes(expanded, total), (std::vector<std::int32_t>{PGC_DEVICE_SETTINGS, 23, 24, PGC_DEVICE_OPTIONS}));
  GlobalFree(expanded);
  EXPECT_EQ(pg_ExpandWndInfo(dev.tabs, 0, &total), nullptr);
  EXPECT_EQ(total, 0);
}

TEST(PageSetLists, TemplatesOfTheTabsOnly) {
  const auto& dev = tarnui::kPageSets.device[0];
  std::int32_t total = 0;
  const WndInfo** expanded = pg_ExpandWndInfo(dev.tabs, dev.count, &total);
  ASSERT_NE(expanded, nullptr);
  std::int32_t n = -1;
  // Four entries go in and two templates come out, in the order of their tabs. The result is an
  // array of its own, so freeing it leaves the expanded list usable for the next call.
  const tarnui::PageTemplate** templates = pg_CollectPageTemplates(expanded, total, &n);
  ASSERT_NE(templates, nullptr);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(templates[0]->templateId, static_cast<std::uintptr_t>(IDD_DEVICE_SETTINGS_PAGE));
  EXPECT_EQ(templates[1]->templateId, static_cast<std::uintptr_t>(IDD_DEVICE_OPTIONS_PAGE));
  GlobalFree(templates);
  // Sub-entries alone have none.
  EXPECT_EQ(pg_CollectPageTemplates(expanded + 1, 2, &n), nullptr);
  EXPECT_EQ(n, 0);
  GlobalFree(expanded);
}

// --- sheets over model variants ----------------------------------------------------------

class PageSetSheet : public ::testing::Test {
 protected:
  // The window model is reset even when no sheet was opened. The title table hangs on sheet_, so
  // it is released before the sheet is closed; this also runs for tests that never built any
  // titles. opened_ keeps a failed Open from closing a sheet that was not set up.
  void TearDown() override {
    tarnplat::ResetWindowModel();
    if (opened_) {
      pg_FreeTitleTable(&sheet_);
      tarnui::sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
    }
  }

  // The sample model with its model kind and colour class replaced.
  void Open(int modelKind, bool mono) {
    std::string source = tarn::testing::SampleModelSource();
    // The model text is changed before the driver opens it, so the sheet sees the kind as the
    // model's own. The searched text must match the sample exactly, including the two spaces in
    // "section 5  2" below.
    Replace(&source, "section 23 0", "section 23 " + std::to_string(modelKind));
    if (mono) Replace(&source, "section 5  2", "section 5  1");
    // A fatal assertion leaves only the function it stands in. Without this check a failed Replace
    // would return here and the sheet would open over an unchanged model.
    if (HasFatalFailure()) return;
    tarnui::sheet_testing::OpenModelSheet(driver_, source, "PGSET.DDD", "PGSETFAM.DDD", {0, 1, 0}, {}, &model_,
                                          &printer_, &sheet_, &session_);
    // Fatal failures do not end the calling test either, which is why the tests that call Open
    // assert opened_ right after it.
    opened_ = !HasFatalFailure();
  }
  // Changes the first occurrence only, and fails the test when the text is not there, so that a
  // changed sample model cannot silently turn a variant test into a test of the plain model.
  static void Replace(std::string* s, const std::string& from, const std::string& to) {
    const std::size_t at = s->find(from);
    ASSERT_NE(at, std::string::npos) << from;
    s->replace(at, from.size(), to);
  }

  // Read through the session on each call rather than cached, so the tests work on whatever
  // settings block the session holds at that moment.
  void* Devmode() { return session_->current.devmode; }
  void* PrinterData() { return session_->current.printerData; }
  void SetFinisher(std::uint32_t value) {
    // Writes the setting with the type that SettingType reports for it, and expects 0, which is
    // the success value of this call, unlike the pg_ calls that return 1.
    ASSERT_EQ(fid_SetValueTypedV(Devmode(), PrinterData(), tarnui::kFidFinisherKind,
                                 tarnui::sheet_testing::SettingType(session_, tarnui::kFidFinisherKind), value),
              0);
  }
  void SetFeature(DWORD feature) {
    // For a feature below the base this subtraction wraps around, which does no harm: n is used
    // only in the other branch.
    const DWORD n = feature - kFeatureBitBase;
    // Two encodings share one parameter. Below kFeatureBitBase the value is a mask for word 0;
    // from the base upwards it is a bit number. kFeatureBitBase + 37, for example, sets bit 37 %
    // 32 = 5 of word 37 / 32 = 1. Bits are only added, so a test must check the unset state first.
    if (feature < kFeatureBitBase)
      sheet_.flags.words[0] |= feature;
    else
      sheet_.flags.words[n / 32] |= 1u << (n % 32);
  }

  // The sheet's expanded page set through the two calls the sheet creation
  // makes.
  std::vector<std::int32_t> PageSet(std::int16_t sheetKind, std::int16_t modelKind,
                                    std::vector<const WndInfo*>* entries = nullptr) {
    std::int16_t count = -1;
    // The first call sizes the array and the second fills it. Both must get the same settings,
    // sheet kind, model kind and flags, because the size depends on which tab variants those
    // select.
    const WndInfo** list = pg_AllocWndInfoList(Devmode(), PrinterData(), sheetKind, &sheet_, &count, 0, modelKind);
    EXPECT_NE(list, nullptr);
    if (!list) return {};
    for (std::int16_t i = 0; i < count; ++i) EXPECT_EQ(list[i], nullptr) << "zeroed";
    EXPECT_EQ(pg_FillWndInfoList(Devmode(), PrinterData(), sheetKind, &sheet_, list, 0, modelKind), 1);
    std::vector<std::int32_t> classes = Classes(list, count);
    // Copies the pointers before the array is freed. The entries they lead to are not part of the
    // array, so callers can go on using them.
    if (entries) entries->assign(list, list + count);
    GlobalFree(list);
    return classes;
  }

  tarn::testing::TempRoot root_;  // outlives the driver
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  tarnui::SheetState sheet_;
  tarnui::SheetSession* session_ = nullptr;
  // Set as the last step of Open and read by TearDown and by the tests; it stays false in a test
  // that never opens a sheet.
  bool opened_ = false;
};

// Finisher settings 3 and 4 give mode 2 and the output variant; 0, 1, 2 and 10 give mode 1 and the
// standard page. The page class is PGC_MAIN for both, so only the template id tells the variants
// apart.
TEST_F(PageSetSheet, MainTabVariantByFinisherMode) {
  Open(0, false);
  ASSERT_TRUE(opened_);
  const WndInfo* main = tarnui::kPageSets.document[0].tabs[0];
  struct Case {
    std::uint32_t finisher;
    std::uintptr_t templateId;
  };
  for (const Case& c : {Case{0, IDD_MAIN_PAGE}, Case{1, IDD_MAIN_PAGE}, Case{2, IDD_MAIN_PAGE},
                        Case{3, IDD_MAIN_PAGE_OUTPUT}, Case{4, IDD_MAIN_PAGE_OUTPUT}, Case{10, IDD_MAIN_PAGE}}) {
    SetFinisher(c.finisher);
    EXPECT_EQ(uiu_GetModeFromItem4359(1, Devmode(), PrinterData(), &sheet_), c.templateId == IDD_MAIN_PAGE ? 1 : 2);
    const WndInfo* variant = pg_SelectWndInfoVariant(1, Devmode(), PrinterData(), main, &sheet_);
    EXPECT_EQ(variant->pageClass, PGC_MAIN);
    EXPECT_EQ(TemplateOf(variant), c.templateId) << c.finisher;
  }
  // The model's own finisher mode wins over the setting.
  SetFeature(tarnui::kFeatureFinisherModeThree);
  EXPECT_EQ(TemplateOf(pg_SelectWndInfoVariant(1, Devmode(), PrinterData(), main, &sheet_)),
            static_cast<std::uintptr_t>(IDD_MAIN_PAGE_EXTENDED));
  // Without the flag or the settings, no mode: the standard tab.
  EXPECT_EQ(uiu_GetModeFromItem4359(0, Devmode(), PrinterData(), &sheet_), 0);
  EXPECT_EQ(uiu_GetModeFromItem4359(1, nullptr, PrinterData(), &sheet_), 0);
  // The feature is still set at this point, so getting the same pointer back shows that a zero
  // flag switches off the choice of variants altogether. A null entry comes back as null.
  EXPECT_EQ(pg_SelectWndInfoVariant(0, Devmode(), PrinterData(), main, &sheet_), main);
  EXPECT_EQ(pg_SelectWndInfoVariant(1, Devmode(), PrinterData(), nullptr, &sheet_), nullptr);
}

TEST_F(PageSetSheet, OtherVariantsBySheetAndModelFlags) {
  Open(4, false);
  ASSERT_TRUE(opened_);
  const WndInfo* settings = tarnui::kPageSets.device[0].tabs[0];
  const WndInfo* graphics = tarnui::kPageSets.document[1].tabs[1];
  const WndInfo* fax = tarnui::kPageSets.document[1].tabs[5];
  const WndInfo* paper = tarnui::kPageSets.document[1].tabs[2];
  // These three checks must come before SetFeature, since the flags cannot be cleared again within
  // the test.
  EXPECT_EQ(pg_SelectWndInfoVariant(1, Devmode(), PrinterData(), settings, &sheet_), settings);
  EXPECT_EQ(pg_SelectWndInfoVariant(1, Devmode(), PrinterData(), graphics, &sheet_), graphics);  // a colour model
  EXPECT_EQ(pg_SelectWndInfoVariant(1, Devmode(), PrinterData(), fax, &sheet_), fax);
  SetFeature(tarnui::kSheetFlagAccountDialog);
  SetFeature(tarnui::kFeatureCompactFaxPage);
  const WndInfo* accounts = pg_SelectWndInfoVariant(1, Devmode(), PrinterData(), settings, &sheet_);
  // The accounts variant has a page class of its own, while the compact fax page below keeps
  // PGC_FAX and differs only in its template. Code that looks up a page by class must allow for
  // both.
  EXPECT_EQ(accounts->pageClass, PGC_DEVICE_SETTINGS_ACCOUNTS);
  EXPECT_EQ(TemplateOf(accounts), static_cast<std::uintptr_t>(IDD_DEVICE_SETTINGS_ACCOUNTS));
  const WndInfo* compact = pg_SelectWndInfoVariant(1, Devmode(), PrinterData(), fax, &sheet_);
  EXPECT_EQ(compact->pageClass, PGC_FAX);
  EXPECT_EQ(TemplateOf(compact), static_cast<std::uintptr_t>(IDD_FAX_PAGE_COMPACT));
  // Both flags are set by now, yet the paper tab comes back unchanged, as neither of them concerns
  // it.
  EXPECT_EQ(pg_SelectWndInfoVariant(1, Devmode(), PrinterData(), paper, &sheet_), paper);
}

TEST_F(PageSetSheet, FaxModelDocumentSheetExpandsEveryTab) {
  Open(4, false);
  ASSERT_TRUE(opened_);
  const std::vector<std::int32_t> expected = {
      PGC_MAIN, 20, 35, 36, 53, 40, 21, 37, 48, 10, 41, 22, 42, 44, 43, 55,  //
      PGC_GRAPHICS, 11, 26, 27,                                              //
      PGC_PAPER, 16, 14, 29, 28, 39,                                         //
      PGC_WATERMARK, 18, 19, 25, 50, 51,                                     //
      PGC_ADVANCED, 4, 8,                                                    //
      PGC_FAX};
  // The list has 36 entries: 16 for the main tab with its dialogs, 4 for graphics, 6 each for
  // paper and watermark, 3 for advanced and 1 for fax. Dialog 54 is absent because it belongs to
  // the output variant of the main tab.
  EXPECT_EQ(PageSet(tarnui::kPageSetDocument, 4), expected);
}

TEST_F(PageSetSheet, MonoModelHasNoColourAdjustmentPages) {
  Open(3, true);
  ASSERT_TRUE(opened_);
  std::vector<const WndInfo*> entries;
  const std::vector<std::int32_t> classes = PageSet(tarnui::kPageSetDocument, 3, &entries);
  const std::vector<std::int32_t> expected = {
      PGC_MAIN, 20, 35, 36, 53, 40, 21, 37, 48, 10, 41, 22, 42, 44, 43, 55,  //
      PGC_GRAPHICS,                                                          //
      PGC_PAPER, 16, 14, 29, 28, 39,                                         //
      PGC_WATERMARK, 18, 19, 25, 50, 51,                                     //
      PGC_ADVANCED, 4, 8};
  EXPECT_EQ(classes, expected);
  ASSERT_FALSE(entries.empty());
  // Index 16 is the graphics tab: the main tab takes slot 0 and its fifteen dialogs slots 1 to 15.
  // The class is still PGC_GRAPHICS, so the template id is what proves the mono variant.
  EXPECT_EQ(TemplateOf(entries[16]), static_cast<std::uintptr_t>(IDD_GRAPHICS_PAGE_MONO));

  tarnui::SheetTables* tables = pg_CreateSheetTables(entries.data(), static_cast<std::int32_t>(entries.size()));
  ASSERT_NE(tables, nullptr);
  // pageRecords is indexed by page class, and a class that no entry brought in stays null. Dialogs
  // 11, 26 and 27 are reached only from the colour graphics tab, and the fax tab needs model kind
  // 4.
  for (std::int32_t c : {11, 26, 27, PGC_FAX}) EXPECT_EQ(tables->pageRecords[c], nullptr) << c;
  for (std::int32_t c : expected) EXPECT_NE(tables->pageRecords[c], nullptr) << c;
  EXPECT_EQ(tables->pageRecords[PGC_GRAPHICS]->helpContext, tarnui::kTabHelpContext);
  pg_FreeSheetTables(tables);
}

// The device tabs are the same for model kinds 3 and 0. The account flag swaps the first tab for
// its variant, which changes the tab's class and puts dialog 47 ahead of 23 and 24, making five
// entries instead of four.
TEST_F(PageSetSheet, DeviceSheetTabsWithAndWithoutTheAccountFlag) {
  Open(3, false);
  ASSERT_TRUE(opened_);
  EXPECT_EQ(PageSet(tarnui::kPageSetDevice, 3),
            (std::vector<std::int32_t>{PGC_DEVICE_SETTINGS, 23, 24, PGC_DEVICE_OPTIONS}));
  EXPECT_EQ(PageSet(tarnui::kPageSetDevice, 0),
            (std::vector<std::int32_t>{PGC_DEVICE_SETTINGS, 23, 24, PGC_DEVICE_OPTIONS}));
  SetFeature(tarnui::kSheetFlagAccountDialog);
  EXPECT_EQ(PageSet(tarnui::kPageSetDevice, 3),
            (std::vector<std::int32_t>{PGC_DEVICE_SETTINGS_ACCOUNTS, 47, 23, 24, PGC_DEVICE_OPTIONS}));
}

TEST_F(PageSetSheet, AllocationNeedsASheetAndAKnownSheetKind) {
  Open(0, false);
  ASSERT_TRUE(opened_);
  std::int16_t count = 5;
  // Without a sheet there is no array, and the count is set to 0 instead of keeping its old value
  // of 5.
  EXPECT_EQ(pg_AllocWndInfoList(Devmode(), PrinterData(), tarnui::kPageSetDocument, nullptr, &count, 0, 0), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(pg_AllocWndInfoList(Devmode(), PrinterData(), 3, &sheet_, &count, 0, 0), nullptr);
  // No extra entries, with or without the extra flag.
  std::int32_t n = 3;
  EXPECT_EQ(pg_GetExtraWndInfo(Devmode(), PrinterData(), PGC_MAIN, &sheet_, 1, &n, tarnui::kPageSetDocument, 1),
            nullptr);
  EXPECT_EQ(n, 0);
  const WndInfo** withExtra =
      pg_AllocWndInfoList(Devmode(), PrinterData(), tarnui::kPageSetDocument, &sheet_, &count, 1, 0);
  ASSERT_NE(withExtra, nullptr);
  // 16 + 4 + 6 + 6 + 3 = 35 for main, graphics, paper, watermark and advanced with their dialogs.
  // The extra flag is 1 in this call and adds nothing to that sum.
  EXPECT_EQ(count, 35);
  GlobalFree(withExtra);
}

TEST_F(PageSetSheet, FillNeverWritesPastTheArray) {
  Open(0, false);
  ASSERT_TRUE(opened_);
  // Finisher 1 selects the standard main tab, so the array is sized for 35 entries.
  SetFinisher(1);
  std::int16_t count = 0;
  const WndInfo** list = pg_AllocWndInfoList(Devmode(), PrinterData(), tarnui::kPageSetDocument, &sheet_, &count, 0, 0);
  ASSERT_NE(list, nullptr);
  // The main tab's variant with one more sub-entry no longer fits.
  SetFinisher(3);
  // Finisher 3 selects the output variant, which has sixteen dialogs instead of fifteen, so the
  // set now needs 36 slots. The fill reports 0; the array still belongs to the caller, who frees
  // it.
  EXPECT_EQ(pg_FillWndInfoList(Devmode(), PrinterData(), tarnui::kPageSetDocument, &sheet_, list, 0, 0), 0);
  GlobalFree(list);
}

// --- installed pages -----------------------------------------------------------------------

constexpr tarnui::ControlRow kInstalledRows[] = {
    {2101, 0, nullptr, tarnui::kKindNone, nullptr, nullptr, tarnui::kNoControl, tarnui::kNoControl, nullptr},
    {2102, 0, nullptr, tarnui::kKindNone, nullptr, nullptr, tarnui::kNoControl, tarnui::kNoControl, nullptr}};
constexpr std::int32_t kInstalledHelp = 4242;
// Counts both rows, whereas the tab's controls below count one row of the same array. The row
// count in a page record thus tells which of the two it was made from.
constexpr tarnui::PageControls kInstalledDialogControls{kInstalledRows, 2, kInstalledHelp, nullptr, nullptr, 0};
constexpr tarnui::PageControls kInstalledTabControls{kInstalledRows, 1, tarnui::kTabHelpContext, nullptr, nullptr, 0};
// Has no page template, which makes it a dialog entry; pg_InstallTabEntry refuses it for that
// reason.
constexpr WndInfo kInstalledDialog20{20, &kInstalledDialogControls, nullptr};
// The advanced tab with rows of its own, reaching dialog 4 only.
const WndInfo* const kInstalledAdvancedSubs[] = {tarnui::pg_BuiltinPageClassEntry(4)};
// Keeps the template id and page class of the built-in advanced tab, because an entry is accepted
// only for the tab whose template it carries. Its single sub-entry is the built-in dialog 4;
// dialog 8 is left out.
const tarnui::PageTemplate kInstalledAdvancedTemplate{
    IDD_ADVANCED_PAGE, dlg_AdvancedPageProc, PGC_ADVANCED, tarnui::kNoControl, 0, kInstalledAdvancedSubs, 1};
const WndInfo kInstalledAdvanced{PGC_ADVANCED, &kInstalledTabControls, &kInstalledAdvancedTemplate};

// Installed entries are held outside the sheet, as the install calls take no sheet, and would
// carry over into later tests. TearDown puts the built-in ones back by installing null, even when
// a test stopped halfway.
class InstalledPages : public PageSetSheet {
 protected:
  void TearDown() override {
    pg_InstallPageEntry(20, nullptr);
    pg_InstallTabEntry(IDD_ADVANCED_PAGE, nullptr);
    PageSetSheet::TearDown();
  }
};

TEST_F(InstalledPages, ReplaceTheBuiltInEntriesInTheSheetsTables) {
  Open(0, false);
  ASSERT_TRUE(opened_);
  // Taken before anything is installed, to serve both as the base of the expected list and as the
  // state to return to at the end.
  const std::vector<std::int32_t> builtIn = PageSet(tarnui::kPageSetDocument, 0);
  const WndInfo* stub20 = tarnui::pg_BuiltinPageClassEntry(20);
  ASSERT_NE(stub20, nullptr);

  ASSERT_EQ(pg_InstallPageEntry(20, &kInstalledDialog20), 1);
  ASSERT_EQ(pg_InstallTabEntry(IDD_ADVANCED_PAGE, &kInstalledAdvanced), 1);
  // Installing redirects the plain lookup, while the built-in lookup keeps returning the original.
  // pg_ResolvePageEntry leads from the original to its replacement, so tab lists that hold
  // built-in pointers still reach installed pages.
  EXPECT_EQ(tarnui::pg_PageClassEntry(20), &kInstalledDialog20);
  EXPECT_EQ(tarnui::pg_BuiltinPageClassEntry(20), stub20);
  EXPECT_EQ(pg_ResolvePageEntry(stub20), &kInstalledDialog20);

  std::vector<const WndInfo*> entries;
  const std::vector<std::int32_t> classes = PageSet(tarnui::kPageSetDocument, 0, &entries);
  // The advanced tab now reaches dialog 4 only; everything else is as built in.
  std::vector<std::int32_t> expected(builtIn.begin(), builtIn.end() - 2);
  // The built-in list ends with the advanced tab, 4 and 8. Dropping two entries leaves the tab
  // itself last, and 4 is then put back behind it.
  expected.push_back(4);
  EXPECT_EQ(classes, expected);
  ASSERT_GT(entries.size(), 1u);
  // Dialog 20 is the first sub-entry of the main tab and so stands at index 1. The advanced tab is
  // second from the end, as only dialog 4 follows it.
  EXPECT_EQ(entries[1], &kInstalledDialog20);
  EXPECT_EQ(entries[entries.size() - 2], &kInstalledAdvanced);

  tarnui::SheetTables* tables = pg_CreateSheetTables(entries.data(), static_cast<std::int32_t>(entries.size()));
  ASSERT_NE(tables, nullptr);
  ASSERT_NE(tables->pageRecords[20], nullptr);
  // The record points at the installed rows themselves and not at a copy, so the rows must outlive
  // the sheet's tables; here they are constants.
  EXPECT_EQ(tables->pageRecords[20]->rows, kInstalledRows);
  EXPECT_EQ(tables->pageRecords[20]->rowCount, 2);
  EXPECT_EQ(tables->pageRecords[20]->helpContext, kInstalledHelp);
  ASSERT_NE(tables->pageRecords[PGC_ADVANCED], nullptr);
  EXPECT_EQ(tables->pageRecords[PGC_ADVANCED]->rowCount, 1);
  EXPECT_EQ(tables->pageRecords[8], nullptr);  // no longer reached
  pg_FreeSheetTables(tables);

  // Putting the built-in entries back gives the built-in page set.
  ASSERT_EQ(pg_InstallPageEntry(20, nullptr), 1);
  ASSERT_EQ(pg_InstallTabEntry(IDD_ADVANCED_PAGE, nullptr), 1);
  EXPECT_EQ(PageSet(tarnui::kPageSetDocument, 0), builtIn);
  EXPECT_EQ(tarnui::pg_PageClassEntry(20), stub20);
}

// No sheet is opened: the install calls work without one, and TearDown then skips the closing
// because opened_ is still false. Each refusal returns 0, and the last check confirms that none of
// them left an entry installed for dialog 20.
TEST_F(InstalledPages, OnlyEntriesOfTheirOwnClassAndTemplateAreTaken) {
  EXPECT_EQ(pg_InstallPageEntry(21, &kInstalledDialog20), 0);           // another class
  EXPECT_EQ(pg_InstallPageEntry(PGC_MAIN, nullptr), 0);                 // a tab's class
  EXPECT_EQ(pg_InstallPageEntry(tarnui::kPageClassCount, nullptr), 0);  // out of range
  EXPECT_EQ(pg_InstallPageEntry(-1, nullptr), 0);
  EXPECT_EQ(pg_InstallPageEntry(20, &kInstalledAdvanced), 0);           // a tab for a dialog
  EXPECT_EQ(pg_InstallTabEntry(IDD_PAPER_PAGE, &kInstalledAdvanced), 0);   // another template
  EXPECT_EQ(pg_InstallTabEntry(9999, nullptr), 0);                         // no such tab
  EXPECT_EQ(pg_InstallTabEntry(IDD_ADVANCED_PAGE, &kInstalledDialog20), 0);  // no template
  EXPECT_EQ(tarnui::pg_PageClassEntry(20), tarnui::pg_BuiltinPageClassEntry(20));
}

// --- page records and titles -------------------------------------------------------------

constexpr tarnui::PageControls kTitleControls{nullptr, 0, tarnui::kTabHelpContext, nullptr, nullptr, 0};
constexpr std::int32_t kTitleString = 16;     // a string of the resource file
constexpr std::int32_t kCopiesRecord = 12;    // the model's copies setting, named "Copies"
// A record number for which the model supplies no name, so the page has to fall back to its
// template's caption.
constexpr std::int32_t kMissingRecord = 0x7FFF;
// The four templates cover the sources of a title: a string number here, a named model record, a
// record without a name, and neither of the two.
constexpr tarnui::PageTemplate kStringTitle{IDD_PAPER_PAGE, tarnui::PlainPageProc<PGC_PAPER, tarnui::kPageKindSheet>, PGC_PAPER, kTitleString, 0, nullptr, 0};
constexpr tarnui::PageTemplate kModelTitle{
    IDD_MAIN_PAGE, tarnui::PlainPageProc<PGC_MAIN, tarnui::kPageKindSheet>, PGC_MAIN, tarnui::kNoControl, kCopiesRecord, nullptr, 0};
constexpr tarnui::PageTemplate kMissingTitle{
    IDD_GRAPHICS_PAGE, dlg_GraphicsPageProc, PGC_GRAPHICS, tarnui::kNoControl, kMissingRecord, nullptr, 0};
constexpr tarnui::PageTemplate kCaptionTitle{
    IDD_ADVANCED_PAGE, dlg_AdvancedPageProc, PGC_ADVANCED, tarnui::kNoControl, 0, nullptr, 0};
constexpr WndInfo kStringTab{PGC_PAPER, &kTitleControls, &kStringTitle};
constexpr WndInfo kModelTab{PGC_MAIN, &kTitleControls, &kModelTitle};
constexpr WndInfo kMissingTab{PGC_GRAPHICS, &kTitleControls, &kMissingTitle};
constexpr WndInfo kCaptionTab{PGC_ADVANCED, &kTitleControls, &kCaptionTitle};

TEST_F(PageSetSheet, PageRecordsAndTheirTitles) {
  Open(0, false);
  ASSERT_TRUE(opened_);
  // The second entry is a dialog without a page template. It is passed over, so five entries give
  // four pages and the model-named tab moves from index 2 to page 1.
  const WndInfo* entries[] = {&kStringTab, tarnui::pg_PageClassEntry(16), &kModelTab, &kMissingTab, &kCaptionTab};
  std::int32_t n = -1;
  PROPSHEETPAGEW* pages = pg_BuildPropSheetPages(entries, &sheet_, 5, &n);
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(n, 4);
  const tarnui::PageTemplate* expected[] = {&kStringTitle, &kModelTitle, &kMissingTitle, &kCaptionTitle};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pages[i].dwSize, sizeof(PROPSHEETPAGEW));
    // The title flag is masked out because it differs between the pages; it is checked page by
    // page below.
    EXPECT_EQ(pages[i].dwFlags & ~static_cast<DWORD>(PSP_USETITLE), static_cast<DWORD>(PSP_HASHELP));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pages[i].pszTemplate), expected[i]->templateId);
    EXPECT_EQ(pages[i].pfnDlgProc, expected[i]->procedure);
    EXPECT_EQ(pages[i].hInstance, nullptr);  // the sheet creation completes these
    EXPECT_EQ(pages[i].lParam, 0);
  }
  // A string of the resource file, by number.
  EXPECT_TRUE(pages[0].dwFlags & PSP_USETITLE);
  // The title field holds the string number itself in place of a pointer, so it must not be read
  // as text.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pages[0].pszTitle), static_cast<std::uintptr_t>(kTitleString));
  // The model's name, kept in the sheet's title table.
  EXPECT_TRUE(pages[1].dwFlags & PSP_USETITLE);
  ASSERT_NE(pages[1].pszTitle, nullptr);
  EXPECT_EQ(std::u16string(pages[1].pszTitle), u"Copies");
  ASSERT_NE(sheet_.titleTable, nullptr);
  // The title table is packed: the first name it stores takes slot 0, although it belongs to page
  // 1. The page's title points to the same string, so the table must stay until the pages no
  // longer need it.
  EXPECT_EQ(sheet_.titleTable[0], pages[1].pszTitle);
  EXPECT_EQ(sheet_.titleTable[1], nullptr);
  EXPECT_EQ(GlobalSize(sheet_.titleTable), 5 * sizeof(WCHAR*));
  // A model record without a name, and no title at all: the template's caption.
  EXPECT_FALSE(pages[2].dwFlags & PSP_USETITLE);
  EXPECT_FALSE(pages[3].dwFlags & PSP_USETITLE);
  EXPECT_EQ(pages[3].pszTitle, nullptr);
  // Frees the page array only. The title table stays with sheet_ and is released in TearDown.
  GlobalFree(pages);

  // Nothing to build: no tabs, no sheet, too many tabs.
  EXPECT_EQ(pg_BuildPropSheetPages(entries + 1, &sheet_, 1, &n), nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(pg_BuildPropSheetPages(entries, nullptr, 5, &n), nullptr);
  std::vector<const WndInfo*> many(tarnui::kMaxSheetTabs + 1, &kCaptionTab);
  EXPECT_EQ(pg_BuildPropSheetPages(many.data(), &sheet_, static_cast<std::int32_t>(many.size()), &n), nullptr);
  EXPECT_EQ(n, 0);
}

// Reads one tab's caption from the tab control. The control copies at most 64 characters,
// terminator included, into the local buffer; if it supplies nothing, the zeroed buffer gives an
// empty string and the comparison of titles fails.
std::u16string TabText(HWND tabs, int index) {
  WCHAR text[64] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = text;
  item.cchTextMax = 64;
  SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return text;
}

TEST_F(PageSetSheet, DocumentSheetOpensWithItsTabs) {
  Open(4, false);
  ASSERT_TRUE(opened_);
  std::vector<const WndInfo*> entries;
  PageSet(tarnui::kPageSetDocument, 4, &entries);
  // The sheet already has tables from Open. They are freed before the pointer is replaced, as
  // nothing else here would still lead to them.
  pg_FreeSheetTables(sheet_.tables);
  sheet_.tables = pg_CreateSheetTables(entries.data(), static_cast<std::int32_t>(entries.size()));
  ASSERT_NE(sheet_.tables, nullptr);
  std::int32_t n = 0;
  PROPSHEETPAGEW* pages =
      pg_BuildPropSheetPages(entries.data(), &sheet_, static_cast<std::int32_t>(entries.size()), &n);
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(n, 6);
  std::vector<HPROPSHEETPAGE> handles;
  for (std::int32_t i = 0; i < n; ++i) {
    // pg_BuildPropSheetPages leaves the module and lParam empty. Both have to be set before the
    // page is created: the module is where the dialog template is looked up, and the session
    // reaches the page through lParam.
    pages[i].hInstance = static_cast<HINSTANCE>(pg_GetResourceModule());
    pages[i].lParam = reinterpret_cast<LPARAM>(session_);
    handles.push_back(CreatePropertySheetPageW(&pages[i]));
    ASSERT_NE(handles.back(), nullptr);
  }
  // CreatePropertySheetPageW keeps its own copy of each record, so the array can go before the
  // sheet is shown.
  GlobalFree(pages);
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  // PSH_PROPSHEETPAGE is not set, so the sheet reads phpage as an array of page handles. That
  // array is the vector's own storage, which must not change before PropertySheetW has returned.
  header.dwFlags = PSH_NOAPPLYNOW;
  header.pszCaption = u"Printing Preferences";
  header.nPages = static_cast<UINT>(handles.size());
  header.phpage = handles.data();
  std::vector<std::u16string> titles;
  std::vector<std::int32_t> shownClasses;
  tarnplat::UiDriver driver;
  // Captures locals by reference, which works because the steps are played while PropertySheetW is
  // still running in this function.
  const auto look = [&](HWND frame) {
    HWND tabs = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETTABCONTROL, 0, 0));
    EXPECT_NE(tabs, nullptr);
    // Returns true so that the step counts as played and the remaining steps can still close the
    // sheet. The missing tab control has already been reported by the expectation above.
    if (!tabs) return true;
    const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) titles.push_back(TabText(tabs, i));
    HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
    std::int32_t pageClass = -1;
    // The page writes its class through the pointer in lParam. If it does not answer, the -1
    // remains and the final comparison shows it.
    SendMessageW(page, tarnui::UIM_QUERYPAGECLASS, 0, reinterpret_cast<LPARAM>(&pageClass));
    shownClasses.push_back(pageClass);
    return true;
  };
  // The steps are queued before the sheet is opened because PropertySheetW returns only once the
  // sheet is closed. Page 5 counts from zero and is the sixth tab, fax. The closing click comes
  // last, since without it the call would not return.
  driver.Queue({tarnplat::UiDriver::Do("titles", look), tarnplat::UiDriver::TabToPage(5),
                tarnplat::UiDriver::Do("fax", [&](HWND frame) {
                  HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
                  std::int32_t pageClass = -1;
                  SendMessageW(page, tarnui::UIM_QUERYPAGECLASS, 0, reinterpret_cast<LPARAM>(&pageClass));
                  shownClasses.push_back(pageClass);
                  return true;
                }),
                tarnplat::UiDriver::Click(IDCANCEL)});
  PropertySheetW(&header);
  // The streamed front() is evaluated only when the check fails, which is when the list has at
  // least one element.
  EXPECT_TRUE(driver.Failures().empty()) << driver.Failures().front();
  EXPECT_EQ(titles, (std::vector<std::u16string>{u"Setup", u"Graphics", u"Paper", u"Watermark", u"Advanced", u"Fax"}));
  // The first class was read before any tab was switched, so it also shows that the sheet opens on
  // the main tab; the second comes from the page shown after the move.
  EXPECT_EQ(shownClasses, (std::vector<std::int32_t>{PGC_MAIN, PGC_FAX}));
}

}  // namespace
