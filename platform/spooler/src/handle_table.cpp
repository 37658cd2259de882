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
constexpr std::uint64_t kTableMagic = 0x7461726E73706C33ull;  // "tarnspl3"
// Handle values are counted, never reused, so a closed handle stays invalid
// in every copy.
constexpr std::uintptr_t kHandleBase = 0x51000;
constexpr std::uintptr_t kHandleStep = 8;
constexpr std::size_t kFirstCapacity = 16;
// The records of ended jobs the process keeps for itself: the newest of
// them, as many and as large as these allow (the newest is always kept).
constexpr std::size_t kEndedJobsKept = 64;
constexpr std::size_t kEndedBytesKept = 8u << 20;

struct HandleEntry {
  std::uintptr_t value;
  WCHAR* printerName;  // malloc'ed, as stored
  ACCESS_MASK granted;
  SharedJob* job;  // malloc'ed; null: no job open
};

// The record of a job that has ended, taken out of the spool directory.
struct EndedRecord {
  DWORD id;
  char* path;  // malloc'ed: where the record was, which names the spool directory it belongs to
  char* text;  // malloc'ed
  std::size_t size;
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
  EndedRecord* ended;    // malloc'ed, kEndedJobsKept of them, oldest first
  std::size_t endedCount;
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
  std::free(t->ended);
  std::free(t);
}

HandleTable& Table() {
  static HandleTable* const table = [] {
    void* shared =
        tarn_ProcessRecord(kTarnRecordSpoolerHandles, kTableMagic, sizeof(HandleTable), CreateTable, DestroyTable);
    // Without memory for a record, this copy keeps a table of its own.
    static HandleTable own{{kTableMagic, sizeof(HandleTable)}, PTHREAD_MUTEX_INITIALIZER, kHandleBase, 1, FALSE, {},
                           0, 0, nullptr, nullptr, 0};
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

namespace {

std::size_t EndedIndex(const HandleTable& t, const std::string& path) {
  for (std::size_t i = 0; i < t.endedCount; ++i)
    if (path == t.ended[i].path) return i;
  return t.endedCount;
}

char* CopyBytes(const std::string& s) {
  auto* copy = static_cast<char*>(std::malloc(s.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, s.data(), s.size());
  copy[s.size()] = 0;
  return copy;
}

void DropEnded(HandleTable& t, std::size_t i) {
  std::free(t.ended[i].path);
  std::free(t.ended[i].text);
  std::memmove(&t.ended[i], &t.ended[i + 1], (t.endedCount - i - 1) * sizeof(EndedRecord));
  --t.endedCount;
}

}  // namespace

bool SpoolTableLock::KeepEndedRecord(DWORD id, const std::string& path, const std::string& text) {
  HandleTable& t = Table();
  if (!t.ended) {
    t.ended = static_cast<EndedRecord*>(std::calloc(kEndedJobsKept, sizeof(EndedRecord)));
    if (!t.ended) return false;
  }
  char* pathCopy = CopyBytes(path);
  char* textCopy = CopyBytes(text);
  if (!pathCopy || !textCopy) {
    std::free(pathCopy);
    std::free(textCopy);
    return false;
  }
  ForgetEndedRecord(path);
  if (t.endedCount == kEndedJobsKept) DropEnded(t, 0);
  t.ended[t.endedCount++] = EndedRecord{id, pathCopy, textCopy, text.size()};
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < t.endedCount; ++i) bytes += t.ended[i].size;
  while (t.endedCount > 1 && bytes > kEndedBytesKept) {
    bytes -= t.ended[0].size;
    DropEnded(t, 0);
  }
  return true;
}

bool SpoolTableLock::EndedRecordText(const std::string& path, std::string* text) {
  HandleTable& t = Table();
  std::size_t i = EndedIndex(t, path);
  if (i == t.endedCount) return false;
  text->assign(t.ended[i].text, t.ended[i].size);
  return true;
}

bool SpoolTableLock::AppendEndedRecord(const std::string& path, const std::string& line) {
  HandleTable& t = Table();
  std::size_t i = EndedIndex(t, path);
  if (i == t.endedCount) return false;
  EndedRecord& e = t.ended[i];
  auto* grown = static_cast<char*>(std::realloc(e.text, e.size + line.size() + 1));
  if (!grown) return false;
  std::memcpy(grown + e.size, line.data(), line.size());
  e.text = grown;
  e.size += line.size();
  e.text[e.size] = 0;
  return true;
}

void SpoolTableLock::ForgetEndedRecord(const std::string& path) {
  HandleTable& t = Table();
  std::size_t i = EndedIndex(t, path);
  if (i != t.endedCount) DropEnded(t, i);
}

std::vector<DWORD> SpoolTableLock::EndedJobIds(const std::string& dir) {
  HandleTable& t = Table();
  std::vector<DWORD> ids;
  for (std::size_t i = 0; i < t.endedCount; ++i) {
    std::string_view path(t.ended[i].path);
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos && path.substr(0, slash) == dir) ids.push_back(t.ended[i].id);
  }
  return ids;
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
