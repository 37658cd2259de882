// Shell folders on the mapped C: drive.
#include "tarnplat/shellfolder.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tarnplat/windows.h"
#include "tarnplat/winlocale.h"

namespace {

// Answers SHGetFolderPathW by turning a CSIDL into a C: path, either fixed or built from the user
// name, and then checking the Linux folder it maps to. SHGetFolderPathW filters with KnownFolder
// first, so an empty path from FolderPath after that means no usable user name. KnownFolder and
// FolderPath list the same CSIDL values and must change together. Folders are created only when
// the caller passes CSIDL_FLAG_CREATE.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p; true when the folder exists afterwards.
bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  if (IsDirectory(path)) return true;
  // Starting at 1 skips the leading slash: "/a/b" makes "/a" and then "/a/b", never an empty part.
  std::size_t pos = 1;
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(0, next);
    // EEXIST also comes back for a plain file of that name; the next mkdir or the final
    // IsDirectory then fails.
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    pos = next + 1;
  }
  return IsDirectory(path);
}

// A user name becomes one folder name: it must not be able to name another
// place ("..", separators, a drive) or be empty.
bool SafeFolderName(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  for (char16_t c : name) {
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
        c == u'>' || c == u'|')
      return false;
  }
  // Windows drops trailing dots and spaces, so "bob." would name the same folder as "bob".
  return name.back() != u'.' && name.back() != u' ';
}

// The Windows path of a folder; empty for an unknown folder or no user.
std::u16string FolderPath(int folder) {
  auto user_folder = [](const char16_t* rest) -> std::u16string {
    WCHAR name[UNLEN + 1];
    DWORD n = UNLEN + 1;
    if (!GetUserNameW(name, &n)) return {};
    std::u16string user(name);
    if (!SafeFolderName(user)) return {};
    return u"C:\\Users\\" + user + rest;
  };
  switch (folder) {
    case CSIDL_COMMON_DOCUMENTS: return u"C:\\Users\\Public\\Documents";
    case CSIDL_COMMON_APPDATA: return u"C:\\ProgramData";
    case CSIDL_WINDOWS: return u"C:\\Windows";
    case CSIDL_SYSTEM: return u"C:\\Windows\\System32";
    case CSIDL_PROGRAM_FILES: return u"C:\\Program Files";
    case CSIDL_DESKTOP: return user_folder(u"\\Desktop");
    case CSIDL_PERSONAL: return user_folder(u"\\Documents");
    case CSIDL_APPDATA: return user_folder(u"\\AppData\\Roaming");
    case CSIDL_LOCAL_APPDATA: return user_folder(u"\\AppData\\Local");
    default: return {};
  }
}

bool KnownFolder(int folder) {
  switch (folder) {
    case CSIDL_COMMON_DOCUMENTS:
    case CSIDL_COMMON_APPDATA:
    case CSIDL_WINDOWS:
    case CSIDL_SYSTEM:
    case CSIDL_PROGRAM_FILES:
    case CSIDL_DESKTOP:
    case CSIDL_PERSONAL:
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" HRESULT WINAPI SHGetFolderPathW(HWND, int csidl, HANDLE hToken, DWORD dwFlags, LPWSTR pszPath) {
  if (pszPath == nullptr) return E_INVALIDARG;
  // From here on, every failure leaves the caller an empty string.
  pszPath[0] = 0;
  const int folder = csidl & ~CSIDL_FLAG_MASK;
  if (!KnownFolder(folder) || hToken != nullptr ||
      (dwFlags != SHGFP_TYPE_CURRENT && dwFlags != SHGFP_TYPE_DEFAULT))
    return E_INVALIDARG;
  std::u16string path = FolderPath(folder);
  // The caller's buffer is taken to hold MAX_PATH units, so the path may fill MAX_PATH - 1 and
  // leave one for the terminator.
  if (path.empty() || path.size() >= MAX_PATH) return E_FAIL;
  // CSIDL_FLAG_DONT_VERIFY skips creation too: CSIDL_FLAG_CREATE is looked at only inside this
  // branch.
  if ((csidl & CSIDL_FLAG_DONT_VERIFY) == 0) {
    std::string linux_path;
    if (!tarn_MapPath(path, linux_path)) return E_FAIL;
    if (!IsDirectory(linux_path)) {
      if ((csidl & CSIDL_FLAG_CREATE) == 0) return E_FAIL;
      if (!MakeFolders(linux_path)) return E_FAIL;
    }
  }
  std::memcpy(pszPath, path.data(), path.size() * sizeof(WCHAR));
  pszPath[path.size()] = 0;
  return S_OK;
}
