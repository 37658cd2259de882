// Choosing a sheet's tabs and their variants, expanding them into the page
// entries of the sheet, and building the PROPSHEETPAGEW records of the tabs.

#include "tarnui/page_sets.h"

#include <cstdlib>
#include <cstring>

#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/msgbox.h"
#include "tarnui/option_list.h"
#include "tarnui/ui_units.h"

using tarnui::kPageSets;
using tarnui::PageTemplate;
using tarnui::SheetState;
using tarnui::TabList;
using tarnui::WndInfo;

namespace {

constexpr const char16_t* kTooManyTabsText = u"Tab's number is too large.\n";
constexpr const char16_t* kTooManyTabsCaption = u"local_SetWndInfoList error!";

// The model's setting records carry the names of the tabs.
constexpr int kTitleRecordKind = 4;

// Requires both a template and a list, so a count beside a null list is read as 0 and no caller
// copies from null. kMainTab gives 15, kPage20 gives 0 because it has no template.
std::int32_t SubEntryCount(const WndInfo* entry) {
  return entry && entry->page && entry->page->subEntries ? entry->page->subEntryCount : 0;
}

// The selected tabs of the sheet, each after its variant.
bool SelectTabs(void* devmode, void* printerData, std::int16_t sheetKind, const SheetState* sheet,
                std::int16_t modelKind, std::int32_t* count, const WndInfo** tabs) {
  // Selects the second list of each pair in kPageSets; kinds 3 and 4 give 1, all others 0.
  const std::int16_t kind3Or4 = modelKind == 3 || modelKind == 4 ? 1 : 0;
  // Fails for an unknown sheet kind or too many tabs. The callers start with a count of 0, since
  // an unknown kind leaves it untouched.
  if (!local_SetWndInfoList(sheetKind, modelKind, kind3Or4, count, tabs)) return false;
  // Replaces in place after the list is filtered, so the count and the tab order stay the same and
  // only the entry behind a position changes.
  for (std::int32_t i = 0; i < *count; ++i)
    tabs[i] = pg_SelectWndInfoVariant(tarnui::kVariantFlag, devmode, printerData, tabs[i], sheet);
  return true;
}

// Total number of entries of the tabs expanded.
std::int32_t ExpandedSize(const WndInfo* const* tabs, std::int32_t count) {
  // Counts one level only, exactly as pg_ExpandWndInfo copies. A main tab with 15 sub-entries adds
  // 16; a mono graphics tab adds 1.
  std::int32_t total = 0;
  for (std::int32_t i = 0; i < count; ++i) total += 1 + SubEntryCount(tabs[i]);
  return total;
}

// The extra entries (pg_GetExtraWndInfo) of every selected tab's class.
std::int32_t ExtraSize(void* devmode, void* printerData, std::int16_t sheetKind, const SheetState* sheet,
                       const WndInfo* const* tabs, std::int32_t count, int extraFlag) {
  std::int32_t total = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t n = 0;
    // The list is built just to be counted and is freed at once. Calling the same function as the
    // fill step keeps the size and the later contents in agreement.
    const WndInfo** extra = pg_GetExtraWndInfo(devmode, printerData, tabs[i]->pageClass, sheet, tarnui::kVariantFlag,
                                               &n, sheetKind, extraFlag);
    if (extra) {
      total += n;
      GlobalFree(extra);
    }
  }
  return total;
}

// Copies `n` entries to `out` at `*at` when they fit `capacity`.
bool Append(const WndInfo** out, std::size_t capacity, std::size_t* at, const WndInfo* const* from,
            std::int32_t n) {
  // All or nothing: when the entries do not fit, neither the array nor the position changes. The
  // negative test must come first, because the cast would turn such a count into a huge value.
  if (n < 0 || *at + static_cast<std::size_t>(n) > capacity) return false;
  for (std::int32_t i = 0; i < n; ++i) out[(*at)++] = from[i];
  return true;
}

// A new copy (GlobalAlloc) of the display name of the model's record, without
// line breaks; null when there is none.
WCHAR* ModelTitle(const SheetState* sheet, std::int32_t number) {
  // The record number is passed as a WORD, so values outside 1 to 0xFFFF are refused instead of
  // being cut to another record's number.
  if (!sheet || !sheet->model || number <= 0 || number > 0xFFFF) return nullptr;
  WCHAR* name = nullptr;
  if (ddd_ReadRecordName(&sheet->model->primary, &sheet->model->shared, kTitleRecordKind,
                         static_cast<WORD>(number), 0, &name) != 0 ||
      !name || !name[0]) {
    // The name may be set even when this branch is taken, for example when it is empty, so it is
    // freed here too; free accepts null.
    std::free(name);
    return nullptr;
  }
  std::size_t length = 0;
  while (name[length]) ++length;
  // The copy moves the text from the C heap to GlobalAlloc memory and includes the terminating
  // null. If the allocation fails the name is still freed and null is returned, which leaves the
  // tab with its template's caption.
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, name, (length + 1) * sizeof(WCHAR));
  std::free(name);
  return copy;
}

}  // namespace

// Copies in list order and passes over null entries and unwanted fax tabs, which do not count
// towards the limit. An empty list succeeds with a count of 0. The output must have room for
// kMaxSheetTabs pointers.
int pg_CopyTabList(const TabList& list, std::int16_t modelKind, std::int32_t* count, const WndInfo** out) {
  if (!count || !out) return 0;
  *count = 0;
  for (std::int32_t i = 0; i < list.count; ++i) {
    const WndInfo* tab = list.tabs[i];
    if (!tab) continue;
    // Only fax models get the fax tab.
    if (tab->pageClass == PGC_FAX && modelKind != tarnui::kModelKindFax) continue;
    // Tested before the write, so the last allowed tab fills the array and the next one is
    // refused. The message box blocks until it is closed, and the return value of 0 makes the
    // callers drop the whole list.
    if (*count >= tarnui::kMaxSheetTabs) {
      MessageBoxW(nullptr, kTooManyTabsText, kTooManyTabsCaption, MB_OK);
      *count = tarnui::kMaxSheetTabs;
      return 0;
    }
    out[(*count)++] = tab;
  }
  return 1;
}

// Any non-zero flag counts as 1, so the index always stays within the two lists. A sheet kind
// other than device or document returns 0 and writes nothing.
int local_SetWndInfoList(std::int16_t sheetKind, std::int16_t modelKind, std::int16_t kind3Or4, std::int32_t* count,
                         const WndInfo** out) {
  const int with = kind3Or4 ? 1 : 0;
  if (sheetKind == tarnui::kPageSetDevice) return pg_CopyTabList(kPageSets.device[with], modelKind, count, out);
  if (sheetKind == tarnui::kPageSetDocument) return pg_CopyTabList(kPageSets.document[with], modelKind, count, out);
  return 0;
}

// Expects the base entry from the tab lists. A variant of the same class that no longer applies is
// returned as it is, not turned back into the base tab, so each selection must start from the
// lists.
const WndInfo* pg_SelectWndInfoVariant(int flag, void* devmode, void* printerData, const WndInfo* entry,
                                       const SheetState* sheet) {
  if (!entry) return entry;
  switch (entry->pageClass) {
    case PGC_MAIN: {
      const int mode = uiu_GetModeFromItem4359(flag, devmode, printerData, sheet);
      if (mode == tarnui::kFinisherModeOutput) return kPageSets.mainOutput;
      if (mode == tarnui::kFinisherModeExtended) return kPageSets.mainExtended;
      return entry;
    }
    case PGC_GRAPHICS:
      // A null sheet keeps the normal page, and the test must come first because the model is read
      // through it.
      return sheet && uiu_GetColorKind(sheet->model) == tarnui::kColourKindClassOne ? kPageSets.graphicsMono : entry;
    case PGC_DEVICE_SETTINGS:
      return uiu_TestSheetFlag(sheet, tarnui::kSheetFlagAccountDialog) ? kPageSets.deviceAccounts : entry;
    case PGC_FAX:
      return uiu_TestSheetFlag(sheet, tarnui::kFeatureCompactFaxPage) ? kPageSets.faxCompact : entry;
    default:
      return entry;
  }
}

// Returns a new array that the caller frees with GlobalFree; the entries in it stay static. For
// the graphics tab it holds four: the tab, then pages 11, 26 and 27. A null entry is not skipped
// but keeps one null place.
const WndInfo** pg_ExpandWndInfo(const WndInfo* const* entries, std::int32_t count, std::int32_t* total) {
  if (total) *total = 0;
  if (!entries || count <= 0 || !total) return nullptr;
  const std::int32_t size = ExpandedSize(entries, count);
  // GPTR gives fixed, zeroed memory, so the handle can be used directly as a pointer.
  auto** out = static_cast<const WndInfo**>(GlobalAlloc(GPTR, static_cast<std::size_t>(size) * sizeof(WndInfo*)));
  if (!out) return nullptr;
  std::size_t at = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    out[at++] = entries[i];
    // This fits by construction, because the size was added up from the same counts.
    if (const std::int32_t n = SubEntryCount(entries[i]))
      Append(out, static_cast<std::size_t>(size), &at, entries[i]->page->subEntries, n);
  }
  *total = size;
  return out;
}

// First of two steps: it sizes the array and returns it zeroed, and pg_FillWndInfoList then writes
// the entries. Both need the same arguments. The caller owns the array and frees it with
// GlobalFree.
const WndInfo** pg_AllocWndInfoList(void* devmode, void* printerData, std::int16_t sheetKind,
                                    const SheetState* sheet, std::int16_t* count, int extraFlag,
                                    std::int16_t modelKind) {
  if (count) *count = 0;
  if (!sheet || !count) return nullptr;
  const WndInfo* tabs[tarnui::kMaxSheetTabs] = {};
  std::int32_t n = 0;
  if (!SelectTabs(devmode, printerData, sheetKind, sheet, modelKind, &n, tabs)) return nullptr;
  const std::int32_t size =
      ExpandedSize(tabs, n) + ExtraSize(devmode, printerData, sheetKind, sheet, tabs, n, extraFlag);
  // The count is returned as a 16-bit value, so 0x7FFF is the largest size it can hold; a size of
  // 0 means there are no tabs to show.
  if (size <= 0 || size > 0x7FFF) return nullptr;
  auto** out = static_cast<const WndInfo**>(GlobalAlloc(GPTR, static_cast<std::size_t>(size) * sizeof(WndInfo*)));
  if (!out) return nullptr;
  *count = static_cast<std::int16_t>(size);
  return out;
}

// Chooses the tabs again instead of receiving them. On a return of 0 the array may already be
// partly filled, so its contents must not be used as a complete list.
int pg_FillWndInfoList(void* devmode, void* printerData, std::int16_t sheetKind, const SheetState* sheet,
                       const WndInfo** entries, int extraFlag, std::int16_t modelKind) {
  if (!sheet || !entries) return 0;
  const WndInfo* tabs[tarnui::kMaxSheetTabs] = {};
  std::int32_t n = 0;
  if (!SelectTabs(devmode, printerData, sheetKind, sheet, modelKind, &n, tabs)) return 0;
  // The settings may have changed since the array was sized: never write
  // past it.
  const std::size_t capacity = GlobalSize(entries) / sizeof(WndInfo*);
  std::size_t at = 0;
  // Keeps each tab together with what belongs to it: the tab, its sub-entries, then the extra
  // entries of its class.
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t total = 0;
    const WndInfo** expanded = pg_ExpandWndInfo(&tabs[i], 1, &total);
    if (!expanded) return 0;
    const bool fits = Append(entries, capacity, &at, expanded, total);
    // Freed before the result is tested, so the early return does not leak the temporary array.
    GlobalFree(expanded);
    if (!fits) return 0;
    std::int32_t extraCount = 0;
    if (const WndInfo** extra = pg_GetExtraWndInfo(devmode, printerData, tabs[i]->pageClass, sheet,
                                                   tarnui::kVariantFlag, &extraCount, sheetKind, extraFlag)) {
      const bool extraFits = Append(entries, capacity, &at, extra, extraCount);
      GlobalFree(extra);
      if (!extraFits) return 0;
    }
  }
  return 1;
}

// The count is 0 whenever null is returned. A list that is returned belongs to the caller and is
// freed with GlobalFree.
const WndInfo** pg_GetExtraWndInfo(void* devmode, void* printerData, std::int32_t pageClass, const SheetState* sheet,
                                   int flag, std::int32_t* count, std::int16_t sheetKind, int extraFlag) {
  if (count) *count = 0;
  // Extra entries exist for the document sheet only, and only when the caller asks for them.
  if (!count || !sheet || sheetKind != tarnui::kPageSetDocument || !extraFlag) return nullptr;
  const DddContext* model = sheet->model;
  // The kind comes from the model's own file here, not from a model kind argument; without a model
  // the first list is used.
  const bool kind3Or4 = model && utl_IsModelKind3Or4(const_cast<DddFile*>(&model->primary));
  const TabList& list = kPageSets.extra[kind3Or4 ? 1 : 0];
  for (std::int32_t i = 0; i < list.count; ++i) {
    const WndInfo* entry = list.tabs[i];
    if (!entry || entry->pageClass != pageClass) continue;
    const WndInfo* variant = pg_SelectWndInfoVariant(flag, devmode, printerData, entry, sheet);
    // Returns at the first match, so one class gets at most one extra entry, with that entry's
    // sub-entries behind it.
    return pg_ExpandWndInfo(&variant, 1, count);
  }
  return nullptr;
}

// Picks the tabs out of an expanded array by their template, keeping their order: the 35 entries
// of the plain document sheet give five. Null entries are skipped, so unfilled places at the end
// do no harm. The caller frees the array, not the templates.
const PageTemplate** pg_CollectPageTemplates(const WndInfo* const* entries, std::int32_t count, std::int32_t* n) {
  if (n) *n = 0;
  if (!entries || count <= 0 || !n) return nullptr;
  std::int32_t tabs = 0;
  for (std::int32_t i = 0; i < count; ++i)
    if (entries[i] && entries[i]->page) ++tabs;
  if (tabs == 0) return nullptr;
  auto** out = static_cast<const PageTemplate**>(
      GlobalAlloc(GPTR, static_cast<std::size_t>(tabs) * sizeof(PageTemplate*)));
  if (!out) return nullptr;
  std::int32_t at = 0;
  for (std::int32_t i = 0; i < count; ++i)
    if (entries[i] && entries[i]->page) out[at++] = entries[i]->page;
  *n = tabs;
  return out;
}

// Takes the expanded entries and returns one record per tab, which the caller frees with
// GlobalFree. Titles read from the model are kept in the sheet's title table, which must outlive
// the pages because pszTitle points into it.
PROPSHEETPAGEW* pg_BuildPropSheetPages(const WndInfo* const* entries, SheetState* sheet, std::int32_t count,
                                       std::int32_t* n) {
  if (n) *n = 0;
  if (!n || !sheet) return nullptr;
  std::int32_t tabs = 0;
  const PageTemplate** templates = pg_CollectPageTemplates(entries, count, &tabs);
  if (!templates) return nullptr;
  if (tabs > tarnui::kMaxSheetTabs) {
    GlobalFree(templates);
    return nullptr;
  }
  // One title per tab at most, and the terminating null.
  WCHAR** titles = pg_AllocTitleTable(sheet, (static_cast<std::size_t>(tabs) + 1) * sizeof(WCHAR*));
  auto* pages =
      static_cast<PROPSHEETPAGEW*>(GlobalAlloc(GPTR, static_cast<std::size_t>(tabs) * sizeof(PROPSHEETPAGEW)));
  // Either allocation may have failed alone, so whatever was obtained is released, including the
  // table held by the sheet.
  if (!titles || !pages) {
    if (pages) GlobalFree(pages);
    GlobalFree(templates);
    pg_FreeTitleTable(sheet);
    return nullptr;
  }
  std::int32_t titleCount = 0;
  for (std::int32_t i = 0; i < tabs; ++i) {
    const PageTemplate* tab = templates[i];
    PROPSHEETPAGEW& page = pages[i];
    // Windows uses this size to tell which form of the structure it is given. Members not set in
    // this loop stay zero from GPTR.
    page.dwSize = tarnui::kPropSheetPageBytes;
    page.dwFlags = PSP_HASHELP;
    page.pszTemplate = MAKEINTRESOURCEW(tab->templateId);
    page.pfnDlgProc = tab->procedure;
    // A string resource takes precedence over the model's record. PSP_USETITLE is set together
    // with pszTitle, since the title is ignored without the flag.
    if (tab->titleString != tarnui::kNoControl) {
      page.dwFlags |= PSP_USETITLE;
      page.pszTitle = MAKEINTRESOURCEW(tab->titleString);
    } else if (tab->modelTitle != 0) {
      if (WCHAR* name = ModelTitle(sheet, tab->modelTitle)) {
        // The index advances only when a name was found, so names are packed at the front of the
        // table even if some tabs have none.
        titles[titleCount++] = name;
        page.dwFlags |= PSP_USETITLE;
        page.pszTitle = name;
      }
    }
    // Otherwise the tab shows its template's caption.
  }
  // The records hold copies of the template values, so the temporary array is no longer needed.
  GlobalFree(templates);
  *n = tabs;
  return pages;
}
