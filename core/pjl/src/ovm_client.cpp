// The document-monitor client binding and the registration of a job.
#include "tarnpjl/ovm.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/utils.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/resource.h"
#include "tarnplat/winlocale.h"
#include "tarnplat/winnls.h"
#include "tarnplat/winreg.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winstr.h"
#include "pjl_internal.h"

namespace {

using tarnpjl::AnsiText;
using tarnpjl::Setting;
using tarnpjl::SettingText;

using InitializeFn = HANDLE (*)(DWORD);
using HandleFn = BOOL (*)(HANDLE);
using IdFn = BOOL (*)(HANDLE, char*);
using DataFn = BOOL (*)(HANDLE, const void*);

// An entry with required false may be missing from the library; its slot then stays null and
// callers test for that before using it.
struct EntryName {
  const char* name;
  bool required;
};
// The position here is the slot number in Client::entries, and the Entry constants index the same
// table. OvmInitializePellic stands fifth, so it is slot 4, which is kInitialize. Inserting or
// reordering a row means renumbering Entry and the array sizes of 17.
constexpr EntryName kEntries[17] = {
    {"OvmSetGroupStyle", true},        {"OvmCreateJobId", true},
    {"OvmSetJobId", true},             {"OvmUnInitializePellic", true},
    {"OvmInitializePellic", true},     {"OvmSetDestinationCount", true},
    {"OvmSetPortName", true},          {"OvmSetFriendlyName", true},
    {"OvmSetParamStyle", true},        {"OvmCreateClientId", true},
    {"OvmExecPellic", true},           {"OvmExecPellicPreferences", true},
    {"OvmSetJobDestinations", true},   {"OvmSetOvmData", true},
    {"OvmExecPellicWithStatus", false}, {"OvmExecPellicPreferencesWithStatus", false},
    {"OvmSetOvmDataEx", false},
};
enum Entry {
  kCreateJobId = 1, kUnInitialize = 3, kInitialize = 4, kCreateClientId = 9, kExec = 10, kSetData = 13,
  kSetDataEx = 16,
};

// One binding per process. Loading, counting and clearing happen under the
// lock, so two threads registering jobs never load twice or unload a
// library that the other still uses.
struct Client {
  // Recursive because ovm_Initialize calls ovm_BindClientDll while holding it, and that function
  // takes it again.
  std::recursive_mutex lock;
  HMODULE module = nullptr;
  // Counts the ovm_Initialize calls that have not yet been undone by a failed start or by
  // ovm_Release. The library is unloaded when it returns to 0.
  std::uint32_t loads = 0;
  FARPROC entries[17] = {};
};
Client& TheClient() {
  static Client c;
  return c;
}

// The lock covers the table lookup, not the later call. The returned pointer stays usable only
// while the caller holds an acquired handle, since that keeps loads above 0. An absent optional
// entry or an unloaded library gives null.
template <typename Fn>
Fn EntryOf(int index) {
  Client& c = TheClient();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  return reinterpret_cast<Fn>(c.entries[index]);
}

// The caller holds the lock. Clearing the table makes later lookups give null instead of an
// address inside a library that is gone.
void Unload(Client& c) {
  if (c.module) FreeLibrary(c.module);
  c.module = nullptr;
  std::memset(c.entries, 0, sizeof c.entries);
}

// The result is zero padded and terminated: 40 characters copied to a 32-byte field keep the first
// 31. The size must be at least 1.
void CopyText(char* field, std::size_t size, const std::string& text) {
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), text.size() < size ? text.size() : size - 1);
}

// Asks for the size first, then reads the value. Other registry types, empty text and text over
// the limit are refused, and out is changed only on success.
bool ReadRegistryText(HKEY key, const WCHAR* name, std::size_t maxBytes, std::u16string* out) {
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return false;
  // The limit is maxBytes UTF-16 characters plus a terminator: 258 bytes when maxBytes is 128.
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes == 0 || bytes > 2 * maxBytes + 2) return false;
  // The extra zero character ends the text even if the registry value was stored without a
  // terminator.
  std::u16string v(bytes / 2 + 1, u'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(v.data()), &bytes) != ERROR_SUCCESS)
    return false;
  v.resize(std::char_traits<char16_t>::length(v.c_str()));
  // The length is tested again after conversion, because one UTF-16 character can take more than
  // one ANSI byte.
  if (v.empty() || AnsiText(v.c_str(), maxBytes + 1).size() >= maxBytes) return false;
  *out = v;
  return true;
}

// Output tray text: the model's display text of setting 266's value, up to its first CR.
std::string OutputTrayText(const OvmEventContext* c) {
  if (c->model == nullptr) return {};
  const auto value = static_cast<std::uint16_t>(Setting(c, 266, 3));
  std::uint32_t holder = value;
  WCHAR* text = nullptr;
  if (ddd_GetValueName(&c->model->primary, &c->model->shared, 266, &holder, &text) != kDddOk || text == nullptr)
    return {};
  std::u16string s(text);
  ddd_FreeBuffer(text);
  const std::size_t cr = s.find(u'\r');
  if (cr != std::u16string::npos) s.resize(cr);
  return AnsiText(s.c_str(), 80);
}

// Builds the text from the model's name for id 435, the joining string from the resources and the
// setting's own text. It fails if the name or the joining string cannot be had.
bool MailboxText(const OvmEventContext* c, std::string* out) {
  if (c->model == nullptr || c->resources == nullptr) return false;
  BYTE listKind = 0;
  DWORD options = 0;
  const WCHAR* name = nullptr;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  if (!ddd_GetIdRecord(c->model, 435, &listKind, &options, &name, &record, &error) || name == nullptr) {
    // A failed lookup, or one without a name, may still have handed over a record, which has to be
    // freed here.
    if (record) ddd_FreeRecord(record);
    return false;
  }
  // The name is copied before its record is freed, so the text no longer depends on the record.
  std::u16string text = name;
  ddd_FreeRecord(record);
  WCHAR joiner[128] = {};
  if (LoadStringW(c->resources, 5144, joiner, 128) <= 0) return false;
  text += joiner;
  text += SettingText(c, 435);
  *out = AnsiText(text.c_str(), 80);
  return true;
}

// The side strings the fax dialog left beside its job file; read once and
// gone when closed. Only a driver temporary file is opened.
bool ReadSideFile(const OvmEventContext* c, OvmJobRequest* r) {
  const std::u16string base = SettingText(c, 1799);
  if (base.empty()) return false;
  std::u16string path = base + tarnpjl::kSideFileExtension;
  if (path.size() > 260 || !tarnpjl::IsDriverTempFile(path.c_str())) return false;
  // Share mode 0 keeps other openers out while it is read. Closing the handle deletes the file
  // even after a short read, so a second call for the same job finds nothing.
  HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  char bytes[64] = {};
  DWORD got = 0;
  const BOOL ok = ReadFile(f, bytes, 64, &got, nullptr);
  CloseHandle(f);
  if (!ok || got != 64) return false;
  // The file is two fields of 32 bytes, and strnlen stops at the field's end when a field has no
  // terminator.
  std::string s1(bytes, strnlen(bytes, 32)), s2(bytes + 32, strnlen(bytes + 32, 32));
  pjl_CleanAnsiValue(s1.data());
  pjl_CleanAnsiValue(s2.data());
  CopyText(r->side1, 32, s1);
  CopyText(r->side2, 32, s2);
  return true;
}

std::uint32_t UnixTime() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  // FILETIME counts 100-nanosecond ticks from 1601. Subtracting the ticks up to 1970 and dividing
  // by ten million leaves Unix seconds: 116444736010000000 gives 1.
  const ULONGLONG ticks = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<std::uint32_t>((ticks - 116444736000000000ULL) / 10000000ULL);
}

}  // namespace

namespace tarnpjl::testing {
std::uint32_t OvmLoadCount() {
  Client& c = TheClient();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  return c.loads;
}
}  // namespace tarnpjl::testing

// Returns 2 for the Windows 9x family, 3 for NT, 1 for another platform and 0 if the query fails.
// ovm_Initialize goes on only for 2 and 3.
int ovm_GetPlatform() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return 0;
  if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return 2;
  if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) return 3;
  return 1;
}

// Succeeds when both registry values are readable and the first names an existing path; what is
// returned is the OvmApi text. The path is emptied first, so a later failure leaves an empty
// string.
bool ovm_FindClientDll(WCHAR* path, std::size_t capacity) {
  if (path == nullptr || capacity == 0) return false;
  path[0] = 0;
  HKEY key = nullptr;
  // The flag selects the 32-bit registry view, so 32-bit and 64-bit processes read the same key.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kOvmClientKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
    return false;
  std::u16string home, api;
  const bool found = ReadRegistryText(key, u"", 260, &home) && ReadRegistryText(key, u"OvmApi", 128, &api);
  RegCloseKey(key);
  if (!found || GetFileAttributesW(home.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  if (api.size() + 1 > capacity) return false;
  std::memcpy(path, api.c_str(), (api.size() + 1) * sizeof(WCHAR));
  return true;
}

// Loads the library and fills the table but leaves the loads count to ovm_Initialize. Status ends
// as 1 when bound, kOvmMissingEntry when a required export is absent, and 0 when the library is
// not found or does not load.
HMODULE ovm_BindClientDll(int /*flag*/, int* status) {
  if (status) *status = 0;
  WCHAR path[261] = {};
  if (!ovm_FindClientDll(path, 261)) return nullptr;
  Client& c = TheClient();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  HMODULE m = LoadLibraryW(path);
  if (m == nullptr) return nullptr;
  // Addresses are collected locally and published once the required ones are all found, so the
  // shared table never holds half a binding.
  FARPROC found[17] = {};
  for (int i = 0; i < 17; ++i) {
    found[i] = GetProcAddress(m, kEntries[i].name);
    if (found[i] == nullptr && kEntries[i].required) {
      FreeLibrary(m);
      std::memset(c.entries, 0, sizeof c.entries);
      if (status) *status = kOvmMissingEntry;
      return nullptr;
    }
  }
  c.module = m;
  std::memcpy(c.entries, found, sizeof found);
  if (status) *status = 1;
  return m;
}

// Binds on the first load, counts the use, then starts the client. A non-null handle must be given
// back once through ovm_Release.
HANDLE ovm_Initialize(std::uint32_t arg, int* status) {
  if (status) *status = 0;
  const int platform = ovm_GetPlatform();
  if (platform != 2 && platform != 3) return nullptr;
  WCHAR path[261];
  if (!ovm_FindClientDll(path, 261)) return nullptr;
  Client& c = TheClient();
  InitializeFn init;
  {
    std::lock_guard<std::recursive_mutex> hold(c.lock);
    if (c.loads == 0 && ovm_BindClientDll(0, status) == nullptr) return nullptr;
    // Counted before the lock is dropped, so a release on another thread cannot unload the library
    // while init runs.
    ++c.loads;
    init = reinterpret_cast<InitializeFn>(c.entries[kInitialize]);
  }
  HANDLE h = init ? init(arg) : nullptr;
  // A failed start gives its count back, and unloads the library if nobody else uses it.
  if (h == nullptr) {
    std::lock_guard<std::recursive_mutex> hold(c.lock);
    if (c.loads > 0 && --c.loads == 0) Unload(c);
    return nullptr;
  }
  if (status) *status = 1;
  return h;
}

HANDLE ovm_Acquire(std::uint32_t arg) {
  int status = 0;
  return ovm_Initialize(arg, &status);
}

// The client's own shutdown must run before the unload, because its code lives in that library.
// The count drops whatever the shutdown returns, and that return value is passed on.
int ovm_Release(HANDLE handle) {
  Client& c = TheClient();
  std::lock_guard<std::recursive_mutex> hold(c.lock);
  auto uninit = reinterpret_cast<HandleFn>(c.entries[kUnInitialize]);
  const int result = uninit ? uninit(handle) : 0;
  if (c.loads > 0 && --c.loads == 0) Unload(c);
  return result;
}

// Tests for a working client by a full start and stop, so the result is nonzero only if both
// succeed.
int ovm_ProbePellic() {
  HANDLE h = ovm_Acquire(0);
  if (h == nullptr) return 0;
  return ovm_Release(h);
}

// Uses up the handle: it is released even if the exec call failed, and the caller must not release
// it again. A null handle is refused before anything is called.
int ovm_ExecPellicAndRelease(HANDLE handle) {
  if (handle == nullptr) return kOvmMissingArgument;
  auto exec = EntryOf<HandleFn>(kExec);
  const bool ran = exec != nullptr && exec(handle) != 0;
  const bool released = ovm_Release(handle) != 0;
  return ran && released ? kOvmOk : kOvmClientFailed;
}

// Hands the wrapper to the newer entry if the library exports it. Otherwise the same data is
// repacked into the older flat layout: one header followed directly by count records.
int ovm_SetJobData(HANDLE handle, OvmJobWrapper* wrapper) {
  if (wrapper == nullptr) return 0;
  if (auto ex = EntryOf<DataFn>(kSetDataEx)) return ex(handle, wrapper);
  auto old = EntryOf<DataFn>(kSetData);
  if (old == nullptr) return 0;
  const std::uint32_t n = wrapper->count;
  std::vector<std::uint8_t> block(kOvmOldHeaderSize + kOvmOldRecordSize * n, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(block.data() + at, &v, 4); };
  put32(0, n);
  put32(4, wrapper->three == 3 ? 2 : 0);
  put32(8, wrapper->eleven);
  std::memcpy(block.data() + 12, wrapper->portName, 260);
  std::memcpy(block.data() + 272, wrapper->printerName, 256);
  // The header carries the address of the first record as 8 bytes. It points into block, so it is
  // good only until this function returns.
  const std::uint64_t first = reinterpret_cast<std::uintptr_t>(block.data() + kOvmOldHeaderSize);
  std::memcpy(block.data() + 528, &first, 8);
  const auto* records = reinterpret_cast<const OvmJobData*>(static_cast<std::uintptr_t>(wrapper->records));
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint8_t* r = block.data() + kOvmOldHeaderSize + kOvmOldRecordSize * i;
    const OvmJobData& d = records[i];
    // The old record knows just fax or not: kind 6 becomes 1 and other kinds become 0. Delay,
    // finishing and job text are not carried over.
    const std::uint32_t size = kOvmOldRecordSize, fax = d.kind == 6 ? 1 : 0;
    std::memcpy(r, &size, 4);
    std::memcpy(r + 4, &fax, 4);
    std::memcpy(r + 8, &d.time, 4);
    // Each offset is the previous one plus its field size: 12 + 260 = 272, 272 + 64 = 336, 336 +
    // 260 = 596. The last field ends at 660, which the record size must cover.
    std::memcpy(r + 12, d.portName, 260);
    std::memcpy(r + 272, d.jobId, 64);
    std::memcpy(r + 336, d.documentName, 260);
    std::memcpy(r + 596, d.side1, 32);
    std::memcpy(r + 628, d.side2, 32);
  }
  return old(handle, block.data());
}

// Seconds from now to the next hour:minute. At 22:30:15 a target of 06:00 is tomorrow: 21600 +
// 86400 - 81015 = 26985.
std::uint32_t ovm_DelaySeconds(const SYSTEMTIME& now, unsigned hour, unsigned minute) {
  const long target = static_cast<long>(hour) * 3600 + static_cast<long>(minute) * 60;
  const long current = static_cast<long>(now.wHour) * 3600 + now.wMinute * 60 + now.wSecond;
  // Compares whole minutes, so a target in the current minute gives 0 rather than almost a day:
  // 22:30 asked at 22:30:15 starts at once.
  if (hour * 100 + minute < static_cast<unsigned>(now.wHour) * 100 + now.wMinute)
    return static_cast<std::uint32_t>(target + 86400 - current);
  return target > current ? static_cast<std::uint32_t>(target - current) : 0;
}

// On kOvmOk the caller owns *handle and must release it; on failure it is null and anything
// acquired here is already released. jobId needs room for 64 bytes and may have been written even
// if the call then fails.
int ovm_CreateJobAndSetData(HANDLE* handle, char* jobId, const OvmJobRequest* r) {
  if (handle == nullptr || jobId == nullptr || r == nullptr) return kOvmMissingArgument;
  *handle = nullptr;
  if (r->mode > 1) return kOvmBadMode;
  // A length equal to the field size means no terminator. Checking now lets the later copies take
  // whole fixed fields, and nothing has been acquired yet that would need release.
  if (strnlen(r->portName, 260) >= 260 || strnlen(r->documentName, 260) >= 260 || strnlen(r->jobText, 80) >= 80 ||
      strnlen(r->printerName, 256) >= 256 || strnlen(r->owner, 64) >= 64 || strnlen(r->side1, 32) >= 32 ||
      strnlen(r->side2, 32) >= 32)
    return kOvmTooLong;
  HANDLE h = ovm_Acquire(0);
  if (h == nullptr) return kOvmClientFailed;
  char client[260] = {}, job[260] = {};
  auto createClient = EntryOf<IdFn>(kCreateClientId);
  auto createJob = EntryOf<IdFn>(kCreateJobId);
  if (createClient == nullptr || !createClient(h, client) || strnlen(client, sizeof client) >= 64 ||
      createJob == nullptr || !createJob(h, job) || strnlen(job, sizeof job) >= 64) {
    ovm_Release(h);
    return kOvmClientFailed;
  }
  const std::string id = std::string(client) + "." + job;
  // The joined id may have 47 characters at most: 20 + 1 + 26 passes, one more is refused.
  if (id.size() >= 48) {
    ovm_Release(h);
    return kOvmTooLong;
  }
  std::memset(jobId, 0, 64);
  std::memcpy(jobId, id.c_str(), id.size());

  OvmJobData data{};
  {
    tarncore::SlotLock lock(tarnpjl::ClockSlot());
    data.size = sizeof(OvmJobData);
    data.kind = r->kind;
    data.time = UnixTime();
    if (r->kind == 5) {
      SYSTEMTIME now{};
      tarnpjl::ReadLocalTime(&now);
      data.delay = ovm_DelaySeconds(now, r->hour, r->minute);
    }
  }
  std::memcpy(data.portName, r->portName, 260);
  std::memcpy(data.jobId, jobId, 64);
  std::memcpy(data.documentName, r->documentName, 260);
  if (r->mode == 1) {
    std::memcpy(data.side1, r->side1, 32);
    std::memcpy(data.side2, r->side2, 32);
  } else {
    data.finishing = r->finishing;
    std::memcpy(data.jobText, r->jobText, 80);
  }
  OvmJobWrapper wrapper{};
  wrapper.size = sizeof(OvmJobWrapper);
  wrapper.count = 1;
  wrapper.three = 3;
  wrapper.eleven = 11;
  std::memcpy(wrapper.portName, r->portName, 260);
  std::memcpy(wrapper.printerName, r->printerName, 256);
  std::memcpy(wrapper.owner, r->owner, 64);
  // The record is a local variable, so this address is valid only during the ovm_SetJobData call.
  wrapper.records = reinterpret_cast<std::uintptr_t>(&data);
  if (!ovm_SetJobData(h, &wrapper)) {
    ovm_Release(h);
    return kOvmClientFailed;
  }
  *handle = h;
  return kOvmOk;
}

// Gathers the request from the event and its settings, then creates the job. The caller owns the
// returned handle; null means that nothing was registered.
HANDLE ovm_RegisterJob(const OvmEventContext* c, char* jobId) {
  if (c == nullptr || jobId == nullptr) return nullptr;
  OvmJobRequest r;
  std::u16string printerName = c->printerName ? c->printerName : u"";
  std::u16string portName = c->portName ? c->portName : u"";
  // The spooler is asked only when a name is missing, and it fills only the missing one.
  if ((printerName.empty() || portName.empty()) && c->printer != nullptr) {
    DWORD needed = 0;
    // The first call passes no buffer and serves to learn the size needed.
    GetPrinterW(c->printer, 2, nullptr, 0, &needed);
    if (needed > 0) {
      // 64-bit elements align the structure's pointers. The size is rounded up: 1001 bytes need
      // 126 elements.
      std::vector<std::uint64_t> buffer((needed + 7) / 8);
      if (GetPrinterW(c->printer, 2, reinterpret_cast<BYTE*>(buffer.data()), needed, &needed)) {
        const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
        if (printerName.empty() && info->pPrinterName) printerName = info->pPrinterName;
        if (portName.empty() && info->pPortName) portName = info->pPortName;
      }
    }
  }
  CopyText(r.printerName, 256, AnsiText(printerName.c_str(), 256));
  CopyText(r.portName, 260, AnsiText(portName.c_str(), 260));

  // Modes 1 and 4 take the owner from setting 5121, modes 5 and 6 from 5150, even if that text is
  // empty. Other modes use the event's owner, then the logon name.
  const auto ownerMode = Setting(c, 5127, 3);
  std::u16string owner;
  if (ownerMode == 1 || ownerMode == 4) {
    owner = SettingText(c, 5121);
  } else if (ownerMode == 5 || ownerMode == 6) {
    owner = SettingText(c, 5150);
  } else if (c->owner != nullptr) {
    owner = c->owner;
  } else {
    WCHAR logon[257] = {};
    DWORD cap = 257;
    const WCHAR* name = utl_GetUserName(logon, &cap);
    owner = name ? name : logon;
  }
  CopyText(r.owner, 64, AnsiText(owner.c_str(), 64));
  CopyText(r.documentName, 260, AnsiText(c->documentName, 260));

  const auto jobType = Setting(c, 334, 3);
  if (jobType == 5) {
    r.mode = 1;
    r.kind = Setting(c, 1800, 3) == 1 ? 6 : 1;
    // A job of type 5 cannot be registered without its side strings, so a missing or short file
    // ends the registration.
    if (!ReadSideFile(c, &r)) return nullptr;
  } else if (Setting(c, 336, 3) == 1) {
    r.kind = 8;
    CopyText(r.jobText, 80, AnsiText(SettingText(c, 338).c_str(), 80));
  } else if (jobType == 3) {
    r.kind = 9;
    std::string text;
    if (!MailboxText(c, &text)) return nullptr;
    CopyText(r.jobText, 80, text);
  } else {
    // Job types 1, 2 and 4 become kinds 3, 4 and 5, and the rest 0. Kind 5 is the delayed job, the
    // one kind that needs an hour and minute.
    r.kind = jobType == 1 ? 3 : jobType == 2 ? 4 : jobType == 4 ? 5 : 0;
    CopyText(r.jobText, 80, OutputTrayText(c));
    if (r.kind == 5) {
      r.hour = static_cast<std::uint8_t>(Setting(c, 451, 8));
      r.minute = static_cast<std::uint8_t>(Setting(c, 452, 8));
    }
  }
  if (r.mode == 0 && r.kind != 8) r.finishing = Setting(c, 320, 3) != 0 ? 1 : 0;
  HANDLE h = nullptr;
  if (ovm_CreateJobAndSetData(&h, jobId, &r) != kOvmOk) return nullptr;
  return h;
}
