// Records of the user interface's temporary files and their cleaning.
#include "tarndevmode/temp_records.h"

#include <cstdint>
#include <cstring>

#include "tarncore/utils.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/window.h"
#include "tarnplat/winstr.h"

using namespace tarndevmode;

namespace {

constexpr DWORD kRecordSize = sizeof(UiTempFileRecord);
constexpr std::size_t kRecordPathChars = sizeof(UiTempFileRecord::path) / sizeof(WCHAR);

// Closes its registry key on leaving the scope, early returns included. Copying is barred because
// two owners would close one handle twice. out() does not close a key already held, so an object
// serves one open call.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (h_ != nullptr) RegCloseKey(h_);
  }
  HKEY* out() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// kMalformed and kFailed are kept apart because cleaning drops a malformed value but leaves one it
// could not read for a later run.
enum class Read { kRecord, kMalformed, kFailed };

// The record under `name`: whole (544 bytes of REG_BINARY whose path ends
// inside its field), malformed, or not readable now.
Read ReadRecord(HKEY key, LPCWSTR name, UiTempFileRecord* record) {
  DWORD type = 0, size = kRecordSize;
  std::memset(record, 0, sizeof *record);
  const LSTATUS rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(record), &size);
  if (rc == ERROR_MORE_DATA) return Read::kMalformed;  // longer than a record
  if (rc != ERROR_SUCCESS) return Read::kFailed;
  if (type != REG_BINARY || size != kRecordSize || utl_WideLengthBounded(record->path, kRecordPathChars) ==
                                                        kRecordPathChars)
    return Read::kMalformed;
  return Read::kRecord;
}

// The recorded window is still open and still the one of the recorded module.
bool WindowStillOwns(const UiTempFileRecord& record) {
  if (record.window > UINTPTR_MAX) return false;  // no window of this process
  const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(record.window));
  // Windows may give a closed window's handle value to a new window, so an existing window counts
  // only when its module handle matches the recorded one too.
  return IsWindow(window) &&
         static_cast<std::uint64_t>(static_cast<std::uintptr_t>(GetWindowLongPtrW(window, GWLP_HINSTANCE))) ==
             record.instance;
}

bool FileExists(LPCWSTR path) {
  const HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// What becomes of one record.
enum class Verdict { kKeep, kDropRecord, kDeleteFile };

// The first check that applies decides. Once the window is gone, a file not yet older than
// kTempFileMaxAgeSeconds still keeps its record, so that a later cleaning can judge it again.
Verdict Judge(const UiTempFileRecord& record) {
  // Only the driver's own temporary files are ever opened or deleted.
  if (!tarnpjl::IsDriverTempFile(record.path)) return Verdict::kDropRecord;
  if (!FileExists(record.path)) return Verdict::kDropRecord;
  if (WindowStillOwns(record)) return Verdict::kKeep;
  if (!utl_IsFileOlderThan(record.path, kTempFileMaxAgeSeconds)) return Verdict::kKeep;
  return Verdict::kDeleteFile;
}

// "<root or model path><suffix>".
bool ListPath(DddContext* context, LPCWSTR root, int selector, LPCWSTR suffix, WCHAR* out) {
  // A given root replaces the model's path; context and selector then go unused.
  if (root == nullptr) return pd_BuildTempListPath(context, selector, suffix, out) == 1;
  return SUCCEEDED(StringCchPrintfW(out, kTempListPathChars, u"%s%s", root, suffix));
}

}  // namespace

bool pd_IsTempFileRecordName(LPCWSTR valueName) {
  // The length check comes first so that memcmp cannot read past the end of a name shorter than
  // the prefix. Case matters in the comparison.
  return valueName != nullptr && utl_WideLengthBounded(valueName, kTempRecordPrefixChars) == kTempRecordPrefixChars &&
         std::memcmp(valueName, kTempRecordPrefix, kTempRecordPrefixChars * sizeof(WCHAR)) == 0;
}

int pd_BuildTempListPath(DddContext* context, int selector, LPCWSTR suffix, WCHAR* out) {
  if (out == nullptr) return 0;
  out[0] = 0;
  if (context == nullptr) return 0;
  WCHAR* base = nullptr;
  if (ddd_GetRegistryPath(&context->primary, selector, &base) != kDddOk || base == nullptr) return 0;
  const HRESULT hr = StringCchPrintfW(out, kTempListPathChars, u"%s%s", base, suffix ? suffix : u"");
  ddd_FreeBuffer(base);
  // On overflow the buffer holds a cut path, which would name a different key, so it is emptied
  // again.
  if (FAILED(hr)) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

void pd_CleanTempList(LPCWSTR listPath) {
  if (listPath == nullptr) return;
  Key key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, listPath, 0, KEY_ALL_ACCESS, key.out()) != ERROR_SUCCESS) return;
  // The index moves on past values that stay and returns to 0 after a removal, because a removal
  // shifts the values behind it. With A, B and C listed and B removed at index 1, C may take index
  // 1, and going on to 2 would miss it.
  for (DWORD index = 0;;) {
    WCHAR name[kTempRecordNameChars + 1];
    // Set anew on each pass, since RegEnumValueW overwrites it with the length of the name found.
    DWORD chars = kTempRecordNameChars + 1;
    const LSTATUS rc = RegEnumValueW(key.get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) {  // a name too long to be a record's
      ++index;
      continue;
    }
    if (rc != ERROR_SUCCESS) break;
    if (!pd_IsTempFileRecordName(name)) {
      ++index;
      continue;
    }
    UiTempFileRecord record;
    const Read read = ReadRecord(key.get(), name, &record);
    const Verdict verdict = read == Read::kRecord      ? Judge(record)
                            : read == Read::kMalformed ? Verdict::kDropRecord
                                                       : Verdict::kKeep;
    if (verdict == Verdict::kKeep) {
      ++index;
      continue;
    }
    // Another process cleaning the same list may have taken the value or
    // the file first; that failure is simply passed over.
    if (RegDeleteValueW(key.get(), name) == ERROR_SUCCESS) index = 0;  // the values moved
    else ++index;
    // The file is deleted even when its value could not be removed; a later cleaning then finds no
    // file and drops the record.
    if (verdict == Verdict::kDeleteFile) DeleteFileW(record.path);
  }
}

void pd_CleanTempFiles(DddContext* context, LPCWSTR faxRoot, LPCWSTR generalRoot) {
  // Each root left out is derived from the context, so without a context both must be given.
  if (context == nullptr && (faxRoot == nullptr || generalRoot == nullptr)) return;
  WCHAR faxList[kTempListPathChars], generalList[kTempListPathChars];
  // Both paths are built before either list is touched: if one fails, neither list is cleaned.
  if (!ListPath(context, faxRoot, kFaxTempListSelector, kFaxTempListSuffix, faxList) ||
      !ListPath(context, generalRoot, kGeneralTempListSelector, kGeneralTempListSuffix, generalList))
    return;
  pd_CleanTempList(faxList);
  pd_CleanTempList(generalList);
}

int pd_RecordTempFile(LPCWSTR listPath, LPCWSTR fileName, HWND window, HINSTANCE instance) {
  // The path must leave room for its terminator inside the field, or ReadRecord would take the
  // stored record for malformed.
  if (listPath == nullptr || fileName == nullptr || *fileName == 0 ||
      utl_WideLengthBounded(fileName, kRecordPathChars) == kRecordPathChars)
    return 0;
  UiTempFileRecord record{};
  std::memcpy(record.path, fileName, (utl_WideLength(fileName) + 1) * sizeof(WCHAR));
  record.window = reinterpret_cast<std::uintptr_t>(window);
  record.instance = reinterpret_cast<std::uintptr_t>(instance);
  Key key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, listPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.out(), nullptr) !=
      ERROR_SUCCESS)
    return 0;
  WCHAR name[kTempRecordNameChars + 1];
  // Looks for the same path, ignoring case, with the same window and module, so that repeated
  // calls add no second record. Nothing is removed here, so the index simply counts up.
  for (DWORD index = 0;; ++index) {
    DWORD chars = kTempRecordNameChars + 1;
    const LSTATUS rc = RegEnumValueW(key.get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) break;
    UiTempFileRecord stored;
    if (pd_IsTempFileRecordName(name) && ReadRecord(key.get(), name, &stored) == Read::kRecord &&
        lstrcmpiW(stored.path, record.path) == 0 && stored.window == record.window &&
        stored.instance == record.instance)
      return 1;  // recorded already
  }
  // Takes the lowest free number, filling gaps that cleaning left: with 1 and 3 in use, the record
  // goes under 2. The loop ends if n wraps round to 0.
  for (unsigned long n = 1; n != 0; ++n) {
    if (FAILED(StringCchPrintfW(name, kTempRecordNameChars + 1, u"%s%lu", kTempRecordPrefix, n))) return 0;
    DWORD size = 0;
    const LSTATUS rc = RegQueryValueExW(key.get(), name, nullptr, nullptr, nullptr, &size);
    if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) continue;  // taken
    return RegSetValueExW(key.get(), name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&record), kRecordSize) ==
                   ERROR_SUCCESS
               ? 1
               : 0;
  }
  return 0;
}

// Cleans both lists first, then records the file in the general list only. A null context cleans
// nothing and yields 0, as no list path can be built.
int pd_TrackTempFile(DddContext* context, HWND window, LPCWSTR fileName) {
  pd_CleanTempFiles(context, nullptr, nullptr);
  WCHAR list[kTempListPathChars];
  if (!pd_BuildTempListPath(context, kGeneralTempListSelector, kGeneralTempListSuffix, list)) return 0;
  HWND top = GetAncestor(window, GA_ROOT);
  if (top == nullptr) top = window;
  // Read from the same window that is recorded, because WindowStillOwns later compares that
  // window's module with this value.
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(top, GWLP_HINSTANCE));
  return pd_RecordTempFile(list, fileName, top, instance);
}
