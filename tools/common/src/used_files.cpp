#include "tarntool/used_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "tarncore/trace.h"
#include "tarnplat/registry_file.h"
#include "tarnplat/spool_folder.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/winspool.h"
#include "tarntool/whole_file.h"

namespace tarntool {

namespace {

namespace fs = std::filesystem;

// The data folder's folder of records of the files runs keep outside it
// (RecordKeptFiles), one record a run's first kept file.
constexpr char kKeptFilesFolder[] = "kept-files";
// A record's lines: a kind, what the entry is, its path, between tabs.
constexpr char kKeptFileLine = 'F';
constexpr char kKeptFolderLine = 'D';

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

// `folder` as a folder that is used ("in" it: `what`), and every file in
// it, at any depth, by itself ("a file in" it), for a hard link to it
// elsewhere is the file: none is followed through a symbolic link, which
// is no file of the folder.
void AddFolder(const std::string& folder, const std::string& what, std::vector<UsedFile>* used) {
  if (folder.empty()) return;
  used->push_back({folder, what, true});
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) used->push_back({it->path().string(), "a file " + what});
}

// The records of RecordKeptFiles, as PlatformFiles lists them.
void AddRecordedFiles(const std::string& root, std::vector<UsedFile>* used) {
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(root) / kKeptFilesFolder, ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream record(it->path());
    for (std::string line; std::getline(record, line);) {
      const std::size_t tab = line.find('\t'), tab2 = tab == std::string::npos ? tab : line.find('\t', tab + 1);
      if (line.size() < 2 || tab != 1 || tab2 == std::string::npos || tab2 + 1 >= line.size()) continue;
      const std::string what = line.substr(tab + 1, tab2 - tab - 1), path = line.substr(tab2 + 1);
      if (line[0] == kKeptFolderLine) AddFolder(path, what, used);
      else if (line[0] == kKeptFileLine) used->push_back({path, what});
    }
  }
}

}  // namespace

std::vector<UsedFile> PlatformFiles() {
  std::vector<UsedFile> used;
  const std::string root = tarn_GetRoot();
  const std::string store = root + "/" + kTarnRegistryFileName;
  used.push_back({store, "the settings store"});
  for (const char* end : kTarnRegistryCompanionEnds) used.push_back({store + end, "the settings store"});
  AddFolder(MappedFolder(kTarnSpoolDirectory), "in the spool folder", &used);
  WCHAR drivers[MAX_PATH] = {};
  DWORD needed = 0;
  if (GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(drivers), sizeof drivers, &needed))
    AddFolder(MappedFolder(drivers), "in the driver folder (the installed models and modules)", &used);
  AddFolder(MappedFolder(tarncore::kTraceParentFolder), "in the driver's trace folder", &used);
  AddRecordedFiles(root, &used);
  return used;
}

std::string RecordKeptFiles(const std::vector<UsedFile>& kept) {
  const std::string root = tarn_GetRoot();
  std::error_code ec;
  if (kept.empty() || !fs::is_directory(root, ec)) return {};
  std::string text;
  for (const UsedFile& k : kept) {
    // The name as given, made absolute: a later run compares files by
    // identity, and a run may know its own file by that name.
    const fs::path at = fs::absolute(k.path, ec).lexically_normal();
    // A name the record cannot hold on its line is left out.
    if (at.empty() || at.string().find('\n') != std::string::npos || k.what.find_first_of("\t\n") != std::string::npos)
      continue;
    text += std::string(1, k.folder ? kKeptFolderLine : kKeptFileLine) + "\t" + k.what + "\t" + at.string() + "\n";
  }
  const fs::path folder = fs::path(root) / kKeptFilesFolder;
  fs::create_directories(folder, ec);
  if (ec) return "cannot create " + folder.string() + ": " + ec.message();
  const std::size_t key = std::hash<std::string>()(fs::absolute(kept.front().path, ec).lexically_normal().string());
  return WriteWholeFile((folder / (std::to_string(key) + ".txt")).string(), text.data(), text.size());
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
