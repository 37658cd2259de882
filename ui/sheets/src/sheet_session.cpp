// Settings copies, sheet sessions, the per-message call context, the sheet
// tables and the page lists.

#include "tarnui/sheet_session.h"

#include <cstddef>
#include <cstring>

#include "tarndevmode/devmode.h"
#include "tarndm/dm_core.h"
#include "tarnplat/win32ext.h"
#include "tarnui/page_tables.h"

using tarnui::CallContext;
using tarnui::KeyedList;
using tarnui::PageControls;
using tarnui::SettingsCopy;
using tarnui::SheetSession;
using tarnui::SheetTables;
using tarnui::WndInfo;

static_assert(offsetof(SheetSession, sheet) == 0, "pg_GetSheetState reads the first field of the session");

namespace {

// Borrowed, not owned: FreeSessionLists calls through this pointer when a session ends, so the
// table has to stay valid until the last session is freed or pg_SetItemStore replaces it.
const tarnui::ItemStoreOps* g_itemStore = nullptr;

}  // namespace

void pg_SetItemStore(const tarnui::ItemStoreOps* ops) { g_itemStore = ops; }
const tarnui::ItemStoreOps* pg_GetItemStore() { return g_itemStore; }

// --- settings copies -------------------------------------------------------------------

int itm_InitSettingsCopy(SettingsCopy* copy) {
  if (!copy) return 0;
  *copy = SettingsCopy{};
  copy->devmode = dm_AllocDevmode(tarnui::kSettingsDevmodeKind);
  copy->printerData = GlobalAlloc(GPTR, tarndm::kPrinterDataSize);
  if (!copy->devmode || !copy->printerData) {
    itm_FreeSettingsCopy(copy);
    return 0;
  }
  return 1;
}

// Works on a partly filled copy too, since each buffer is tested by itself. The struct is reset
// afterwards, so a second call finds null pointers and frees nothing.
int itm_FreeSettingsCopy(SettingsCopy* copy) {
  if (!copy) return 0;
  if (copy->devmode) GlobalFree(copy->devmode);
  if (copy->printerData) GlobalFree(copy->printerData);
  if (copy->blob) GlobalFree(copy->blob);
  *copy = SettingsCopy{};
  return 1;
}

// The blob is optional and plays no part in validity; the devmode and the printer data must both
// be there.
bool itm_IsSettingsCopyValid(const SettingsCopy* copy) { return copy && copy->devmode && copy->printerData; }

// Both sides must already have their buffers: devmode and printer data are copied into the
// destination's existing memory, so pointers to those two stay good. The blob is different,
// because its block is replaced. A source without a blob, or with blobSize 0, leaves the
// destination with none.
int itm_CopySettings(SettingsCopy* destination, const SettingsCopy* source) {
  if (!itm_IsSettingsCopyValid(destination) || !itm_IsSettingsCopyValid(source)) return 0;
  // Copying onto itself stops here; further down, the old blob is freed, and it would be the
  // source's as well.
  if (destination == source) return 1;
  // The new blob is made before anything is overwritten, so a failure
  // leaves the destination as it was.
  void* blob = nullptr;
  std::int32_t blobSize = 0;
  if (source->blob && source->blobSize > 0) {
    blob = GlobalAlloc(GPTR, static_cast<SIZE_T>(source->blobSize));
    if (!blob) return 0;
    std::memcpy(blob, source->blob, static_cast<std::size_t>(source->blobSize));
    blobSize = source->blobSize;
  }
  dm_CopyDevmode(destination->devmode, source->devmode, tarnui::kSettingsDevmodeKind);
  std::memcpy(destination->printerData, source->printerData, tarndm::kPrinterDataSize);
  if (destination->blob) GlobalFree(destination->blob);
  destination->blob = blob;
  destination->blobSize = blobSize;
  return 1;
}

// --- sessions --------------------------------------------------------------------------

namespace {

// Expects a copy that holds no buffers. A failure leaves it empty, so itm_CreateSheetSession can
// hand the half-built session to FreeSession without a buffer being freed twice.
bool MakeCopyOf(SettingsCopy* copy, const SettingsCopy* source) {
  if (!itm_InitSettingsCopy(copy)) return false;
  if (itm_CopySettings(copy, source)) return true;
  itm_FreeSettingsCopy(copy);
  return false;
}

// Frees the page lists' entry records (their data is the control kit's,
// given back by the rows before the page goes) and every list.
void FreeSessionLists(SheetSession* session) {
  for (KeyedList*& list : session->pageLists) {
    if (!list) continue;
    tarnui::KeyedListNode* next = nullptr;
    // The next node is fetched before the body runs, so freeing the entry does not disturb the
    // walk. The list itself goes only after its entries, because it is the way to reach them.
    for (void* entry = uiu_ListFirst(list, &next); entry; entry = uiu_ListNext(next, &next)) GlobalFree(entry);
    uiu_ListDestroy(&list);
  }
  // The item store gets its turn while rowStates and valueCache still exist; both are destroyed
  // right after this call.
  if (g_itemStore && g_itemStore->dropSessionCaches) g_itemStore->dropSessionCaches(session);
  uiu_ListDestroy(&session->rowStates);
  uiu_ListDestroy(&session->valueCache);
}

// Takes the live mark off first, so the session is no longer marked live while its buffers and
// lists are being torn down. Also used for a session whose creation stopped half way.
void FreeSession(SheetSession* session) {
  pg_SetSessionRecordLive(session, false);
  itm_FreeSettingsCopies(session);
  FreeSessionLists(session);
  delete session;
}

}  // namespace

// Builds a session with its own copies of the settings: current and initial both start from
// `settings`, so the caller may free its copy afterwards. `saved` is optional, and when it is null
// or invalid the session starts without a saved copy. The sheet is only pointed to and is not
// freed with the session.
SheetSession* itm_CreateSheetSession(HWND owner, tarnui::SheetState* sheet, const SettingsCopy* settings,
                                     const SettingsCopy* saved) {
  if (!sheet || !itm_IsSettingsCopyValid(settings)) return nullptr;
  auto* session = new (std::nothrow) SheetSession;
  if (!session) return nullptr;
  session->sheet = sheet;
  session->owner = owner;
  bool ok = MakeCopyOf(&session->current, settings) && MakeCopyOf(&session->initial, settings);
  if (ok && itm_IsSettingsCopyValid(saved)) ok = MakeCopyOf(&session->saved, saved);
  // Once ok is false no further list is made; the steps after it are skipped in the same way, and
  // the cleanup below handles what exists.
  for (KeyedList*& list : session->pageLists)
    if (ok) ok = (list = uiu_ListCreate()) != nullptr;
  if (ok) ok = (session->rowStates = uiu_ListCreate()) != nullptr;
  if (ok) ok = (session->valueCache = uiu_ListCreate()) != nullptr;
  if (!ok) {
    FreeSession(session);
    return nullptr;
  }
  // Marked live as the last step, when every copy and list is in place.
  pg_SetSessionRecordLive(session, true);
  return session;
}

SheetSession* itm_RetainSheetSession(SheetSession* session) {
  if (session) ++session->refs;
  return session;
}

// Drops one reference and clears the caller's pointer even if the session lives on. With refs at
// 2, the first call leaves 1 and keeps the session; the second reaches 0 and frees it. Each
// itm_RetainSheetSession therefore needs its own call here.
int itm_DestroySheetSession(SheetSession** session) {
  if (!session) return 0;
  if (!*session) return 1;
  if (--(*session)->refs <= 0) FreeSession(*session);
  *session = nullptr;
  return 1;
}

int itm_FreeSettingsCopies(SheetSession* session) {
  if (!session) return 0;
  itm_FreeSettingsCopy(&session->current);
  itm_FreeSettingsCopy(&session->initial);
  itm_FreeSettingsCopy(&session->saved);
  return 1;
}

// Puts earlier settings back into current. A nonzero force goes straight to the initial copy; with
// 0 the saved copy is preferred and initial is used only when nothing valid was saved.
void itm_RestoreSettingsCopy(SheetSession* session, std::int16_t force) {
  if (!session || !itm_IsSettingsCopyValid(&session->current)) return;
  const SettingsCopy* from =
      (!force && itm_IsSettingsCopyValid(&session->saved)) ? &session->saved : &session->initial;
  itm_CopySettings(&session->current, from);
}

int itm_SaveSettingsCopy(SheetSession* session) {
  if (!session || !itm_IsSettingsCopyValid(&session->current)) return 0;
  // The first save has to create the copy. It is freed beforehand because itm_InitSettingsCopy
  // overwrites the struct, and a copy can be invalid while still holding one of its buffers.
  if (!itm_IsSettingsCopyValid(&session->saved)) {
    itm_FreeSettingsCopy(&session->saved);
    if (!itm_InitSettingsCopy(&session->saved)) return 0;
  }
  return itm_CopySettings(&session->saved, &session->current);
}

// --- page window to records -----------------------------------------------------------

SheetSession* pg_GetPageData(HWND page) {
  if (!page || !IsWindow(page)) return nullptr;
  auto* record = reinterpret_cast<SheetSession*>(GetWindowLongPtrW(page, DWLP_USER));
  return pg_IsSessionRecord(record) ? record : nullptr;
}

namespace {

int CopyBuffers(const SettingsCopy* copy, void** devmode, void** printerData) {
  if (!copy || !devmode) return 0;
  *devmode = copy->devmode;
  // A null printerData gives 0, yet the devmode has already been written by then; callers wanting
  // only the devmode should test the pointer, not the result.
  if (!printerData) return 0;
  *printerData = copy->printerData;
  return 1;
}

}  // namespace

int pg_GetPageSettings(HWND page, void** devmode, void** printerData) {
  SheetSession* session = pg_GetPageData(page);
  return session ? CopyBuffers(&session->current, devmode, printerData) : 0;
}

int pg_GetInitialSettings(HWND page, void** devmode, void** printerData) {
  SheetSession* session = pg_GetPageData(page);
  return session ? CopyBuffers(&session->initial, devmode, printerData) : 0;
}

// --- call context ----------------------------------------------------------------------

int pg_InitCallContext(CallContext* context, HWND page, HWND owner, std::int32_t pageClass, std::int32_t message,
                       std::int16_t kind) {
  if (!context) return 0;
  *context = CallContext{};
  context->message = message;
  context->page = page;
  context->owner = owner;
  context->pageClass = pageClass;
  context->pageKind = kind;
  if (tarnui::SheetState* sheet = pg_GetSheetState(page)) {
    context->permission = sheet->permission;
    context->model = sheet->model;
    SheetSession* session = pg_GetPageData(page);
    // These are the session's own buffers, not copies: a write through the context changes the
    // current settings, and the context must not be used after the session is freed.
    context->devmode = session->current.devmode;
    context->printerData = session->current.printerData;
  }
  return 1;
}

int pg_SetCallMessage(CallContext* context, std::int32_t message) {
  if (!context) return 0;
  context->message = message;
  return 1;
}

int pg_SetCallResult(CallContext* context, std::int32_t value) {
  if (!context) return 0;
  context->result = value;
  return 1;
}

int pg_GetCallResult(const CallContext* context, std::int32_t* out) {
  if (!context || !out) return 0;
  *out = context->result;
  return 1;
}

HWND pg_GetCallWindow(const CallContext* context) { return context ? context->page : nullptr; }
HWND pg_GetRecordWindow(const CallContext* context) { return context ? context->owner : nullptr; }

int pg_GetCallPermission(const CallContext* context, std::int32_t* out) {
  if (!context || !out) return 0;
  *out = context->permission;
  return 1;
}

int pg_GetCallPageClass(const CallContext* context, std::int32_t* out) {
  if (!context || !out) return 0;
  *out = context->pageClass;
  return 1;
}

int pg_GetCallPageKind(const CallContext* context, std::int16_t* out) {
  if (!context || !out) return 0;
  *out = context->pageKind;
  return 1;
}

// Stores the outcome of a change and takes over the id list, which must come from GlobalAlloc
// because a later call here frees it.
int pg_SetChangeResult(CallContext* context, std::int32_t code, std::uint16_t* list, const tarnui::ControlRow* row) {
  if (!context) return 0;
  context->changeCode = code;
  // Passing the list already held, for example to change only the code or the row, must not free
  // it, since the same pointer is stored again below.
  if (context->changedIds && context->changedIds != list) GlobalFree(context->changedIds);
  context->changedIds = list;
  context->changeRow = row;
  return 1;
}

int pg_GetChangeResult(const CallContext* context, std::int32_t* out) {
  if (!context || !out) return 0;
  *out = context->changeCode;
  return 1;
}

int pg_SetChangeCode(CallContext* context, std::int32_t code) {
  if (!context) return 0;
  context->changeCode = code;
  return 1;
}

std::uint16_t* pg_GetChangedIds(const CallContext* context) { return context ? context->changedIds : nullptr; }

// Swaps the pointer without freeing the previous list, unlike pg_SetChangeResult. Whoever calls
// this stays responsible for the old one.
int pg_SetChangedIds(CallContext* context, std::uint16_t* list) {
  if (!context) return 0;
  context->changedIds = list;
  return 1;
}

// The list ends at the first 0, so id 0 can never be reported as changed. Only the low 16 bits of
// functionId are compared: 0x10005 is looked up as 5.
int pg_IsIdChanged(const CallContext* context, std::uint32_t functionId) {
  if (!context || !context->changedIds) return 0;
  const auto id = static_cast<std::uint16_t>(functionId);
  for (const std::uint16_t* p = context->changedIds; *p; ++p)
    if (*p == id) return 1;
  return 0;
}

tarnui::RowHandler pg_GetCallDefaultHandler(const CallContext* context) {
  return context ? context->defaultHandler : nullptr;
}

const tarnui::ControlRow* pg_GetCallRow(const CallContext* context) { return context ? context->changeRow : nullptr; }

std::int32_t pg_GetCallBusy(const CallContext* context) { return context ? context->busy : -1; }

// Reports a missing context as -1 rather than 0, in line with pg_GetCallBusy, where 0 can be a
// real flag value.
std::int32_t pg_SetCallBusy(CallContext* context, std::int32_t flag) {
  if (!context) return -1;
  context->busy = flag;
  return 1;
}

DddContext* pg_GetCallModel(const CallContext* context) { return context ? context->model : nullptr; }

int pg_GetCallSettings(const CallContext* context, void** devmode, void** printerData) {
  if (!context || !devmode) return 0;
  *devmode = context->devmode;
  if (!printerData) return 0;
  *printerData = context->printerData;
  return 1;
}

void* pg_GetCallPrinterData(const CallContext* context) { return context ? context->printerData : nullptr; }

// Devmode and printer data come from the context, but the blob is read from the session at the
// time of the call. itm_CopySettings replaces the blob's block, so a pointer kept from an earlier
// call may be stale. The page must still have its session.
int pg_GetCallSettingsAll(const CallContext* context, tarnui::CallSettings* out) {
  if (!context || !out) return 0;
  SheetSession* session = pg_GetPageData(context->page);
  if (!session) return 0;
  out->devmode = context->devmode;
  out->printerData = context->printerData;
  out->blobSize = session->current.blobSize;
  out->blob = session->current.blob;
  return 1;
}

// --- sheet tables ----------------------------------------------------------------------

namespace {

// The entries of the list first, then the dialogs and nested pages each
// tab's template reaches; the first entry of a class wins, so an entry the
// list names (an installed page, in an expanded page set) beats the one a
// template names.
void AddEntries(PageControls** table, const WndInfo* const* entries, std::int32_t count, int depth, bool* failed) {
  // Depth starts at 0, so levels 0 to 8 are read and anything below is ignored without setting
  // failed.
  constexpr int kMaxDepth = 8;  // sub-entry lists never nest deeper; a cycle must not recurse forever
  if (!entries || depth > kMaxDepth) return;
  for (std::int32_t i = 0; i < count && !*failed; ++i) {
    const WndInfo* entry = entries[i];
    if (!entry) continue;
    const std::int32_t pageClass = entry->pageClass;
    // The class is the index into the table, so it is checked against the bounds first. A slot
    // that is already filled is left alone, which is what makes the first entry win.
    if (pageClass >= 0 && pageClass < tarnui::kPageClassCount && entry->controls && !table[pageClass]) {
      auto* copy = static_cast<PageControls*>(GlobalAlloc(GPTR, sizeof(PageControls)));
      if (!copy) {
        *failed = true;
        return;
      }
      *copy = *entry->controls;
      table[pageClass] = copy;
    }
  }
  // A second loop on purpose: recursing inside the first one would let a template's entry take a
  // slot before a later entry of this list could claim it.
  for (std::int32_t i = 0; i < count && !*failed; ++i)
    if (entries[i] && entries[i]->page)
      AddEntries(table, entries[i]->page->subEntries, entries[i]->page->subEntryCount, depth + 1, failed);
}

}  // namespace

PageControls** pg_BuildPageRecordTable(const WndInfo* const* entries, std::int32_t count) {
  // GPTR zeroes the block, and AddEntries and pg_FreePageRecordTable both rely on null meaning an
  // empty slot. The caller frees the result with pg_FreePageRecordTable.
  auto** table = static_cast<PageControls**>(GlobalAlloc(GPTR, sizeof(PageControls*) * tarnui::kPageClassCount));
  if (!table) return nullptr;
  bool failed = false;
  AddEntries(table, entries, count, 0, &failed);
  if (failed) {
    pg_FreePageRecordTable(table);
    return nullptr;
  }
  return table;
}

int pg_FreePageRecordTable(PageControls** table) {
  if (!table) return 0;
  for (int i = 0; i < tarnui::kPageClassCount; ++i)
    if (table[i]) GlobalFree(table[i]);
  GlobalFree(table);
  return 1;
}

SheetTables* pg_CreateSheetTables(const WndInfo* const* entries, std::int32_t count) {
  auto* tables = static_cast<SheetTables*>(GlobalAlloc(GPTR, sizeof(SheetTables)));
  if (!tables) return nullptr;
  tables->pageRecords = pg_BuildPageRecordTable(entries, count);
  tables->optionCache = uiu_ListCreate();
  if (!tables->pageRecords || !tables->optionCache) {
    // Either part may be null here; pg_FreeSheetTables copes with both, so one cleanup path is
    // enough.
    pg_FreeSheetTables(tables);
    return nullptr;
  }
  return tables;
}

// Frees the page records, then each cached option list with the reference that holds it, and the
// tables last. Pointers obtained through pg_GetPageRecord or pg_GetOptionCache are dead
// afterwards.
int pg_FreeSheetTables(SheetTables* tables) {
  if (!tables) return 0;
  pg_FreePageRecordTable(tables->pageRecords);
  if (tables->optionCache) {
    tarnui::KeyedListNode* next = nullptr;
    for (void* data = uiu_ListFirst(tables->optionCache, &next); data; data = uiu_ListNext(next, &next)) {
      auto* ref = static_cast<tarnui::OptionListRef*>(data);
      if (ref->list) opt_FreeOptionList(ref->list);
      GlobalFree(ref);
    }
    uiu_ListDestroy(&tables->optionCache);
  }
  GlobalFree(tables);
  return 1;
}

PageControls** pg_GetPageRecordTable(HWND page) {
  tarnui::SheetState* sheet = pg_GetSheetState(page);
  return sheet && sheet->tables ? sheet->tables->pageRecords : nullptr;
}

KeyedList* pg_GetOptionCache(HWND page) {
  tarnui::SheetState* sheet = pg_GetSheetState(page);
  return sheet && sheet->tables ? sheet->tables->optionCache : nullptr;
}

PageControls* pg_GetPageRecord(HWND page, std::int32_t pageClass) {
  if (pageClass < 0 || pageClass >= tarnui::kPageClassCount) return nullptr;
  PageControls** table = pg_GetPageRecordTable(page);
  return table ? table[pageClass] : nullptr;
}

// The count is required, while rows may be null when only the number is wanted. Neither output is
// touched when the class has no record.
int pg_GetPageControls(HWND page, std::int32_t pageClass, const tarnui::ControlRow** rows, std::int32_t* count) {
  PageControls* record = pg_GetPageRecord(page, pageClass);
  if (!record || !count) return 0;
  if (rows) *rows = record->rows;
  *count = record->rowCount;
  return 1;
}

const tarnui::ControlRow* pg_GetPageRows(HWND page, std::int32_t pageClass) {
  PageControls* record = pg_GetPageRecord(page, pageClass);
  return record ? record->rows : nullptr;
}

// Gives -1 when the class has no record, which keeps that case apart from a page with 0 rows.
std::int32_t pg_GetPageRowCount(HWND page, std::int32_t pageClass) {
  PageControls* record = pg_GetPageRecord(page, pageClass);
  return record ? record->rowCount : -1;
}

// --- page lists --------------------------------------------------------------------------

KeyedList** pg_GetPageList(int index, HWND page) {
  if (index < 0 || index >= tarnui::kPageListCount) return nullptr;
  SheetSession* session = pg_GetPageData(page);
  return session ? &session->pageLists[index] : nullptr;
}

void* pg_FindPageListData(int index, HWND page, std::int32_t key, std::uintptr_t subkey) {
  KeyedList** list = pg_GetPageList(index, page);
  if (!list || !*list) return nullptr;
  // The key passes through uint32 so that a negative one is not sign-extended: on 64-bit, -1
  // becomes 0xFFFFFFFF. Adding, finding and removing must all convert it the same way, or an entry
  // could not be found again.
  auto* entry = static_cast<tarnui::PageListEntry*>(
      uiu_ListFindData(*list, static_cast<std::uintptr_t>(static_cast<std::uint32_t>(key)), subkey));
  return entry ? entry->data : nullptr;
}

// Returns 0 when the data was added, 2 when the key and subkey pair already has an entry, and -1
// on bad input or lack of memory. With 2 or -1 the data was not stored and remains the caller's to
// release. Null data is refused because pg_FindPageListData uses null for "not found".
int pg_AddPageListData(int index, HWND page, std::int32_t key, std::uintptr_t subkey, void* data) {
  KeyedList** list = pg_GetPageList(index, page);
  if (!data || !list || !*list) return -1;
  const auto listKey = static_cast<std::uintptr_t>(static_cast<std::uint32_t>(key));
  if (uiu_ListFindNode(*list, listKey, subkey, nullptr)) return 2;
  auto* entry = static_cast<tarnui::PageListEntry*>(GlobalAlloc(GPTR, sizeof(tarnui::PageListEntry)));
  if (!entry) return -1;
  entry->key = key;
  entry->data = data;
  if (!uiu_ListPush(*list, listKey, subkey, entry)) {
    GlobalFree(entry);
    return -1;
  }
  return 0;
}

// Frees the entry record only; the data it pointed to is not released, so fetch it with
// pg_FindPageListData beforehand if it still has to be given back.
int pg_RemovePageListData(int index, HWND page, std::int32_t key, std::uintptr_t subkey) {
  KeyedList** list = pg_GetPageList(index, page);
  if (!list || !*list) return 0;
  const auto listKey = static_cast<std::uintptr_t>(static_cast<std::uint32_t>(key));
  auto* entry = static_cast<tarnui::PageListEntry*>(uiu_ListFindData(*list, listKey, subkey));
  if (!entry) return 0;
  // Unlinked before it is freed, so the list never holds a pointer to a dead entry.
  const int removed = uiu_ListRemove(*list, listKey, subkey);
  GlobalFree(entry);
  return removed;
}
