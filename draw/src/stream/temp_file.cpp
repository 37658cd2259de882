#include "tarndraw/temp_file.h"

#include <cstring>
#include <limits>

#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarndraw/draw_strings.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/resource.h"
#include "tarnplat/winstr.h"

namespace {

// The registry root of the records; process-wide, guarded by its lock slot.
WCHAR g_root[tarndraw::kTempFileRootChars + 1] = {};
bool g_rootSet = false;

std::u16string CopyRoot() {
  tarncore::SlotLock lock(tarncore::kDrawSlotTempFiles);
  return g_rootSet ? std::u16string(g_root) : std::u16string(tarndraw::kTempFileDefaultRoot);
}

// "<root>\TempFile", one backslash between them whether or not the root ends with one.
std::u16string RecordsKey() {
  std::u16string key = CopyRoot();
  if (!key.empty() && key.back() != u'\\') key.push_back(u'\\');
  return key + tarndraw::kTempFileRecordsKey;
}

// A record's key name is the path with '\' written as '/', and back.
std::u16string Swapped(std::u16string text, char16_t from, char16_t to) {
  for (char16_t& c : text)
    if (c == from) c = to;
  return text;
}

constexpr WCHAR kFallbackTitle[] = u"Error";
constexpr WCHAR kFallbackText[] =
    u"Unable to write to print file. \nCheck that you have sufficient disk space on %c drive. \n\n"
    u"Click \"OK\" to try again or \n\"Cancel\" to stop printing.";

bool HasFile(const TempFile* file) { return file != nullptr && file->handle != INVALID_HANDLE_VALUE; }
bool Usable(const TempFile* file) { return HasFile(file) && file->usable == 1; }

bool SetPointer(TempFile* file, std::uint32_t offset) {
  if (file->pointer == offset) return true;
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  const bool ok = SetFilePointerEx(file->handle, to, nullptr, FILE_BEGIN) != FALSE;
  file->pointer = ok ? offset : -1;
  return ok;
}

// The file pointer moved by `n` bytes of a read or write that worked.
void PointerMoved(TempFile* file, DWORD n) {
  if (file->pointer >= 0) file->pointer += n;
}

// Asks whether a failed write should be tried again; true for OK. The
// error the write left stays the thread's last error whatever the box did,
// so that the job's failure names it.
bool AskRetryWrite(const TempFile* file) {
  const DWORD error = GetLastError();
  WCHAR title[tarndraw::kMaxErrorTitle + 1] = {};
  if (file->messageModule == nullptr ||
      LoadStringW(file->messageModule, tarndraw::kIdsErrorTitle, title, tarndraw::kMaxErrorTitle + 1) <= 0)
    lstrcpynW(title, kFallbackTitle, tarndraw::kMaxErrorTitle + 1);
  WCHAR format[tarndraw::kMaxErrorText + 1] = {};
  if (file->messageModule == nullptr ||
      LoadStringW(file->messageModule, tarndraw::kIdsTempFileNotWritten, format, tarndraw::kMaxErrorText + 1) <= 0)
    lstrcpynW(format, kFallbackText, tarndraw::kMaxErrorText + 1);
  // The drive is the path's letter when it has one.
  WCHAR drive = u' ';
  if (file->path[0] != 0 && file->path[1] == u':') drive = tarn_ToUpperW(file->path[0]);
  WCHAR text[2 * tarndraw::kMaxErrorText] = {};
  wsprintfW(text, format, drive);
  const bool retry =
      utl_MessageBox(GetActiveWindow(), text, title, MB_OKCANCEL | MB_ICONINFORMATION | MB_SETFOREGROUND) == IDOK;
  SetLastError(error);
  return retry;
}

}  // namespace

// A person is asked again however often the write failed; where nobody can
// answer, the answers come from a script that could say OK for ever.
bool tarndraw::MayAskToRetryWrite(int retries) {
  return tarnplat::HasInteractiveUser() || retries < kMaxWriteRetries;
}

int spl_TempFileSetRegistryRoot(const WCHAR* root) {
  if (root == nullptr) return -1;
  tarncore::SlotLock lock(tarncore::kDrawSlotTempFiles);
  lstrcpynW(g_root, root, tarndraw::kTempFileRootChars + 1);
  g_rootSet = true;
  return 0;
}

std::u16string spl_TempFileRecordKey(const WCHAR* path) {
  return RecordsKey() + u'\\' + Swapped(path ? path : u"", u'\\', u'/');
}

int spl_TempFileAddRecord(const WCHAR* path) {
  if (path == nullptr || *path == 0) return -1;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, spl_TempFileRecordKey(path).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return -1;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  WCHAR stamp[64] = {};
  wsprintfW(stamp, u"[%04d,%02d/%02d,%02d:%02d:%02d]", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
            now.wSecond);
  const LSTATUS rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(stamp),
                                    static_cast<DWORD>((lstrlenW(stamp) + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 0 : -1;
}

int spl_TempFileRemoveRecord(const WCHAR* path) {
  if (path == nullptr || *path == 0) return -1;
  const LSTATUS rc = RegDeleteKeyW(HKEY_LOCAL_MACHINE, spl_TempFileRecordKey(path).c_str());
  return (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) ? 0 : -1;
}

int spl_TempFileSweep() {
  HKEY records = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, RecordsKey().c_str(), 0, KEY_READ, &records) != ERROR_SUCCESS) return -1;
  int result = 0;
  DWORD index = 0;
  for (;;) {
    WCHAR name[tarndraw::kTempFilePathChars + 1] = {};
    DWORD chars = tarndraw::kTempFilePathChars + 1;
    const LSTATUS rc = RegEnumKeyExW(records, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS) {
      result = -1;
      break;
    }
    const std::u16string path = Swapped(name, u'/', u'\\');
    bool gone = true;  // the record goes
    // A record is only text: the sweep deletes nothing but the driver's own
    // temporary files, and drops records that name anything else.
    if (tarnpjl::IsDriverTempFile(path.c_str())) {
      const HANDLE probe = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
      // Gone, or held by a live job, which holds its file until the file is
      // deleted: that job deletes it.
      if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        // Deleted only through a handle no one else shares: a file still in
        // use refuses it, and nothing can open the file in between.
        const HANDLE owned = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (owned != INVALID_HANDLE_VALUE) CloseHandle(owned);
        else gone = GetLastError() == ERROR_FILE_NOT_FOUND;
      }
    }
    if (!gone) {
      ++index;
      continue;
    }
    if (spl_TempFileRemoveRecord(path.c_str()) != 0) {
      result = -1;
      break;
    }
    index = 0;  // the list changed under the enumeration
  }
  RegCloseKey(records);
  return result;
}

int spl_TempFileInit(TempFile* file, int sweep, HMODULE messageModule) {
  if (file == nullptr) return -1;
  if (sweep) spl_TempFileSweep();
  file->messageModule = messageModule;
  file->handle = INVALID_HANDLE_VALUE;
  file->path[0] = 0;
  file->size = 0;
  file->position = 0;
  file->usable = 0;
  file->pointer = -1;
  return 0;
}

int spl_TempFileCreate(TempFile* file) {
  if (file == nullptr) return -1;
  if (HasFile(file) || file->path[0] != 0) spl_TempFileDelete(file);
  WCHAR name[MAX_PATH + 1] = {};
  if (!utl_MakeTempFileName(name, tarncore::kDriverTempPrefix) || name[0] == 0) {
    file->path[0] = 0;
    return -1;
  }
  lstrcpynW(file->path, name, tarndraw::kTempFilePathChars);
  // The job holds its file from here until it is deleted (the handle is
  // closed only after the delete, which it shares): a sweep by another job
  // cannot open it, so it never deletes a file in use.
  file->handle = CreateFileW(file->path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file->handle == INVALID_HANDLE_VALUE) {
    // The name was made by creating an empty file; do not leave it behind.
    DeleteFileW(file->path);
    file->path[0] = 0;
    return -1;
  }
  spl_TempFileAddRecord(file->path);
  file->size = 0;
  file->position = 0;
  file->usable = 1;
  file->pointer = 0;
  return 0;
}

int spl_TempFileDelete(TempFile* file) {
  if (file == nullptr) return -1;
  int rc = 0;
  if (file->path[0] != 0) {
    // Deleted while this job still holds it; a file already gone is deleted.
    // A file that stays keeps its record, so that a later sweep tries again.
    const bool deleted = DeleteFileW(file->path) != FALSE || GetLastError() == ERROR_FILE_NOT_FOUND ||
                         GetLastError() == ERROR_PATH_NOT_FOUND;
    if (!deleted) rc = -1;
    else if (spl_TempFileRemoveRecord(file->path) != 0) rc = -1;
  }
  if (HasFile(file) && !CloseHandle(file->handle)) rc = -1;
  file->handle = INVALID_HANDLE_VALUE;
  spl_TempFileInit(file, 0, file->messageModule);
  return rc;
}

int spl_TempFileIsOpen(const TempFile* file) { return Usable(file) ? 1 : -1; }

std::int32_t spl_TempFileWrite(TempFile* file, const void* bytes, std::uint32_t length) {
  if (!Usable(file) || (bytes == nullptr && length != 0)) return -1;
  if (length > std::uint32_t(std::numeric_limits<std::int32_t>::max()) ||
      std::uint64_t(file->position) + length > std::numeric_limits<std::uint32_t>::max())
    return -1;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  std::uint32_t done = 0;
  int retries = 0;
  while (done < length) {
    DWORD wrote = 0;
    SetLastError(ERROR_SUCCESS);
    if (WriteFile(file->handle, p + done, length - done, &wrote, nullptr) && wrote > 0) {
      done += wrote;
      file->position += wrote;
      PointerMoved(file, wrote);
      if (file->position > file->size) file->size = file->position;
      continue;
    }
    // What a failed write left written is not known.
    file->pointer = -1;
    // A write that took nothing without an error is a full disk all the same.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_DISK_FULL);
    // Only what is not yet written is written again, from where it belongs.
    if (!tarndraw::MayAskToRetryWrite(retries++) || !AskRetryWrite(file)) {
      file->usable = 0;
      return -1;
    }
    if (!SetPointer(file, file->position)) return -1;
  }
  return static_cast<std::int32_t>(length);
}

std::int32_t spl_TempFileRead(TempFile* file, void* buffer, std::uint32_t length) {
  if (!Usable(file) || (buffer == nullptr && length != 0)) return -1;
  if (length > std::uint32_t(std::numeric_limits<std::int32_t>::max()) ||
      std::uint64_t(file->position) + length > file->size)
    return -1;
  auto* p = static_cast<std::uint8_t*>(buffer);
  std::uint32_t done = 0;
  while (done < length) {
    DWORD got = 0;
    if (!ReadFile(file->handle, p + done, length - done, &got, nullptr) || got == 0) {
      file->pointer = -1;
      return -1;
    }
    done += got;
    file->position += got;
    PointerMoved(file, got);
  }
  return static_cast<std::int32_t>(length);
}

std::int64_t spl_TempFileSeek(TempFile* file, std::uint32_t offset) {
  if (!Usable(file) || offset > file->size || !SetPointer(file, offset)) return -1;
  file->position = offset;
  return offset;
}

std::int64_t spl_TempFileSeekEnd(TempFile* file) { return file ? spl_TempFileSeek(file, file->size) : -1; }

std::uint32_t spl_TempFileSize(const TempFile* file) { return file ? file->size : 0; }
