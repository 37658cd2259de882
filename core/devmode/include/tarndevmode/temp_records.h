// Records of the user interface's temporary files. Each file a property
// sheet makes for its document is recorded in the current user's registry
// with the top-level window that owns it; whenever a sheet opens or a
// document starts, the records are checked: a file whose window is gone and
// that was last written a week ago or earlier is deleted with its record, a
// record whose file is gone is dropped.
//
// Two lists, each a key under HKEY_CURRENT_USER: the fax list (the model's
// section 30 registry path + "DirectFax\TempFile") and the general list
// (section 33, the per-user base path, + "TempFile"). A record is a
// REG_BINARY value "DFaxInfo_<n>" (n = 1, 2, ... in decimal) holding a
// UiTempFileRecord; other values of the keys are left alone.
//
// A record is only data in the user's hive: the cleaner opens or deletes
// nothing but the driver's own temporary files (tarnpjl::IsDriverTempFile).
// A record that names anything else, or that is not a whole record, is
// dropped and its file left alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

namespace tarndevmode {

inline constexpr const WCHAR* kTempRecordPrefix = u"DFaxInfo_";
inline constexpr std::size_t kTempRecordPrefixChars = 9;
inline constexpr const WCHAR* kFaxTempListSuffix = u"DirectFax\\TempFile";
inline constexpr const WCHAR* kGeneralTempListSuffix = u"TempFile";
// Model registry paths of the two lists (ddd_GetRegistryPath selectors).
inline constexpr int kFaxTempListSelector = 0;
inline constexpr int kGeneralTempListSelector = 1;
// List paths hold at most this many characters with the NUL; value names
// are enumerated up to kTempRecordNameChars characters.
inline constexpr DWORD kTempListPathChars = 264;
inline constexpr DWORD kTempRecordNameChars = 260;
// A file whose window is gone is deleted once it was last written this long ago.
inline constexpr DWORD kTempFileMaxAgeSeconds = 7 * 24 * 60 * 60;

// The stored record: 544 bytes, little-endian.
struct UiTempFileRecord {
  WCHAR path[264];          // 0: the file's full path, NUL-terminated
  std::uint64_t window;     // 528: the owning top-level window
  std::uint64_t instance;   // 536: that window's module instance (GWLP_HINSTANCE)
};
static_assert(sizeof(UiTempFileRecord) == 544 && offsetof(UiTempFileRecord, window) == 528 &&
                  offsetof(UiTempFileRecord, instance) == 536,
              "UiTempFileRecord layout");

}  // namespace tarndevmode

// Cleans the fax list, then the general list. A root given replaces the
// model's path of its list (the list's name is appended to it either way).
// Nothing happens without a context unless both roots are given, nor when a
// model path cannot be had.
void pd_CleanTempFiles(DddContext* context, LPCWSTR faxRoot, LPCWSTR generalRoot);
// Cleans one list (its key path under HKEY_CURRENT_USER).
void pd_CleanTempList(LPCWSTR listPath);
// Cleans both lists, then records the file for the top-level window above
// `window` (the window itself when it has none) in the general list. 1/0.
int pd_TrackTempFile(DddContext* context, HWND window, LPCWSTR fileName);
// Records the file with its window and instance in the list (key path under
// HKEY_CURRENT_USER), unless the same record is there; under the first free
// number. 1/0.
int pd_RecordTempFile(LPCWSTR listPath, LPCWSTR fileName, HWND window, HINSTANCE instance);
// True when the value name begins with "DFaxInfo_".
bool pd_IsTempFileRecordName(LPCWSTR valueName);
// The model registry path of the selector with the suffix (may be null)
// appended, into `out` (kTempListPathChars characters). 1/0.
int pd_BuildTempListPath(DddContext* context, int selector, LPCWSTR suffix, WCHAR* out);
