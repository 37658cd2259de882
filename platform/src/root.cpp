// The data directory and the mapping between Windows-style and Linux paths.
//
// Drive Z: is the Linux root and drive C: is <root>/drive_c. Names keep their
// case: the Linux file system is case-sensitive and we do not fold names on
// disk, so callers must spell a file the way it was created.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "internal.h"

namespace {

// The data directory, kept until the process ends, past every static
// destructor: a thread that still runs while the process ends (a language
// monitor's polling thread) maps its paths under the root it meant, never
// under what a freed string held.
struct RootState {
  std::mutex mutex;
  std::string root;          // empty until first asked
  bool driveCMade = false;  // <root>/drive_c made for this root
};

RootState& Root() {
  static RootState* const state = tarn_Kept(new RootState);
  return *state;
}

std::string CurrentDir() {
  std::vector<char> buf(PATH_MAX);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// Resolves "." and ".." and repeated separators of an absolute Linux path;
// ".." at the top stays at the top.
std::string NormaliseAbsolute(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (auto p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

std::string DriveC() { return tarn_GetRoot() + "/drive_c"; }

// True if path is base or below it.
bool IsUnder(const std::string& path, const std::string& base) {
  if (path.compare(0, base.size(), base) != 0) return false;
  return path.size() == base.size() || path[base.size()] == '/' || base == "/";
}

}  // namespace

std::string tarn_GetRoot() {
  RootState& r = Root();
  std::lock_guard<std::mutex> lock(r.mutex);
  if (r.root.empty()) {
    std::string root;
    const char* env = std::getenv("TARN_ROOT");
    if (env && *env) {
      root = env;
    } else if ((env = std::getenv("XDG_DATA_HOME")) && *env) {
      root = std::string(env) + "/tarn";
    } else {
      const char* home = std::getenv("HOME");
      root = std::string(home && *home ? home : "/tmp") + "/.local/share/tarn";
    }
    if (root[0] != '/') root = CurrentDir() + "/" + root;
    r.root = NormaliseAbsolute(root);
  }
  return r.root;
}

bool tarn_MapPath(std::u16string_view windowsPath, std::string& linuxPath, DWORD* error) {
  auto fail = [&](DWORD e) {
    if (error) *error = e;
    return false;
  };
  if (windowsPath.empty()) return fail(ERROR_PATH_NOT_FOUND);
  if (windowsPath.find(u'\0') != std::u16string_view::npos) return fail(ERROR_INVALID_NAME);
  std::string s = tarn_ToUtf8(windowsPath);
  for (char& c : s)
    if (c == '\\') c = '/';
  // Win32 long-path prefixes carry an ordinary drive path behind them.
  if (s.rfind("//?/", 0) == 0 || s.rfind("//./", 0) == 0) {
    s.erase(0, 4);
    if (s.size() < 2 || s[1] != ':') return fail(ERROR_BAD_PATHNAME);
  }
  if (s.size() >= 2 && s[0] == '/' && s[1] == '/') return fail(ERROR_BAD_NETPATH);

  char drive = 0;
  std::string rest;
  if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) {
    drive = static_cast<char>(s[0] & ~0x20);
    rest = s.substr(2);  // "C:x" is taken from the drive's top
  } else if (s[0] == '/') {
    // Rooted without a drive: drive Z:, so a Linux absolute path given to a
    // Win32-shaped function names the same file.
    drive = 'Z';
    rest = s;
  } else {
    // Relative: stays relative to the current directory.
    std::string out;
    for (char c : s)
      if (!(c == '/' && !out.empty() && out.back() == '/')) out += c;
    linuxPath = out;
    if (error) *error = ERROR_SUCCESS;
    return true;
  }
  std::string norm = NormaliseAbsolute("/" + rest);
  if (drive == 'Z') {
    linuxPath = norm;
  } else if (drive == 'C') {
    linuxPath = DriveC() + (norm == "/" ? "" : norm);
  } else {
    return fail(ERROR_PATH_NOT_FOUND);
  }
  if (error) *error = ERROR_SUCCESS;
  return true;
}

std::u16string tarn_UnmapPath(std::string_view linuxPath) {
  std::string abs(linuxPath);
  if (abs.empty() || abs[0] != '/') abs = CurrentDir() + "/" + abs;
  abs = NormaliseAbsolute(abs);
  std::string base = DriveC();
  std::string out;
  if (IsUnder(abs, base)) {
    out = "C:\\" + (abs.size() > base.size() ? abs.substr(base.size() + 1) : std::string());
  } else {
    out = "Z:" + abs;
  }
  for (char& c : out)
    if (c == '/') c = '\\';
  return tarn_FromUtf8(out);
}

void tarn_ResetPlatform() {
  {
    RootState& r = Root();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.root.clear();
    r.driveCMade = false;
  }
#ifdef TARN_HAVE_REGISTRY
  tarn::detail::ResetRegistry();
#endif
  tarn::detail::ResetCodePage();
  tarn::detail::ResetTimeScale();
}

namespace tarn::detail {

bool MapForApi(LPCWSTR path, std::string& linuxPath) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  DWORD err = ERROR_SUCCESS;
  if (!tarn_MapPath(std::u16string_view(path, WLen(path)), linuxPath, &err)) {
    SetLastError(err);
    return false;
  }
  // Drive C: always exists, as a drive does: its folder is made on first use.
  std::string driveC = DriveC();
  if (IsUnder(linuxPath, driveC)) {
    RootState& r = Root();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.driveCMade) r.driveCMade = MakeDirs(driveC);
  }
  return true;
}

bool MakeDirs(const std::string& linuxPath) {
  struct stat st;
  if (stat(linuxPath.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  auto slash = linuxPath.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeDirs(linuxPath.substr(0, slash))) return false;
  if (mkdir(linuxPath.c_str(), 0700) == 0 || errno == EEXIST) return true;
  return false;
}

}  // namespace tarn::detail
