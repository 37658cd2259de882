#include "tarntool/used_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "tarnplat/registry_file.h"
#include "tarnplat/spool_folder.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/winspool.h"
#include "tarntool/whole_file.h"

namespace tarntool {

namespace {

namespace fs = std::filesystem;

// Where a file named `path` lies, its folders' links followed: the file
// itself when it is there, else its folder (as far as it is there) and name.
fs::path Resolved(const std::string& path) {
  std::error_code ec;
  fs::path at = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? fs::path() : at;
}

std::string MappedFolder(const char16_t* windowsPath) {
  std::string folder;
  return tarn_MapPath(windowsPath, folder) ? folder : std::string();
}

}  // namespace

std::vector<UsedFile> PlatformFiles() {
  std::vector<UsedFile> used;
  const std::string root = tarn_GetRoot();
  const std::string store = root + "/" + kTarnRegistryFileName;
  used.push_back({store, "the settings store"});
  for (const char* end : kTarnRegistryCompanionEnds) used.push_back({store + end, "the settings store"});
  used.push_back({MappedFolder(kTarnSpoolDirectory), "in the spool folder", true});
  WCHAR drivers[MAX_PATH] = {};
  DWORD needed = 0;
  if (GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(drivers), sizeof drivers, &needed))
    used.push_back({MappedFolder(drivers), "in the driver folder (the installed models and modules)", true});
  return used;
}

UsedFile ThisProgram() {
  std::error_code ec;
  return {fs::read_symlink("/proc/self/exe", ec).string(), "this program"};
}

bool Overwrites(const std::string& output, const UsedFile& used) {
  if (output.empty() || used.path.empty()) return false;
  if (!used.folder) return SameFile(output, used.path);
  struct stat out {}, folder {};
  if (::stat(used.path.c_str(), &folder) != 0) return false;
  // A device or pipe is no file to lose, wherever it lies.
  if (::stat(output.c_str(), &out) == 0 && !S_ISREG(out.st_mode)) return false;
  const fs::path at = Resolved(output);
  for (fs::path up = at.parent_path(); !up.empty(); up = up.parent_path()) {
    struct stat st {};
    if (::stat(up.c_str(), &st) == 0 && st.st_dev == folder.st_dev && st.st_ino == folder.st_ino) return true;
    if (up == up.root_path()) break;
  }
  return false;
}

std::string OutputClash(const std::vector<UsedFile>& outputs, const std::vector<UsedFile>& used) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const UsedFile& o = outputs[i];
    if (o.path.empty()) continue;
    for (const UsedFile& u : used)
      if (Overwrites(o.path, u)) return o.what + " " + o.path + " is " + u.what;
    for (std::size_t j = 0; j < i; ++j)
      if (Overwrites(o.path, outputs[j])) return o.what + " " + o.path + " is " + outputs[j].what;
  }
  return {};
}

}  // namespace tarntool
