// The feature pages' entries. A dialog or page reached by its class replaces
// the built-in entry of that class; a tab of the page sets replaces the entry
// of its template, so a sheet's page-record table holds the page's rows.
#include "tarnui/feature_pages.h"

#include "tarnui/custom_papers.h"
#include "tarnui/device_pages.h"
#include "tarnui/font_dialogs.h"
#include "tarnui/graphics_page.h"
#include "tarnui/layout_dialogs.h"
#include "tarnui/margin_page.h"
#include "tarnui/about_box.h"
#include "tarnui/advanced_page.h"
#include "tarnui/guide_pages.h"
#include "tarnui/page_sets.h"
#include "tarnui/stamp_editor.h"
#include "tarnui/watermark_page.h"

namespace {

// Entries installed by page class (one per line, the list ends with nullptr).
const tarnui::WndInfo* const kFeatureClassEntries[] = {
    &tarnui::kAccountSettingsEntry,
    &tarnui::kCustomSizeDialogEntry,
    &tarnui::kColorAdjustEntry,
    &tarnui::kTonerBalanceEntry,
    &tarnui::kFontSettingsEntry,
    &tarnui::kFontSubstitutionEntry,
    &tarnui::kMarginPageEntry,
    &tarnui::kLayoutDialogEntry,
    &tarnui::kColourProfileEntry,
    &tarnui::kOffsetPageEntry,
    &tarnui::kBannerDialogEntry,
    &tarnui::kSlipSheetsEntry,
    &tarnui::kDialog20Entry,
    &tarnui::kAnnotationDialogEntry,
    &tarnui::kAboutBoxEntry,
    &tarnui::kGuidePage1Entry,
    &tarnui::kGuidePage2Entry,
    &tarnui::kGuidePage3Entry,
    &tarnui::kNewTextStampEntry,
    &tarnui::kEditTextStampEntry,
    &tarnui::kNewBitmapStampEntry,
    &tarnui::kEditBitmapStampEntry,
    nullptr};

// Entries installed for their tab template (one per line, ends with nullptr).
const tarnui::WndInfo* const kFeatureTabEntries[] = {
    &tarnui::kDeviceOptionsEntry,
    &tarnui::kDeviceSettingsEntry,
    &tarnui::kDeviceSettingsAccountsEntry,
    &tarnui::kGraphicsPageEntry,
    &tarnui::kGraphicsMonoPageEntry,
    &tarnui::kAdvancedPageEntry,
    &tarnui::kFaxPageEntry,
    &tarnui::kFaxCompactPageEntry,
    &tarnui::kWatermarkPageEntry,
    nullptr};

}  // namespace

int feat_InstallFeaturePages() {
  int all = 1;
  all &= adv_InstallPageProcedures();
  for (const tarnui::WndInfo* const* entry = kFeatureClassEntries; *entry != nullptr; ++entry) {
    all &= pg_InstallPageEntry((*entry)->pageClass, *entry);
  }
  for (const tarnui::WndInfo* const* entry = kFeatureTabEntries; *entry != nullptr; ++entry) {
    all &= (*entry)->page != nullptr ? pg_InstallTabEntry((*entry)->page->templateId, *entry) : 0;
  }
  return all;
}
