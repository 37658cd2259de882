// track-temp PRINTER PATH: records the file PATH (a Windows path, stored as
// given) in the general list of the user interface's temporary files, as a
// property sheet records a file it made. The probe has no window of its own,
// so it makes a fresh top-level window in its window table for the record
// and destroys it when it ends: afterwards the record's owner is gone, as it
// is for a sheet that was closed, and the cleaner judges the file by its age
// alone. The lists are cleaned first, as every recording does.
//
// clean-temp PRINTER: cleans both lists as a sheet does when it opens.
//
// Both then print the records left in each list.
#include <cstdio>
#include <cstring>
#include <string>

#include "probe.h"
#include "tarndevmode/temp_records.h"
#include "tarnplat/window.h"
#include "tarnplat/winreg.h"

namespace {

using tarndevmode::UiTempFileRecord;

// The records of one list (a key under HKEY_CURRENT_USER), one a line: the
// value's name and the path it names, or what else it holds.
void PrintList(const char* label, DddContext* context, int selector, const WCHAR* suffix) {
  WCHAR path[tarndevmode::kTempListPathChars];
  if (!pd_BuildTempListPath(context, selector, suffix, path)) {
    std::printf("%s list: none in the model\n", label);
    return;
  }
  std::printf("%s list HKEY_CURRENT_USER\\%s\n", label, probe::Utf8(path).c_str());
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  for (DWORD index = 0;; ++index) {
    WCHAR name[tarndevmode::kTempRecordNameChars + 1];
    DWORD chars = tarndevmode::kTempRecordNameChars + 1;
    LSTATUS rc = RegEnumValueW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;  // a name too long to be a record's
    if (rc != ERROR_SUCCESS) break;
    if (!pd_IsTempFileRecordName(name)) continue;
    UiTempFileRecord record{};
    DWORD type = 0, size = sizeof record;
    rc = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&record), &size);
    const std::size_t pathChars = sizeof record.path / sizeof(WCHAR);
    if (rc != ERROR_SUCCESS || type != REG_BINARY || size != sizeof record ||
        std::char_traits<char16_t>::find(record.path, pathChars, u'\0') == nullptr) {
      std::printf("  %s (not a record)\n", probe::Utf8(name).c_str());
      continue;
    }
    std::printf("  %s %s\n", probe::Utf8(name).c_str(), probe::Utf8(record.path).c_str());
  }
  RegCloseKey(key);
}

void PrintLists(DddContext* context) {
  PrintList("fax", context, tarndevmode::kFaxTempListSelector, tarndevmode::kFaxTempListSuffix);
  PrintList("general", context, tarndevmode::kGeneralTempListSelector, tarndevmode::kGeneralTempListSuffix);
}

// A top-level window of the probe for as long as the command runs.
class ProbeWindow {
 public:
  ProbeWindow() : window_(tarnplat::CreateTableWindow(nullptr, GetModuleHandleW(nullptr))) {}
  ~ProbeWindow() {
    if (window_) DestroyWindow(window_);
  }
  ProbeWindow(const ProbeWindow&) = delete;
  ProbeWindow& operator=(const ProbeWindow&) = delete;
  HWND get() const { return window_; }

 private:
  HWND window_;
};

}  // namespace

int probe::TrackTemp(int argc, char** argv) {
  if (argc != 2) return UsageError("track-temp takes PRINTER PATH");
  const std::u16string file = tarn_FromUtf8(argv[1]);
  if (file.empty() || file.size() >= sizeof(UiTempFileRecord::path) / sizeof(WCHAR))
    return Fail("a recorded path has 1 to 263 characters");
  Printer printer(argv[0]);
  if (!printer.error().empty()) return Fail(printer.error());
  ProbeWindow window;
  if (!window.get()) return Fail("cannot make a window for the record");
  if (!pd_TrackTempFile(printer.model(), window.get(), file.c_str()))
    return Fail("\"" + std::string(argv[1]) + "\" cannot be recorded");
  PrintLists(printer.model());
  return 0;
}

int probe::CleanTemp(int argc, char** argv) {
  if (argc != 1) return UsageError("clean-temp takes PRINTER");
  Printer printer(argv[0]);
  if (!printer.error().empty()) return Fail(printer.error());
  pd_CleanTempFiles(printer.model(), nullptr, nullptr);
  PrintLists(printer.model());
  return 0;
}
