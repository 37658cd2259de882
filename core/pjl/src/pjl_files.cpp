// Files that settings name (the fax job text, the document monitor's side
// file) are read and deleted by the driver. A setting is only text, so the
// driver touches such a file only when it is one of its own temporary files:
// directly inside the temporary folder and named exactly as the driver's
// temporary files are named (utl_MakeTempFileName with the driver's prefix:
// "QVP<1-4 hex digits>.tmp", the digits those of a 16-bit number without
// leading zeros), or such a name with the side file's extension.
#include <mutex>
#include <string>
#include <string_view>

#include "tarncore/messages.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/winstr.h"

namespace {
std::mutex g_dirLock;
std::u16string g_dir;  // empty: the temporary folder

constexpr char16_t kTempExtension[] = u".tmp";
constexpr std::size_t kMaxUniqueDigits = 4;  // a 16-bit number in hex

bool IsHex(char16_t c) {
  return (c >= u'0' && c <= u'9') || (tarn_AsciiToLowerW(c) >= u'a' && tarn_AsciiToLowerW(c) <= u'f');
}

// File names compare without regard to case, ASCII letters only: these
// checks decide which files the driver deletes, and a letter beyond ASCII
// the file system folds otherwise must not pass for another.
bool SameText(std::u16string_view a, std::u16string_view b) { return tarn_SameNoCase(a, b, TarnCaseRule::kAscii); }

// Takes `part` off the start or the end of `name` when it stands there.
bool TakePrefix(std::u16string_view& name, std::u16string_view part) {
  if (name.size() < part.size() || !SameText(name.substr(0, part.size()), part)) return false;
  name.remove_prefix(part.size());
  return true;
}
bool TakeSuffix(std::u16string_view& name, std::u16string_view part) {
  if (name.size() < part.size() || !SameText(name.substr(name.size() - part.size()), part)) return false;
  name.remove_suffix(part.size());
  return true;
}

bool IsDriverTempName(std::u16string_view name) {
  TakeSuffix(name, tarnpjl::kSideFileExtension);
  if (!TakeSuffix(name, kTempExtension)) return false;
  if (!TakePrefix(name, tarncore::kDriverTempPrefix) && !TakePrefix(name, tarncore::kDocumentTempPrefix)) return false;
  // what is left is the unique number
  if (name.empty() || name.size() > kMaxUniqueDigits || name[0] == u'0') return false;
  for (char16_t c : name)
    if (!IsHex(c)) return false;
  return true;
}

std::u16string Directory() {
  std::lock_guard<std::mutex> lock(g_dirLock);
  if (!g_dir.empty()) return g_dir;
  WCHAR dir[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  if (n == 0 || n > MAX_PATH) return {};
  return dir;
}
}  // namespace

namespace tarnpjl {

void SetDriverTempDirectory(const WCHAR* directory) {
  std::lock_guard<std::mutex> lock(g_dirLock);
  g_dir = directory ? directory : u"";
  if (!g_dir.empty() && g_dir.back() != u'\\') g_dir.push_back(u'\\');
}

bool IsDriverTempFile(const WCHAR* path) {
  if (path == nullptr || *path == 0) return false;
  const std::u16string p(path);
  std::u16string dir = Directory();
  if (dir.empty()) return false;
  if (dir.back() != u'\\') dir.push_back(u'\\');
  if (p.size() <= dir.size()) return false;
  for (std::size_t i = 0; i < dir.size(); ++i) {
    char16_t a = tarn_AsciiToLowerW(p[i]), b = tarn_AsciiToLowerW(dir[i]);
    if (a == u'/') a = u'\\';
    if (b == u'/') b = u'\\';
    if (a != b) return false;
  }
  const std::u16string name = p.substr(dir.size());
  if (name.find_first_of(u"\\/:") != std::u16string::npos) return false;
  return IsDriverTempName(name);
}

}  // namespace tarnpjl
