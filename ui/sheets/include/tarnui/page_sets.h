// The page set of a property sheet: which tabs the document or device sheet
// has and in which order, which variant of a tab the model and the settings
// call for, and the expansion of every tab into the page entries whose
// control tables the sheet needs (the tab, then each dialog and nested page
// reachable from it). From the tabs come the PROPSHEETPAGEW records the sheet
// creation hands to the common property-sheet host.
//
// The sheet creation calls pg_AllocWndInfoList, pg_FillWndInfoList into that
// array, pg_BuildPropSheetPages from it and pg_CreateSheetTables from the
// same array, so the page-record table knows every page of the sheet.
//
// The entries themselves (one WndInfo per page class, the tab templates and
// the sub-entry lists) are read-only data kept apart from the list logic:
// a page's real rows replace its PageControls without touching the lists.
#pragma once

#include <cstdint>

#include "page_set_ids.h"
#include "tarnplat/commctrl.h"
#include "tarnui/page_tables.h"

namespace tarnui {

// Sheet kinds as the page set names them.
inline constexpr std::int16_t kPageSetDevice = 1;
inline constexpr std::int16_t kPageSetDocument = 2;

// A sheet has at most this many tabs.
inline constexpr int kMaxSheetTabs = 20;

// The page records the sheet creation completes: this platform's layout of
// PROPSHEETPAGEW, whose size the host checks.
inline constexpr DWORD kPropSheetPageBytes = sizeof(PROPSHEETPAGEW);

// Model kinds that decide the fax tab.
inline constexpr std::int16_t kModelKindFax = 4;

// Settings and flags that choose the tab variants.
inline constexpr DWORD kSheetFlagAccountDialog = 0x2000000;            // device sheet: accounts in a dialog
inline constexpr DWORD kFeatureCompactFaxPage = 0xFFFF0000u + 41;      // the fax page without resolution
inline constexpr int kFinisherModeOutput = 2;                          // uiu_GetModeFromItem4359
inline constexpr int kFinisherModeExtended = 3;
inline constexpr int kVariantFlag = 1;  // what the page set passes to uiu_GetModeFromItem4359

// A top-level list of tabs.
struct TabList {
  const WndInfo* const* tabs;
  std::int32_t count;
};

// The read-only page-set data.
struct PageSetTables {
  TabList device[2];    // [0] without, [1] with the model-kind-3-or-4 flag
  TabList document[2];
  TabList extra[2];     // extra document entries, by the same flag (empty)
  const WndInfo* mainOutput;      // class 1, finisher mode 2
  const WndInfo* mainExtended;    // class 1, finisher mode 3
  const WndInfo* graphicsMono;    // class 3 for mono models
  const WndInfo* deviceAccounts;  // class 46 for sheet flag kAccountDialog
  const WndInfo* faxCompact;      // class 52 for the compact fax page
};
extern const PageSetTables kPageSets;

// The page entry of a class that is reached from a tab (a dialog or nested
// page), the installed one when there is one: null for an unknown class or
// a class that is only a tab.
const WndInfo* pg_PageClassEntry(std::int32_t pageClass);
// The built-in entries, whatever is installed: of a class reached from a
// tab, and of a tab template (null when there is none).
const WndInfo* pg_BuiltinPageClassEntry(std::int32_t pageClass);
const WndInfo* pg_BuiltinTabEntry(std::uintptr_t templateId);

}  // namespace tarnui

// The real entries of the pages, installed by the libraries that build them
// (before a sheet is made): an installed entry replaces the built-in one of
// its page class (a dialog or nested page reached from a tab) or of its tab
// template (a tab or a tab variant) wherever the page sets name it. A null
// entry puts the built-in one back. 1 done; 0 when there is no built-in
// entry to replace or the entry is not of its class (or, for a tab, has no
// template of that number).
int pg_InstallPageEntry(std::int32_t pageClass, const tarnui::WndInfo* entry);
int pg_InstallTabEntry(std::uintptr_t templateId, const tarnui::WndInfo* entry);
// The installed entry that replaces `entry`, or `entry` itself.
const tarnui::WndInfo* pg_ResolvePageEntry(const tarnui::WndInfo* entry);

namespace tarnui {

}  // namespace tarnui

// Copies the tabs of `list` into `out` (room for kMaxSheetTabs), the fax tab
// only for model kind 4. 1 with *count tabs; before a 21st tab it says so in
// a message box, leaves *count at kMaxSheetTabs and gives 0.
int pg_CopyTabList(const tarnui::TabList& list, std::int16_t modelKind, std::int32_t* count,
                   const tarnui::WndInfo** out);

// The tabs of a sheet kind (kPageSetDevice or kPageSetDocument): the list
// for the model-kind-3-or-4 flag, copied as pg_CopyTabList does. 0 for
// another sheet kind (nothing stored) or too many tabs.
int local_SetWndInfoList(std::int16_t sheetKind, std::int16_t modelKind, std::int16_t kind3Or4,
                         std::int32_t* count, const tarnui::WndInfo** out);

// The variant of a tab that the model, the sheet flags and the settings call
// for, or the entry itself.
const tarnui::WndInfo* pg_SelectWndInfoVariant(int flag, void* devmode, void* printerData,
                                               const tarnui::WndInfo* entry, const tarnui::SheetState* sheet);

// A new array (GlobalFree): each entry followed by the sub-entries of its
// template in order; *total is count plus every sub-entry count. Null for
// no entries or no memory.
const tarnui::WndInfo** pg_ExpandWndInfo(const tarnui::WndInfo* const* entries, std::int32_t count,
                                         std::int32_t* total);

// A zeroed array (GlobalFree) large enough for the sheet's expanded page
// set: each selected tab, after its variant, with its sub-entries. *count
// gets the number of entries. Null without a sheet state, when the tabs
// cannot be chosen or without memory.
const tarnui::WndInfo** pg_AllocWndInfoList(void* devmode, void* printerData, std::int16_t sheetKind,
                                            const tarnui::SheetState* sheet, std::int16_t* count,
                                            int extraFlag, std::int16_t modelKind);

// Fills an array from pg_AllocWndInfoList with the same arguments: each
// selected tab's variant, then its sub-entries. 1, or 0 when the tabs cannot
// be chosen or the set does not fit the array.
int pg_FillWndInfoList(void* devmode, void* printerData, std::int16_t sheetKind, const tarnui::SheetState* sheet,
                       const tarnui::WndInfo** entries, int extraFlag, std::int16_t modelKind);

// The expanded extra entry of a class for a document sheet when the extra
// flag is set (a new array, GlobalFree, with *count entries); null when
// there is none, which with today's empty extra lists is always.
const tarnui::WndInfo** pg_GetExtraWndInfo(void* devmode, void* printerData, std::int32_t pageClass,
                                           const tarnui::SheetState* sheet, int flag, std::int32_t* count,
                                           std::int16_t sheetKind, int extraFlag);

// A new array (GlobalFree) of the templates of the entries that have one
// (the tabs), in order, with *n of them; null (n 0) when there are none.
const tarnui::PageTemplate** pg_CollectPageTemplates(const tarnui::WndInfo* const* entries, std::int32_t count,
                                                     std::int32_t* n);

// A new array (GlobalFree) of *n PROPSHEETPAGEW records, one per tab: size,
// PSP_HASHELP, the template by number, the tab's procedure and its title
// (a string of the resource file, the model's name of the tab, kept in the
// sheet's title table, or else the template's caption). The sheet creation
// adds the callback, module and lParam. Null (n 0) on failure or for more
// than kMaxSheetTabs tabs.
PROPSHEETPAGEW* pg_BuildPropSheetPages(const tarnui::WndInfo* const* entries, tarnui::SheetState* sheet,
                                       std::int32_t count, std::int32_t* n);

// Tab procedures: each looks up its kind's default handler and dispatches
// with its page class (the page's own overrides come with its rows). The
// main page's, the paper page's and the watermark page's procedures are
// their own library's (tarnui/main_page.h, tarnui/paper_page.h,
// tarnui/watermark_page.h); the fallback entries here use the plain
// procedure of their page classes.
INT_PTR CALLBACK dlg_GraphicsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_AdvancedPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_DeviceSettingsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_DeviceSettingsPageExProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_DeviceOptionsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_FaxPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
