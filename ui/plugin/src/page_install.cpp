// The pages the plug-in's page libraries build, installed into the page
// sets once per process before the first sheet is made: the job-type
// dialogs, the save-favourite dialog, the favourites manager, the edge
// shift page and the feature dialogs 53 and 54 replace the built-in entries
// of their classes, and the main page's three variants and the paper page
// replace the tabs of their templates, so a sheet's page-record table holds
// their rows. The feature pages install theirs the same way.
// The main page reaches the printer's status tools (utility, status
// monitor, the utility's key) and the watermark page the sending of stored
// form files through the hooks installed here, as those live above the
// page libraries.
#include <mutex>

#include "tarnui/favorites_manager.h"
#include "tarnui/feature_pages.h"
#include "tarnui/feature_bitmaps.h"
#include "tarnui/job_type_dialogs.h"
#include "tarnui/main_page.h"
#include "tarnui/page_sets.h"
#include "tarnui/paper_page.h"
#include "tarnui/plugin.h"
#include "tarnui/print_file.h"
#include "tarnui/save_favorite_dialog.h"
#include "tarnui/status_monitor.h"
#include "tarnui/status_tools.h"
#include "tarnui/watermark_page.h"

// The watermark page speaks of the stored file and the results as the sender does.
static_assert(tarnui::kFidStoredFileName == tarnui::kFidSubmitFileName);
static_assert(tarnui::kStoredFileSent == tarnui::kSubmitSent && tarnui::kStoredFileFailed == tarnui::kSubmitFailed &&
              tarnui::kStoredFileMissing == tarnui::kSubmitNoFile);

int ui_InstallPages() {
  static std::once_flag once;
  static int installed = 0;
  std::call_once(once, [] {
    const tarnui::WndInfo* const pages[] = {&tarnui::kSecurePrintEntry, &tarnui::kSamplePrintEntry,
                                            &tarnui::kDelayPrintEntry,  &tarnui::kBoxPrintEntry,
                                            &tarnui::kDialog53Info,     &tarnui::kDialog54Info,
                                            &tarnui::kSaveFavoriteEntry, &tarnui::kFavoritesManagerEntry,
                                            &tarnui::kEdgeShiftEntry};
    int all = 1;
    for (const tarnui::WndInfo* page : pages) all &= pg_InstallPageEntry(page->pageClass, page);
    const tarnui::WndInfo* const tabs[] = {&tarnui::kMainPageEntry, &tarnui::kMainPageOutputEntry,
                                           &tarnui::kMainPageExtendedEntry, &tarnui::kPaperPageEntry};
    for (const tarnui::WndInfo* tab : tabs) {
      all &= tab->page != nullptr ? pg_InstallTabEntry(tab->page->templateId, tab) : 0;
    }
    all &= feat_InstallFeaturePages();
    tarnui::MainPageStatusTools tools;
    dev_FillUtilityTools(&tools);
    ui_FillStatusPageTool(&tools);
    tarnui::mp_SetStatusTools(&tools);
    tarnui::WatermarkSubmitHook submit;
    submit.buildPath = evt_BuildStoredFilePath;
    submit.submit = evt_SubmitPrintFile;
    tarnui::wmk_SetSubmitHook(&submit);
    installed = all;
  });
  return installed;
}
