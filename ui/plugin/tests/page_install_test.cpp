// The pages the page libraries build reach the sheets: after the plug-in
// installs them, a document sheet's expanded page set and its page-record
// table hold the job-type dialogs', the save-favourite dialog's and the
// feature dialogs' own rows.

#include <gtest/gtest.h>

#include <vector>

#include "tarnui/feature_bitmaps.h"
#include "tarnui/job_type_dialogs.h"
#include "tarnui/main_page.h"
#include "tarnui/page_sets.h"
#include "tarnui/plugin.h"
#include "tarnui/save_favorite_dialog.h"

namespace {

using tarnui::WndInfo;

TEST(PageInstall, SheetTablesHoldTheInstalledDialogs) {
  ASSERT_EQ(ui_InstallPages(), 1);
  EXPECT_EQ(ui_InstallPages(), 1);  // once per process; asking again changes nothing
  const WndInfo* const installed[] = {&tarnui::kSecurePrintEntry, &tarnui::kSamplePrintEntry,
                                      &tarnui::kDelayPrintEntry,  &tarnui::kBoxPrintEntry,
                                      &tarnui::kDialog53Info,     &tarnui::kDialog54Info,
                                      &tarnui::kSaveFavoriteEntry};
  for (const WndInfo* page : installed) EXPECT_EQ(tarnui::pg_PageClassEntry(page->pageClass), page);
  // The main page's three variants stand in for the built-in tabs of their templates.
  EXPECT_EQ(pg_ResolvePageEntry(tarnui::kPageSets.document[0].tabs[0]), &tarnui::kMainPageEntry);
  EXPECT_EQ(pg_ResolvePageEntry(tarnui::kPageSets.mainOutput), &tarnui::kMainPageOutputEntry);
  EXPECT_EQ(pg_ResolvePageEntry(tarnui::kPageSets.mainExtended), &tarnui::kMainPageExtendedEntry);

  // The main tab of each finisher mode reaches them (dialog 54 only in mode 2).
  for (const WndInfo* tab : {tarnui::kPageSets.document[0].tabs[0], tarnui::kPageSets.mainOutput}) {
    std::int32_t total = 0;
    const WndInfo** expanded = pg_ExpandWndInfo(&tab, 1, &total);
    ASSERT_NE(expanded, nullptr);
    tarnui::SheetTables* tables = pg_CreateSheetTables(expanded, total);
    ASSERT_NE(tables, nullptr);
    for (const WndInfo* page : installed) {
      if (page == &tarnui::kDialog54Info && tab != tarnui::kPageSets.mainOutput) {
        EXPECT_EQ(tables->pageRecords[page->pageClass], nullptr);
        continue;
      }
      const tarnui::PageControls* record = tables->pageRecords[page->pageClass];
      ASSERT_NE(record, nullptr) << page->pageClass;
      EXPECT_EQ(record->rows, page->controls->rows) << page->pageClass;
      EXPECT_EQ(record->rowCount, page->controls->rowCount) << page->pageClass;
      EXPECT_GT(record->rowCount, 0) << page->pageClass;
      EXPECT_EQ(record->helpContext, page->controls->helpContext) << page->pageClass;
    }
    pg_FreeSheetTables(tables);
    GlobalFree(expanded);
  }
}

}  // namespace
