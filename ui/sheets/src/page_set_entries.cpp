// The page entries of the document and device sheets: one WndInfo per page
// class, the tab templates with their sub-entry lists, the top-level tab
// lists and the tab variants.
//
// Each page's PageControls stands on its own line, so a page's real rows
// replace it there without touching the lists. Until then a page has no
// rows of its own: only the common rows of the frame's buttons, and a tab
// shows its template.

#include <iterator>

#include "tarnui/page_sets.h"

namespace {

using tarnui::kNoControl;
using tarnui::kPageKindSheet;
using tarnui::kTabHelpContext;
using tarnui::PageControls;
using tarnui::PageTemplate;
using tarnui::PlainPageProc;
using tarnui::WndInfo;

// The null pointers and zero counts mark a page without its own rows, so the help context is the
// one value that differs between callers. Being constexpr, the result is fixed at compile time and
// its address can be stored in the constexpr entries below.
constexpr PageControls NoRows(std::int32_t helpContext) { return {nullptr, 0, helpContext, nullptr, nullptr, 0}; }

// --- dialogs and nested pages reached from the tabs ----------------------------------
// Their help contexts come with their rows.
constexpr std::int32_t kNoHelp = 0;
// Each page gets its own object even though the values are equal now, because its WndInfo stores
// the address. Giving one page real rows then leaves the other pages unchanged.
constexpr PageControls kPage4Controls = NoRows(kNoHelp);
constexpr PageControls kPage8Controls = NoRows(kNoHelp);
constexpr PageControls kPage10Controls = NoRows(kNoHelp);
constexpr PageControls kPage11Controls = NoRows(kNoHelp);
constexpr PageControls kPage14Controls = NoRows(kNoHelp);
constexpr PageControls kPage16Controls = NoRows(kNoHelp);
constexpr PageControls kPage18Controls = NoRows(kNoHelp);
constexpr PageControls kPage19Controls = NoRows(kNoHelp);
constexpr PageControls kPage20Controls = NoRows(kNoHelp);
constexpr PageControls kPage21Controls = NoRows(kNoHelp);
constexpr PageControls kPage22Controls = NoRows(kNoHelp);
constexpr PageControls kPage23Controls = NoRows(kNoHelp);
constexpr PageControls kPage24Controls = NoRows(kNoHelp);
constexpr PageControls kPage25Controls = NoRows(kNoHelp);
constexpr PageControls kPage26Controls = NoRows(kNoHelp);
constexpr PageControls kPage27Controls = NoRows(kNoHelp);
constexpr PageControls kPage28Controls = NoRows(kNoHelp);
constexpr PageControls kPage29Controls = NoRows(kNoHelp);
constexpr PageControls kPage35Controls = NoRows(kNoHelp);
constexpr PageControls kPage36Controls = NoRows(kNoHelp);
constexpr PageControls kPage37Controls = NoRows(kNoHelp);
constexpr PageControls kPage39Controls = NoRows(kNoHelp);
constexpr PageControls kPage40Controls = NoRows(kNoHelp);
constexpr PageControls kPage41Controls = NoRows(kNoHelp);
constexpr PageControls kPage42Controls = NoRows(kNoHelp);
constexpr PageControls kPage43Controls = NoRows(kNoHelp);
constexpr PageControls kPage44Controls = NoRows(kNoHelp);
constexpr PageControls kPage47Controls = NoRows(kNoHelp);
constexpr PageControls kPage48Controls = NoRows(kNoHelp);
constexpr PageControls kPage50Controls = NoRows(kNoHelp);
constexpr PageControls kPage51Controls = NoRows(kNoHelp);
constexpr PageControls kPage53Controls = NoRows(kNoHelp);
constexpr PageControls kPage54Controls = NoRows(kNoHelp);
constexpr PageControls kPage55Controls = NoRows(kNoHelp);
constexpr PageControls kPage58Controls = NoRows(kNoHelp);
constexpr PageControls kPage59Controls = NoRows(kNoHelp);
constexpr PageControls kPage60Controls = NoRows(kNoHelp);

// The first value is the page class that the lookups compare, so it must match the number in the
// name; a wrong number would compile and return the wrong page. The null third member means no tab
// template: SubEntryCount gives 0 for such an entry, and pg_CollectPageTemplates passes over it,
// so it never becomes a property sheet tab.
constexpr WndInfo kPage4{4, &kPage4Controls, nullptr};
constexpr WndInfo kPage8{8, &kPage8Controls, nullptr};
constexpr WndInfo kPage10{10, &kPage10Controls, nullptr};
constexpr WndInfo kPage11{11, &kPage11Controls, nullptr};
constexpr WndInfo kPage14{14, &kPage14Controls, nullptr};
constexpr WndInfo kPage16{16, &kPage16Controls, nullptr};
constexpr WndInfo kPage18{18, &kPage18Controls, nullptr};
constexpr WndInfo kPage19{19, &kPage19Controls, nullptr};
constexpr WndInfo kPage20{20, &kPage20Controls, nullptr};
constexpr WndInfo kPage21{21, &kPage21Controls, nullptr};
constexpr WndInfo kPage22{22, &kPage22Controls, nullptr};
constexpr WndInfo kPage23{23, &kPage23Controls, nullptr};
constexpr WndInfo kPage24{24, &kPage24Controls, nullptr};
constexpr WndInfo kPage25{25, &kPage25Controls, nullptr};
constexpr WndInfo kPage26{26, &kPage26Controls, nullptr};
constexpr WndInfo kPage27{27, &kPage27Controls, nullptr};
constexpr WndInfo kPage28{28, &kPage28Controls, nullptr};
constexpr WndInfo kPage29{29, &kPage29Controls, nullptr};
constexpr WndInfo kPage35{35, &kPage35Controls, nullptr};
constexpr WndInfo kPage36{36, &kPage36Controls, nullptr};
constexpr WndInfo kPage37{37, &kPage37Controls, nullptr};
constexpr WndInfo kPage39{39, &kPage39Controls, nullptr};
constexpr WndInfo kPage40{40, &kPage40Controls, nullptr};
constexpr WndInfo kPage41{41, &kPage41Controls, nullptr};
constexpr WndInfo kPage42{42, &kPage42Controls, nullptr};
constexpr WndInfo kPage43{43, &kPage43Controls, nullptr};
constexpr WndInfo kPage44{44, &kPage44Controls, nullptr};
constexpr WndInfo kPage47{47, &kPage47Controls, nullptr};
constexpr WndInfo kPage48{48, &kPage48Controls, nullptr};
constexpr WndInfo kPage50{50, &kPage50Controls, nullptr};
constexpr WndInfo kPage51{51, &kPage51Controls, nullptr};
constexpr WndInfo kPage53{53, &kPage53Controls, nullptr};
constexpr WndInfo kPage54{54, &kPage54Controls, nullptr};
constexpr WndInfo kPage55{55, &kPage55Controls, nullptr};
constexpr WndInfo kPage58{58, &kPage58Controls, nullptr};
constexpr WndInfo kPage59{59, &kPage59Controls, nullptr};
constexpr WndInfo kPage60{60, &kPage60Controls, nullptr};

// This is the search list of pg_PageClassEntry and pg_BuiltinPageClassEntry. A page defined above
// but left out here could still be a sub-entry of a tab, yet neither lookup would find it by
// class. The class numbers are distinct, so the order has no effect on the result.
constexpr const WndInfo* kReachedPages[] = {
    &kPage4,  &kPage8,  &kPage10, &kPage11, &kPage14, &kPage16, &kPage18, &kPage19, &kPage20, &kPage21,
    &kPage22, &kPage23, &kPage24, &kPage25, &kPage26, &kPage27, &kPage28, &kPage29, &kPage35, &kPage36,
    &kPage37, &kPage39, &kPage40, &kPage41, &kPage42, &kPage43, &kPage44, &kPage47, &kPage48, &kPage50,
    &kPage51, &kPage53, &kPage54, &kPage55, &kPage58, &kPage59, &kPage60};

// --- sub-entry lists of the tab templates -------------------------------------------
constexpr const WndInfo* kMainSubs[] = {&kPage20, &kPage35, &kPage36, &kPage53, &kPage40,
                                        &kPage21, &kPage37, &kPage48, &kPage10, &kPage41,
                                        &kPage22, &kPage42, &kPage44, &kPage43, &kPage55};
// Same as kMainSubs with page 54 added before page 55, so 16 sub-entries instead of 15. The order
// matters, since pg_ExpandWndInfo copies a list as it stands.
constexpr const WndInfo* kMainOutputSubs[] = {&kPage20, &kPage35, &kPage36, &kPage53, &kPage40, &kPage21,
                                              &kPage37, &kPage48, &kPage10, &kPage41, &kPage22, &kPage42,
                                              &kPage44, &kPage43, &kPage54, &kPage55};
// Compared with kMainSubs this list drops pages 20, 53 and 40 and ends with pages 58, 59 and 60,
// which keeps the count at 15.
constexpr const WndInfo* kMainExtendedSubs[] = {&kPage35, &kPage36, &kPage21, &kPage37, &kPage48,
                                                &kPage10, &kPage41, &kPage22, &kPage42, &kPage44,
                                                &kPage43, &kPage55, &kPage58, &kPage59, &kPage60};
// Sub-entries follow their tab directly in the expanded array, so this tab takes 1 + 5 = 6 places
// there.
constexpr const WndInfo* kPaperSubs[] = {&kPage16, &kPage14, &kPage29, &kPage28, &kPage39};
constexpr const WndInfo* kGraphicsSubs[] = {&kPage11, &kPage26, &kPage27};
constexpr const WndInfo* kWatermarkSubs[] = {&kPage18, &kPage19, &kPage25, &kPage50, &kPage51};
constexpr const WndInfo* kAdvancedSubs[] = {&kPage4, &kPage8};
// Pages 23 and 24 also stand in the accounts list below. The two tabs are alternatives chosen by
// pg_SelectWndInfoVariant, so a sheet built from the tab lists holds these pages once.
constexpr const WndInfo* kDeviceSettingsSubs[] = {&kPage23, &kPage24};
// Page 47 comes first and the rest repeats the plain settings list, so a page added to one of the
// two usually has to be considered for the other.
constexpr const WndInfo* kDeviceAccountsSubs[] = {&kPage47, &kPage23, &kPage24};

// Takes the array by reference so that its length is deduced and follows the list when pages are
// added. A plain pointer or nullptr does not match, which is why templates without sub-entries
// write their 0 by hand.
template <std::size_t N>
constexpr std::int32_t Count(const WndInfo* const (&)[N]) {
  // The tables hold 32-bit counts, and the cast makes the narrowing from size_t explicit, as brace
  // initialisation requires for a value that is not a plain constant.
  return static_cast<std::int32_t>(N);
}

// --- the tabs -------------------------------------------------------------------------
constexpr PageControls kMainControls = NoRows(kTabHelpContext);
// The three main variants have separate controls although they share one page class, so rows can
// differ with the layout of each template.
constexpr PageControls kMainOutputControls = NoRows(kTabHelpContext);
constexpr PageControls kMainExtendedControls = NoRows(kTabHelpContext);
constexpr PageControls kPaperControls = NoRows(kTabHelpContext);
constexpr PageControls kGraphicsControls = NoRows(kTabHelpContext);
// Separate from kGraphicsControls for the same reason as the main variants: the other template may
// hold other controls.
constexpr PageControls kGraphicsMonoControls = NoRows(kTabHelpContext);
constexpr PageControls kWatermarkControls = NoRows(kTabHelpContext);
constexpr PageControls kAdvancedControls = NoRows(kTabHelpContext);
constexpr PageControls kDeviceSettingsControls = NoRows(kTabHelpContext);
constexpr PageControls kDeviceAccountsControls = NoRows(kTabHelpContext);
constexpr PageControls kDeviceOptionsControls = NoRows(kTabHelpContext);
constexpr PageControls kFaxControls = NoRows(kTabHelpContext);
// Belongs to the compact fax template alone; the normal fax tab keeps kFaxControls.
constexpr PageControls kFaxCompactControls = NoRows(kTabHelpContext);

// {template, procedure, page class, title string, model title, sub-entries, count}
constexpr PageTemplate kMainTemplate{IDD_MAIN_PAGE,     PlainPageProc<PGC_MAIN, kPageKindSheet>, PGC_MAIN, kNoControl, 0,
                                     kMainSubs,         Count(kMainSubs)};
// Differs from kMainTemplate in the dialog resource and the sub-entries, while the procedure and
// the page class stay the same. Code that tests for PGC_MAIN therefore treats both alike, and only
// the template id tells them apart.
constexpr PageTemplate kMainOutputTemplate{IDD_MAIN_PAGE_OUTPUT, PlainPageProc<PGC_MAIN, kPageKindSheet>, PGC_MAIN, kNoControl, 0,
                                           kMainOutputSubs,      Count(kMainOutputSubs)};
// Third form of the main page, again under PGC_MAIN. The list and the Count argument must name the
// same array, or expansion would copy too few entries or read past the end.
constexpr PageTemplate kMainExtendedTemplate{IDD_MAIN_PAGE_EXTENDED, PlainPageProc<PGC_MAIN, kPageKindSheet>, PGC_MAIN, kNoControl, 0,
                                             kMainExtendedSubs,      Count(kMainExtendedSubs)};
constexpr PageTemplate kPaperTemplate{IDD_PAPER_PAGE, PlainPageProc<PGC_PAPER, kPageKindSheet>, PGC_PAPER, kNoControl, 0,
                                      kPaperSubs,     Count(kPaperSubs)};
// The named procedure is defined at the end of this source and serves both graphics templates.
// With kNoControl as title string and 0 as model title, pg_BuildPropSheetPages sets no title and
// the dialog's caption is shown.
constexpr PageTemplate kGraphicsTemplate{IDD_GRAPHICS_PAGE, dlg_GraphicsPageProc, PGC_GRAPHICS, kNoControl, 0,
                                         kGraphicsSubs,     Count(kGraphicsSubs)};
// No sub-entries here: the null list and the 0 belong together, and the tab expands to a single
// entry, where the normal graphics tab expands to four.
constexpr PageTemplate kGraphicsMonoTemplate{
    IDD_GRAPHICS_PAGE_MONO, dlg_GraphicsPageProc, PGC_GRAPHICS, kNoControl, 0, nullptr, 0};
constexpr PageTemplate kWatermarkTemplate{IDD_WATERMARK_PAGE, PlainPageProc<PGC_WATERMARK, kPageKindSheet>, PGC_WATERMARK, kNoControl, 0,
                                          kWatermarkSubs,     Count(kWatermarkSubs)};
constexpr PageTemplate kAdvancedTemplate{IDD_ADVANCED_PAGE, dlg_AdvancedPageProc, PGC_ADVANCED, kNoControl, 0,
                                         kAdvancedSubs,     Count(kAdvancedSubs)};
// Pages 23 and 24 follow this tab, so it expands to three entries.
constexpr PageTemplate kDeviceSettingsTemplate{IDD_DEVICE_SETTINGS_PAGE,
                                               dlg_DeviceSettingsPageProc,
                                               PGC_DEVICE_SETTINGS,
                                               kNoControl,
                                               0,
                                               kDeviceSettingsSubs,
                                               Count(kDeviceSettingsSubs)};
// Unlike the other variants this one has a page class of its own. Code that looks for
// PGC_DEVICE_SETTINGS does not match it and has to test for both classes.
constexpr PageTemplate kDeviceAccountsTemplate{IDD_DEVICE_SETTINGS_ACCOUNTS,
                                               dlg_DeviceSettingsPageExProc,
                                               PGC_DEVICE_SETTINGS_ACCOUNTS,
                                               kNoControl,
                                               0,
                                               kDeviceAccountsSubs,
                                               Count(kDeviceAccountsSubs)};
// A tab without nested pages, so it takes one place in the expanded array.
constexpr PageTemplate kDeviceOptionsTemplate{
    IDD_DEVICE_OPTIONS_PAGE, dlg_DeviceOptionsPageProc, PGC_DEVICE_OPTIONS, kNoControl, 0, nullptr, 0};
constexpr PageTemplate kFaxTemplate{IDD_FAX_PAGE, dlg_FaxPageProc, PGC_FAX, kNoControl, 0, nullptr, 0};
// Shares the procedure and PGC_FAX with the normal fax template, so both follow the same code and
// differ in the dialog resource.
constexpr PageTemplate kFaxCompactTemplate{IDD_FAX_PAGE_COMPACT, dlg_FaxPageProc, PGC_FAX, kNoControl, 0, nullptr, 0};

// A tab's class is written twice, here and in its template. The two must agree: the selection code
// reads the entry's class, while the template carries the other copy with the procedure.
constexpr WndInfo kMainTab{PGC_MAIN, &kMainControls, &kMainTemplate};
// Not part of a top-level list. It reaches a sheet when pg_SelectWndInfoVariant puts it in place
// of kMainTab, through the pointer in kPageSets.
constexpr WndInfo kMainOutputTab{PGC_MAIN, &kMainOutputControls, &kMainOutputTemplate};
constexpr WndInfo kMainExtendedTab{PGC_MAIN, &kMainExtendedControls, &kMainExtendedTemplate};
constexpr WndInfo kPaperTab{PGC_PAPER, &kPaperControls, &kPaperTemplate};
constexpr WndInfo kGraphicsTab{PGC_GRAPHICS, &kGraphicsControls, &kGraphicsTemplate};
// Replaces kGraphicsTab for models whose colour kind is kColourKindClassOne.
constexpr WndInfo kGraphicsMonoTab{PGC_GRAPHICS, &kGraphicsMonoControls, &kGraphicsMonoTemplate};
constexpr WndInfo kWatermarkTab{PGC_WATERMARK, &kWatermarkControls, &kWatermarkTemplate};
constexpr WndInfo kAdvancedTab{PGC_ADVANCED, &kAdvancedControls, &kAdvancedTemplate};
constexpr WndInfo kDeviceSettingsTab{PGC_DEVICE_SETTINGS, &kDeviceSettingsControls, &kDeviceSettingsTemplate};
// Replaces kDeviceSettingsTab when the sheet has the account dialog flag set.
constexpr WndInfo kDeviceAccountsTab{PGC_DEVICE_SETTINGS_ACCOUNTS, &kDeviceAccountsControls,
                                     &kDeviceAccountsTemplate};
constexpr WndInfo kDeviceOptionsTab{PGC_DEVICE_OPTIONS, &kDeviceOptionsControls, &kDeviceOptionsTemplate};
constexpr WndInfo kFaxTab{PGC_FAX, &kFaxControls, &kFaxTemplate};
// Replaces kFaxTab when the sheet has the compact fax feature, and so appears only where the fax
// tab was kept in the first place.
constexpr WndInfo kFaxCompactTab{PGC_FAX, &kFaxCompactControls, &kFaxCompactTemplate};

// --- top-level lists, without and with the model-kind-3-or-4 flag ---------------------
constexpr const WndInfo* kDeviceTabs[] = {&kDeviceSettingsTab, &kDeviceOptionsTab};
// With the plain variants this list expands to 16 + 6 + 4 + 6 + 3 = 35 entries: each tab and its
// sub-entries. The base forms belong here, because variants are chosen after the list is copied.
constexpr const WndInfo* kDocumentTabs[] = {&kMainTab, &kPaperTab, &kGraphicsTab, &kWatermarkTab, &kAdvancedTab};
// These models show the graphics before the paper, and may be fax models.
constexpr const WndInfo* kDocumentTabsKind3Or4[] = {&kMainTab,      &kGraphicsTab, &kPaperTab,
                                                    &kWatermarkTab, &kAdvancedTab, &kFaxTab};

}  // namespace

namespace tarnui {

// The members are set by position, so the order must follow PageSetTables. In each of the first
// three pairs, index 0 is used without the kind-3-or-4 flag and index 1 with it. The device tabs
// are the same in both cases. The third pair is the extra lists; both are empty, so
// pg_GetExtraWndInfo finds no match in them and returns null.
const PageSetTables kPageSets{
    {{kDeviceTabs, Count(kDeviceTabs)}, {kDeviceTabs, Count(kDeviceTabs)}},
    {{kDocumentTabs, Count(kDocumentTabs)}, {kDocumentTabsKind3Or4, Count(kDocumentTabsKind3Or4)}},
    {{nullptr, 0}, {nullptr, 0}},
    &kMainOutputTab,
    &kMainExtendedTab,
    &kGraphicsMonoTab,
    &kDeviceAccountsTab,
    &kFaxCompactTab,
};

// Finds the built-in entry first and hands it to pg_ResolvePageEntry, whose answer is returned.
// Use pg_BuiltinPageClassEntry to get the table's own entry without that step.
const WndInfo* pg_PageClassEntry(std::int32_t pageClass) {
  for (const WndInfo* entry : kReachedPages)
    if (entry->pageClass == pageClass) return pg_ResolvePageEntry(entry);
  // Reached for classes outside kReachedPages; pg_ResolvePageEntry is not asked about them.
  return nullptr;
}

// Returns a pointer to a static constant, so the caller must not free it, and it stays valid for
// the life of the module.
const WndInfo* pg_BuiltinPageClassEntry(std::int32_t pageClass) {
  for (const WndInfo* entry : kReachedPages)
    if (entry->pageClass == pageClass) return entry;
  return nullptr;
}

// Searches by dialog template rather than page class, because a class can stand for several tabs:
// PGC_MAIN alone has three. The template id picks out the exact variant.
const WndInfo* pg_BuiltinTabEntry(std::uintptr_t templateId) {
  // Holds the base tabs and their variants. A new tab or variant must be added here as well as to
  // its list or to kPageSets, or this lookup returns null for it.
  const WndInfo* const all[] = {&kMainTab,      &kMainOutputTab,     &kMainExtendedTab,   &kPaperTab,
                                &kGraphicsTab,  &kGraphicsMonoTab,   &kWatermarkTab,      &kAdvancedTab,
                                &kDeviceSettingsTab, &kDeviceAccountsTab, &kDeviceOptionsTab, &kFaxTab,
                                &kFaxCompactTab};
  // Reads tab->page without a check, which holds because every entry in the array has a template.
  // An entry from kReachedPages would break this.
  for (const WndInfo* tab : all)
    if (tab->page->templateId == templateId) return tab;
  return nullptr;
}

}  // namespace tarnui

// Gives the instantiated page procedure a plain name with the CALLBACK convention, which the
// templates above use as their dialog procedure. The result is passed back unchanged, as the
// dialog manager interprets it.
INT_PTR CALLBACK dlg_GraphicsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<PGC_GRAPHICS, kPageKindSheet>(page, message, wParam, lParam);
}
INT_PTR CALLBACK dlg_AdvancedPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<PGC_ADVANCED, kPageKindSheet>(page, message, wParam, lParam);
}
INT_PTR CALLBACK dlg_DeviceSettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<PGC_DEVICE_SETTINGS, kPageKindSheet>(page, message, wParam, lParam);
}
// Passes the accounts class, not PGC_DEVICE_SETTINGS, so the class in the procedure matches the
// one in kDeviceAccountsTemplate.
INT_PTR CALLBACK dlg_DeviceSettingsPageExProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<PGC_DEVICE_SETTINGS_ACCOUNTS, kPageKindSheet>(page, message, wParam, lParam);
}
INT_PTR CALLBACK dlg_DeviceOptionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<PGC_DEVICE_OPTIONS, kPageKindSheet>(page, message, wParam, lParam);
}
// Both fax templates point here, so a change for one layout also affects the other.
INT_PTR CALLBACK dlg_FaxPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return PlainPageProc<PGC_FAX, kPageKindSheet>(page, message, wParam, lParam);
}
