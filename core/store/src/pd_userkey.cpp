// The printer identity, the per-user key it names and per-user values.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tarnmodelctx/ddd_context.h"
#include "tarnstore/md5.h"
#include "tarnstore/pd_user.h"
#include "tarnplat/winspool.h"

namespace tarnstore {

namespace {

// Replaces the system time for the whole process while set; null goes back to std::time.
PrnIdClock g_clock = nullptr;

std::int64_t Now() { return g_clock ? g_clock() : static_cast<std::int64_t>(std::time(nullptr)); }

// Selector of the per-user key base (model section 33).
constexpr int kUserKeyBaseSelector = 1;
constexpr DWORD kRegistryNameChars = 260;

// The printer's identity, made and stored first when `create` is set and
// there is none. After storing it is read back, so that when another
// process stored one first, that one is used.
bool GetPrnId(HANDLE printer, bool create, BYTE* id) {
  if (pd_ReadPrnId(printer, id)) return true;
  if (!create) return false;
  BYTE made[kPrnIdSize];
  // pd_StorePrnId also returns 1 when an identity is already there, so the chain still reaches the
  // read. What the read delivers is what counts, and made is dropped.
  return pd_CreatePrnId(printer, made) && pd_StorePrnId(printer, made) && pd_ReadPrnId(printer, id);
}

// kNoId is kept apart from kError so that readers can report a printer without an identity as
// absent data rather than as a failure.
enum class KeyPath { kOk, kNoId, kError };

// Builds the path in three steps: identity, base path from the model, then both joined with the
// subkey. With create set, a missing PRNID is stored on the printer as a side effect, and it stays
// there even when a later step fails. The context and output are checked first, so a bad argument
// stores nothing.
KeyPath UserKeyPath(HANDLE printer, DddContext* ctx, LPCWSTR subkey, bool create, WCHAR* out, DWORD capacity) {
  if (!ctx || !out) return KeyPath::kError;
  BYTE id[kPrnIdSize];
  if (!GetPrnId(printer, create, id)) return KeyPath::kNoId;
  WCHAR* base = nullptr;
  if (ddd_GetRegistryPath(&ctx->primary, kUserKeyBaseSelector, &base) != kDddOk || !base) return KeyPath::kError;
  const int ok = pd_FormatKeyPath(base, id, subkey, out, capacity);
  // The base path belongs to this function once fetched, so it is released before the result is
  // looked at, whichever way formatting went.
  ddd_FreeBuffer(base);
  return ok ? KeyPath::kOk : KeyPath::kError;
}

// Creating also makes missing parent keys, so "Stamps\Others" can be opened before "Stamps"
// exists.
bool OpenOrCreate(LPCWSTR path, HKEY* key) {
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, key) == ERROR_SUCCESS) return true;
  return RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key, nullptr) ==
         ERROR_SUCCESS;
}

}  // namespace

void SetPrnIdClock(PrnIdClock clock) { g_clock = clock; }

}  // namespace tarnstore

using namespace tarnstore;

int pd_CreatePrnId(HANDLE printer, BYTE* out) {
  if (!printer || !out) return 0;
  DWORD needed = 0;
  // This call is meant to fail: with no buffer it reports the needed size. Success, another error
  // or a size of 0 means there is nothing usable to allocate for.
  if (GetPrinterW(printer, 1, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
    return 0;
  // The size covers the structure and the strings its pointers refer to, so pName is valid only
  // until the block is freed.
  auto* info = static_cast<PRINTER_INFO_1W*>(std::calloc(1, needed));
  if (!info) return 0;
  int ok = 0;
  if (GetPrinterW(printer, 1, reinterpret_cast<LPBYTE>(info), needed, &needed) && info->pName) {
    const std::int64_t now = Now();
    BYTE time[8];
    // Writing the bytes out by shifts fixes their order whatever the host: a time of 258 (0x102)
    // gives 02 01 00 00 00 00 00 00.
    for (int i = 0; i < 8; ++i) time[i] = static_cast<BYTE>(static_cast<std::uint64_t>(now) >> (8 * i));
    Md5Context md5;
    md5_Init(&md5);
    md5_Update(&md5, time, sizeof time);
    // Hashes the low byte, then the high byte of each unit, so "A" adds 41 00. The terminating NUL
    // is left out.
    for (const WCHAR* c = info->pName; *c; ++c) {
      const BYTE unit[2] = {static_cast<BYTE>(*c), static_cast<BYTE>(*c >> 8)};
      md5_Update(&md5, unit, 2);
    }
    md5_Final(&md5, out);
    ok = 1;
  }
  std::free(info);
  return ok;
}

int pd_ReadPrnId(HANDLE printer, BYTE* out) {
  if (!printer || !out) return 0;
  // Read into a local first, so out keeps its content unless a full 16-byte value arrived.
  BYTE id[kPrnIdSize];
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(kPrnIdValueName), &type, id, sizeof id, &needed) !=
          ERROR_SUCCESS ||
      needed != kPrnIdSize)
    return 0;
  std::memcpy(out, id, kPrnIdSize);
  return 1;
}

int pd_StorePrnId(HANDLE printer, const BYTE* id) {
  if (!printer || !id) return 0;
  DWORD type = 0, needed = 0;
  // Asking with no room tests for existence without fetching: ERROR_MORE_DATA means a value with
  // content is there, and it must stay, because the per-user keys are named after it.
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(kPrnIdValueName), &type, nullptr, 0, &needed) == ERROR_MORE_DATA)
    return 1;
  return SetPrinterDataW(printer, const_cast<LPWSTR>(kPrnIdValueName), REG_BINARY, const_cast<LPBYTE>(id),
                         kPrnIdSize) == ERROR_SUCCESS
             ? 1
             : 0;
}

int pd_FormatKeyPath(LPCWSTR base, const BYTE* id, LPCWSTR subkey, WCHAR* out, DWORD capacity) {
  if (!base || !id || !out || capacity == 0) return 0;
  static const WCHAR kDigits[] = u"0123456789ABCDEF";
  WCHAR hex[kPrnIdHexChars + 1];
  // The high half of each byte comes first, so 0x3F becomes "3F". All 16 bytes give 32 digits,
  // including leading zeros.
  for (std::size_t i = 0; i < kPrnIdSize; ++i) {
    hex[2 * i] = kDigits[id[i] >> 4];
    hex[2 * i + 1] = kDigits[id[i] & 15];
  }
  hex[kPrnIdHexChars] = 0;
  const HRESULT hr = subkey ? StringCchPrintfW(out, capacity, u"%s%s\\%s", base, hex, subkey)
                            : StringCchPrintfW(out, capacity, u"%s%s", base, hex);
  // A path cut off at the capacity could name a different key, so the output is emptied rather
  // than left truncated.
  if (FAILED(hr)) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

// Counts as a writer: it may store a PRNID as well as create the key. A null subkey means the
// per-user key itself. On success the caller owns the handle.
int pd_OpenUserKey(HANDLE printer, DddContext* ctx, LPCWSTR subkey, HKEY* out) {
  if (!out) return 0;
  *out = nullptr;
  WCHAR path[kKeyPathCapacity];
  if (UserKeyPath(printer, ctx, subkey, true, path, kKeyPathCapacity) != KeyPath::kOk) return 0;
  return OpenOrCreate(path, out) ? 1 : 0;
}

int pd_DeleteUserSubkey(HANDLE printer, DddContext* ctx, LPCWSTR subkey) {
  if (!subkey) return 0;
  WCHAR path[kKeyPathCapacity];
  if (UserKeyPath(printer, ctx, subkey, true, path, kKeyPathCapacity) != KeyPath::kOk) return 0;
  // RegDeleteKeyW refuses a key that still has subkeys, so "Stamps\Others" has to be deleted
  // before "Stamps".
  return RegDeleteKeyW(HKEY_CURRENT_USER, path) == ERROR_SUCCESS ? 1 : 0;
}

int pd_WriteUserValue(HANDLE printer, DddContext* ctx, const void* data, DWORD size, DWORD type, LPCWSTR subkey,
                      LPCWSTR valueName) {
  // Null data is accepted with size 0, which writes an empty value.
  if (!data && size) return 0;
  HKEY key = nullptr;
  if (!pd_OpenUserKey(printer, ctx, subkey, &key)) return 0;
  const LSTATUS rc = RegSetValueExW(key, valueName, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 1 : 0;
}

namespace {

// Opens the user's existing key without making an identity: 0 opened,
// 1 absent, -1 error.
int OpenExisting(HANDLE printer, DddContext* ctx, LPCWSTR subkey, HKEY* key, REGSAM access = KEY_READ) {
  WCHAR path[kKeyPathCapacity];
  // Create is false here, so looking for a key leaves the printer's data untouched.
  switch (UserKeyPath(printer, ctx, subkey, false, path, kKeyPathCapacity)) {
    case KeyPath::kNoId: return 1;
    case KeyPath::kError: return -1;
    case KeyPath::kOk: break;
  }
  // Any failure to open the key is reported as absent, not as an error.
  return RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, access, key) == ERROR_SUCCESS ? 0 : 1;
}

}  // namespace

int pd_ReadUserValueAlloc(HANDLE printer, DddContext* ctx, void** newBuffer, DWORD* size, DWORD* type,
                          LPCWSTR subkey, LPCWSTR valueName) {
  if (!ctx || !newBuffer || !size) return -1;
  *newBuffer = nullptr;
  *size = 0;
  HKEY key = nullptr;
  if (const int rc = OpenExisting(printer, ctx, subkey, &key)) return rc;
  DWORD needed = 0, valueType = 0;
  // Stays 1, absent, when the first query below finds no value.
  int result = 1;
  if (RegQueryValueExW(key, valueName, nullptr, &valueType, nullptr, &needed) == ERROR_SUCCESS) {
    // An empty value still gets a one-byte buffer, so the caller receives a non-null pointer with
    // *size 0 and can tell it from an absent value.
    void* buffer = GlobalAlloc(GPTR, needed ? needed : 1);
    if (!buffer) {
      result = -1;
    } else if (RegQueryValueExW(key, valueName, nullptr, &valueType, static_cast<BYTE*>(buffer), &needed) !=
               ERROR_SUCCESS) {
      GlobalFree(buffer);
      result = -1;
    } else {
      *newBuffer = buffer;
      *size = needed;
      if (type) *type = valueType;
      result = 0;
    }
  }
  // The results from here up all meet at this point, so the key is closed once on each of them.
  RegCloseKey(key);
  return result;
}

int pd_ReadUserValue(HANDLE printer, DddContext* ctx, void* buffer, DWORD* size, DWORD* type, LPCWSTR subkey,
                     LPCWSTR valueName) {
  if (!ctx || !buffer || !size) return -1;
  HKEY key = nullptr;
  if (const int rc = OpenExisting(printer, ctx, subkey, &key)) return rc;
  // Worked on as a copy: the query overwrites it, and the caller's *size must change only when the
  // read succeeds.
  DWORD got = *size, valueType = 0;
  const LSTATUS rc = RegQueryValueExW(key, valueName, nullptr, &valueType, static_cast<BYTE*>(buffer), &got);
  RegCloseKey(key);
  if (rc == ERROR_FILE_NOT_FOUND) return 1;
  if (rc != ERROR_SUCCESS) return -1;  // also a value larger than the caller's buffer
  *size = got;
  if (type) *type = valueType;
  return 0;
}

int pd_DeleteUserSettingInfo(HANDLE printer, DddContext* ctx) {
  HKEY key = nullptr;
  // The default KEY_READ access does not allow deleting a value, so this caller asks for more.
  if (OpenExisting(printer, ctx, nullptr, &key, KEY_ALL_ACCESS) != 0) return 0;
  const LSTATUS rc = RegDeleteValueW(key, kUserSettingInfoValue);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 1 : 0;
}

int pd_HasUserSettingInfo(HANDLE printer, DddContext* ctx) {
  HKEY key = nullptr;
  if (OpenExisting(printer, ctx, nullptr, &key) != 0) return 0;
  DWORD size = 0;
  // Asks for the size alone, which is enough to prove the value exists; its length and version are
  // not examined.
  const LSTATUS rc = RegQueryValueExW(key, kUserSettingInfoValue, nullptr, nullptr, nullptr, &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 1 : 0;
}

// Only the path is built and the key is not created, but a missing PRNID is made and stored, so
// even this query can write to the printer.
int pd_GetStampKeyPath(HANDLE printer, DddContext* ctx, WCHAR* out, DWORD capacity, int which) {
  if (which != 0 && which != 1) return 0;
  return UserKeyPath(printer, ctx, which == 0 ? kStampsSubkey : kStampsOthersSubkey, true, out, capacity) ==
                 KeyPath::kOk
             ? 1
             : 0;
}

int pd_GetPaperMarginKeyPath(HANDLE printer, DddContext* ctx, WCHAR* out, DWORD capacity) {
  return UserKeyPath(printer, ctx, kPaperMarginSubkey, true, out, capacity) == KeyPath::kOk ? 1 : 0;
}

// Merges into the destination: values of the same name are replaced and others stay. Both handles
// remain the caller's to close.
int pd_CopyRegistryTree(HKEY destination, HKEY source) {
  if (!destination || !source) return 0;
  WCHAR name[kRegistryNameChars + 1];
  for (DWORD i = 0;; ++i) {
    // chars is reset on every pass because the call replaces the capacity with the length of the
    // name found. Without that, a short name would leave too little room for a longer one after
    // it.
    DWORD chars = kRegistryNameChars + 1, type = 0, size = 0;
    LSTATUS rc = RegEnumValueW(source, i, name, &chars, nullptr, &type, nullptr, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return 0;
    // The enumeration delivered only the size; the data is fetched by name below. An empty value
    // still needs a valid block, hence at least one byte.
    void* data = GlobalAlloc(GPTR, size ? size : 1);
    if (!data) return 0;
    rc = RegQueryValueExW(source, name, nullptr, &type, static_cast<BYTE*>(data), &size);
    if (rc != ERROR_SUCCESS) {
      GlobalFree(data);
      return 0;
    }
    RegSetValueExW(destination, name, 0, type, static_cast<const BYTE*>(data), size);  // a failing set is skipped
    GlobalFree(data);
  }
  for (DWORD i = 0;; ++i) {
    DWORD chars = kRegistryNameChars + 1;
    LSTATUS rc = RegEnumKeyExW(source, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) return 0;
    HKEY to = nullptr, from = nullptr;
    // Opens the subkey if it already exists, so copying onto a partly filled destination works.
    if (RegCreateKeyExW(destination, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &to, nullptr) != ERROR_SUCCESS)
      return 0;
    if (RegOpenKeyExW(source, name, 0, KEY_READ, &from) != ERROR_SUCCESS) {
      RegCloseKey(to);
      return 0;
    }
    // The two handles of this level stay open until the whole subtree below is done, then are
    // closed before the next subkey.
    pd_CopyRegistryTree(to, from);
    RegCloseKey(from);
    RegCloseKey(to);
  }
  return 1;
}
