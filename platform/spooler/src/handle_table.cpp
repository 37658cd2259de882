// The process-wide table of printer handles and their open jobs (see
// spool_internal.h), published for every copy of the platform as the process
// record TARN_SPOOLER_HANDLES.
#include <pthread.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "spool_internal.h"

namespace tarn::spool {
namespace {

// "tarnspl" and the layout's version: a copy built with another layout of the
// record (or of what it points at) must not adopt it.
constexpr std::uint64_t kTableMagic = 0x7461726E73706C31ull;  // "tarnspl1"
// Handle values are counted, never reused, so a closed handle stays invalid
// in every copy.
constexpr std::uintptr_t kHandleBase = 0x51000;
constexpr std::uintptr_t kHandleStep = 8;
constexpr std::size_t kFirstCapacity = 16;

struct HandleEntry {
  std::uintptr_t value;
  WCHAR* printerName;  // malloc'ed, as stored
  ACCESS_MASK granted;
  SharedJob* job;  // malloc'ed; null: no job open
};

struct HandleTable {
  TarnProcessRecordHeader header;
  pthread_mutex_t lock;
  std::uintptr_t lastHandle;
  DWORD nextJobId;
  BOOL faultSet;
  WritePrinterFault fault;
  std::size_t count;
  std::size_t capacity;
  HandleEntry* entries;  // malloc'ed, `capacity` of them
};

void* CreateTable() {
  auto* t = static_cast<HandleTable*>(std::calloc(1, sizeof(HandleTable)));
  if (!t) return nullptr;
  t->header = TarnProcessRecordHeader{kTableMagic, sizeof(HandleTable)};
  if (pthread_mutex_init(&t->lock, nullptr) != 0) {
    std::free(t);
    return nullptr;
  }
  t->lastHandle = kHandleBase;
  t->nextJobId = 1;
  return t;
}

// Only a table that lost the race to be published comes here: still empty.
void DestroyTable(void* p) {
  auto* t = static_cast<HandleTable*>(p);
  pthread_mutex_destroy(&t->lock);
  std::free(t->entries);
  std::free(t);
}

HandleTable& Table() {
  static HandleTable* const table = [] {
    void* shared =
        tarn_ProcessRecord(kTarnRecordSpoolerHandles, kTableMagic, sizeof(HandleTable), CreateTable, DestroyTable);
    // Without memory for a record, this copy keeps a table of its own.
    static HandleTable own{{kTableMagic, sizeof(HandleTable)}, PTHREAD_MUTEX_INITIALIZER, kHandleBase, 1, FALSE, {},
                           0, 0, nullptr};
    return shared ? static_cast<HandleTable*>(shared) : &own;
  }();
  return *table;
}

// The caller holds the table's lock.
HandleEntry* FindEntry(HandleTable& t, HANDLE h) {
  const auto value = reinterpret_cast<std::uintptr_t>(h);
  for (std::size_t i = 0; i < t.count; ++i)
    if (t.entries[i].value == value) return &t.entries[i];
  return nullptr;
}

}  // namespace

SpoolTableLock::SpoolTableLock() { pthread_mutex_lock(&Table().lock); }
SpoolTableLock::~SpoolTableLock() { pthread_mutex_unlock(&Table().lock); }

SharedJob** SpoolTableLock::JobOf(HANDLE h) {
  HandleEntry* e = FindEntry(Table(), h);
  return e ? &e->job : nullptr;
}

SharedJob* SpoolTableLock::OpenJob(DWORD id) {
  HandleTable& t = Table();
  for (std::size_t i = 0; i < t.count; ++i)
    if (t.entries[i].job && t.entries[i].job->id == id) return t.entries[i].job;
  return nullptr;
}

DWORD SpoolTableLock::NextJobId(DWORD maxId) {
  HandleTable& t = Table();
  DWORD id = t.nextJobId;
  t.nextJobId = t.nextJobId % maxId + 1;
  return id;
}

const WritePrinterFault* SpoolTableLock::FaultOverride() {
  HandleTable& t = Table();
  return t.faultSet ? &t.fault : nullptr;
}

void SpoolTableLock::SetFaultOverride(const WritePrinterFault* fault) {
  HandleTable& t = Table();
  t.faultSet = fault != nullptr;
  t.fault = fault ? *fault : WritePrinterFault{};
}

WCHAR* CopyText(const std::u16string& text) {
  auto* copy = static_cast<WCHAR*>(std::malloc((text.size() + 1) * sizeof(WCHAR)));
  if (!copy) return nullptr;
  if (!text.empty()) std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
  copy[text.size()] = 0;
  return copy;
}

HANDLE AddHandle(const std::u16string& printerName, ACCESS_MASK granted) {
  WCHAR* name = CopyText(printerName);
  if (!name) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SpoolTableLock lock;
  HandleTable& t = Table();
  if (t.count == t.capacity) {
    std::size_t capacity = t.capacity ? t.capacity * 2 : kFirstCapacity;
    auto* grown = static_cast<HandleEntry*>(std::realloc(t.entries, capacity * sizeof(HandleEntry)));
    if (!grown) {
      std::free(name);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    t.entries = grown;
    t.capacity = capacity;
  }
  t.lastHandle += kHandleStep;
  t.entries[t.count++] = HandleEntry{t.lastHandle, name, granted, nullptr};
  return reinterpret_cast<HANDLE>(t.lastHandle);
}

DWORD LookupHandle(HANDLE h, PrinterHandleInfo* info) {
  SpoolTableLock lock;
  const HandleEntry* e = FindEntry(Table(), h);
  if (!e) return ERROR_INVALID_HANDLE;
  if (info) {
    info->printerName = e->printerName;
    info->granted = e->granted;
  }
  return ERROR_SUCCESS;
}

bool RemoveHandle(HANDLE h, SharedJob** job) {
  SpoolTableLock lock;
  HandleTable& t = Table();
  HandleEntry* e = FindEntry(t, h);
  if (!e) return false;
  *job = e->job;
  std::free(e->printerName);
  *e = t.entries[--t.count];  // the order of entries does not matter
  return true;
}

}  // namespace tarn::spool
