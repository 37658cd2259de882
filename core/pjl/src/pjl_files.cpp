// Files that settings name (the fax job text, the document monitor's side
// file) are read and deleted by the driver. A setting is only text, so the
// driver touches such a file only when it is one of its own temporary files:
// directly inside the temporary folder and named the way the driver names
// them ("<up to 3 letters><1-8 hex digits>.tmp", with ".qx" for a side file).
#include <mutex>
#include <string>

#include "tarnpjl/pjl.h"
#include "tarnplat/winstr.h"

namespace {
std::mutex g_dirLock;
std::u16string g_dir;  // empty: the temporary folder

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

bool IsAlnum(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsHex(char16_t c) { return (c >= u'0' && c <= u'9') || (Lower(c) >= u'a' && Lower(c) <= u'f'); }

bool EndsWith(const std::u16string& s, const std::u16string& tail) {
  if (s.size() < tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (Lower(s[s.size() - tail.size() + i]) != tail[i]) return false;
  return true;
}

bool IsDriverTempName(std::u16string name) {
  if (EndsWith(name, u".qx")) name.resize(name.size() - 3);
  if (!EndsWith(name, u".tmp")) return false;
  name.resize(name.size() - 4);
  if (name.empty() || name.size() > 11) return false;
  for (char16_t c : name)
    if (!IsAlnum(c)) return false;
  // the unique part: the trailing hex digits, 1 to 8 of them, after at most 3 prefix characters
  std::size_t hex = 0;
  while (hex < name.size() && IsHex(name[name.size() - 1 - hex])) ++hex;
  const std::size_t digits = hex < 8 ? hex : 8;
  return digits >= 1 && name.size() - digits <= 3;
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
    char16_t a = Lower(p[i]), b = Lower(dir[i]);
    if (a == u'/') a = u'\\';
    if (b == u'/') b = u'\\';
    if (a != b) return false;
  }
  const std::u16string name = p.substr(dir.size());
  if (name.find_first_of(u"\\/:") != std::u16string::npos) return false;
  return IsDriverTempName(name);
}

}  // namespace tarnpjl
