#include "tarnmodelctx/testing/sample_driver.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/utils.h"
#include "tarnmodelctx/core_services.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"

extern char** environ;

// Builds that compile no model variant (the fuzz projects) keep no cache.
#ifndef TARN_MODEL_CACHE_DIR
#define TARN_MODEL_CACHE_DIR ""
#endif

namespace tarn::testing {

namespace {

// The compiled sample and the string modules its section 35 names.
constexpr const char* kSampleFiles[] = {"VTQ820D.DDD", "VTQ8FAM.DDD", "vtq820st.jrq", "vtq820s2.jrq"};

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

}  // namespace

SampleDriver::SampleDriver(const TempRoot& root, SampleDriverSetup setup)
    : root_(root), setup_(setup), dirWin_(setup.driverDir ? setup.driverDir : kSpoolDriverDir) {}

SampleDriver::~SampleDriver() { Remove(); }

std::string SampleDriver::Dir() const {
  // Only drive C: lives under the root; Install refuses any other folder.
  std::string path = root_.drive_c();
  for (std::size_t i = 2; i < dirWin_.size(); ++i)
    path.push_back(dirWin_[i] == u'\\' ? '/' : static_cast<char>(dirWin_[i]));
  return path;
}

std::u16string SampleDriver::PathWin(const std::u16string& name) const { return dirWin_ + u"\\" + name; }

std::string SampleDriver::Install() {
  if (dirWin_.size() < 3 || (dirWin_[0] != u'C' && dirWin_[0] != u'c') || dirWin_[1] != u':' || dirWin_[2] != u'\\')
    return "the driver folder must be on drive C: " + Narrow(dirWin_);
  for (char16_t c : dirWin_)
    if (c >= 0x80) return "the driver folder must have an ASCII path: " + Narrow(dirWin_);
  Remove();
  tarn_SetSpoolerCallerAdmin(0);
  installed_ = true;
  std::error_code ec;
  std::filesystem::create_directories(Dir(), ec);
  if (ec) return "cannot create " + Dir() + ": " + ec.message();
  for (const char* f : kSampleFiles)
    if (!CopyIn(std::string(TARN_MODEL_DIR) + "/" + f, f)) return std::string("cannot copy the sample's ") + f;
  if (setup_.resourceFile && !CopyIn(TARN_RES_FILE, "tarnres.jrq")) return "cannot copy " + std::string(TARN_RES_FILE);

  // The code under test lives in the driver folder, as the deliverables do.
  const std::u16string moduleDir = dirWin_ + u"\\";
  tarncore::testing::SetModuleDirectory(moduleDir.c_str());
  ctx_InstallCoreServices();
  if (setup_.resourceFile) {
    utl_AcquireResourceFile();
    resourceHeld_ = true;
  }
  utl_SetPaperRegion(kPaperRegionOther);
  if (setup_.installPrinter && !AddPrinter(kSamplePrinterName, kSampleDriverName, u"VTQ820D.DDD"))
    return "cannot install the sample driver and printer (error " + std::to_string(GetLastError()) + ")";
  return {};
}

void SampleDriver::Remove() {
  if (!installed_) return;
  if (resourceHeld_) utl_ReleaseResourceFile();
  resourceHeld_ = false;
  ctx_RemoveCoreServices();
  tarncore::testing::SetModuleDirectory(nullptr);
  tarn_SetSpoolerCallerAdmin(-1);
  installed_ = false;
}

bool SampleDriver::Write(const std::string& name, const std::string& text) const {
  return WriteTextFile(Dir() + "/" + name, text);
}

bool SampleDriver::CopyIn(const std::string& from, const std::string& name) const {
  std::error_code ec;
  std::filesystem::copy_file(from, Dir() + "/" + name, std::filesystem::copy_options::overwrite_existing, ec);
  return !ec;
}

bool SampleDriver::AddPrinter(const char16_t* printer, const char16_t* driver, const char16_t* dataFile) const {
  return tarn_InstallPrinterDriver(driver, dirWin_.c_str(), u"tarndraw.dll", dataFile, u"tarnui.dll", nullptr) &&
         tarn_AddPrinter(printer, driver, u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, FALSE);
}

bool SampleDriver::Compile(const std::string& source, const std::string& output, const std::string& sharedName,
                           std::string* errors) const {
  return CompileModel(source, Dir() + "/" + output, sharedName, errors);
}

std::string SampleModelSource() { return ReadTextFile(TARN_MODEL_SOURCE); }

std::string SampleModelSourceWithout(std::initializer_list<unsigned> settingIds) {
  std::string source = SampleModelSource();
  for (const unsigned id : settingIds) {
    const std::string tail = " id " + std::to_string(id) + "\n";
    for (std::size_t at = source.find("record setting @"); at != std::string::npos;
         at = source.find("record setting @", at + 1)) {
      const std::size_t line = source.find('\n', at);
      if (line == std::string::npos || source.compare(line + 1 - tail.size(), tail.size(), tail) != 0) continue;
      const std::size_t end = source.find("\nend\n", line);
      if (end == std::string::npos) break;
      source.erase(at, end + 5 - at);
      break;
    }
  }
  return source;
}

namespace {
// The settings a source defines: for each "record setting" line with an
// ID, the ID and where the record starts and ends (after its "end" line).
struct SettingRecord {
  unsigned long id;
  std::size_t begin, end;
};
std::vector<SettingRecord> SettingRecords(const std::string& source) {
  std::vector<SettingRecord> out;
  for (std::size_t at = source.find("record setting @"); at != std::string::npos;
       at = source.find("record setting @", at + 1)) {
    if (at != 0 && source[at - 1] != '\n') continue;
    const std::size_t line = source.find('\n', at);
    const std::size_t id = source.find(" id ", at);
    const std::size_t end = source.find("\nend\n", at);
    if (line == std::string::npos || id == std::string::npos || id > line || end == std::string::npos) continue;
    out.push_back({std::stoul(source.substr(id + 4, line - id - 4), nullptr, 0), at, end + 5});
  }
  return out;
}
}  // namespace

std::string SampleModelSourceWith(const std::string& records) { return WithSettings(SampleModelSource(), records); }

std::string WithSettings(std::string source, const std::string& records) {
  // The settings `records` defines replace the source's own.
  const std::vector<SettingRecord> added = SettingRecords(records);
  const std::vector<SettingRecord> own = SettingRecords(source);
  for (auto it = own.rbegin(); it != own.rend(); ++it)
    if (std::any_of(added.begin(), added.end(), [&](const SettingRecord& r) { return r.id == it->id; }))
      source.erase(it->begin, it->end - it->begin);
  return source + records;
}

std::string LastSettingsWin(std::string source) {
  const std::vector<SettingRecord> all = SettingRecords(source);
  for (std::size_t i = all.size(); i-- > 0;)
    if (std::any_of(all.begin() + static_cast<std::ptrdiff_t>(i) + 1, all.end(),
                    [&](const SettingRecord& later) { return later.id == all[i].id; }))
      source.erase(all[i].begin, all[i].end - all[i].begin);
  return source;
}

std::string WithoutRecords(std::string source, std::initializer_list<const char*> labels) {
  for (const char* label : labels) {
    const std::string name = label;
    for (std::size_t at = source.find("record "); at != std::string::npos; at = source.find("record ", at + 1)) {
      if (at != 0 && source[at - 1] != '\n') continue;
      const std::size_t line = source.find('\n', at);
      if (line == std::string::npos) break;
      const std::size_t mark = source.find(" " + name, at);
      if (mark == std::string::npos || mark > line) continue;
      const char after = source[mark + 1 + name.size()];
      if (after != ' ' && after != '\n') continue;
      const std::size_t end = source.find("\nend\n", line);
      if (end == std::string::npos) break;
      source.erase(at, end + 5 - at);
      break;
    }
  }
  return source;
}

std::string SampleModelSourceWithoutSheetSettings() {
  return SampleModelSourceWithout(
      {265,  453,  264,  262,  444,  331,  271,  293,  390,  23,   291,  458,  456,  8208, 6145, 6147, 6160,
       6162, 6175, 6177, 335,  343,  1329, 328,  437,  342,  445,  296,  294,  1330, 465,  1296, 1297, 1298,
       1299, 1300, 1301, 351,  352,  353,  354,  355,  356,  373,  359,  360,  361,  332,  333,  388,  1314,
       272,  1315, 391,  1337, 1281, 263,  1283, 268,  269,  387,  1824, 1825, 1826, 1827, 1828, 382,
       459,  460,  461,  1289, 286,  287,  288,  1303, 1304, 1305, 292,  1335, 384,  385,  1286, 339,  336,
       1334, 1320, 5146, 5147, 11,   5129, 5130, 5159, 1831, 435,  436,  1858, 451,  452,  358,  1863, 1864,
       5203, 5153, 5201, 5200, 5199, 8213, 298,  357});
}

std::string RangedGutterSettingSource() {
  return R"(
record option @o_gutter_min
  name  "Narrowest"
  value u16 0
end
record option @o_gutter_max
  name  "Widest"
  value u16 200
end
record option @o_gutter_step
  name  "Step"
  value u16 1
end
record setting @s_gutter id 268
  name      "Gutter"
  list-kind 4
  default   1
  option    @o_gutter_min @o_gutter_max @o_gutter_step
end
)";
}

namespace {

// Runs the compiler, without a shell (no path is ever taken as a command),
// its messages into messagesPath.
bool RunCompiler(const std::string& src, const std::string& output, const std::string& sharedName,
                 const std::string& messagesPath, std::string* errors) {
  std::vector<std::string> args = {TARN_MODELC, src, "-o", output};
  if (!sharedName.empty()) args.insert(args.end(), {"--shared-name", sharedName});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, messagesPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, TARN_MODELC, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    *errors = std::string("cannot run ") + TARN_MODELC;
    return false;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) {
      *errors = "lost the compiler";
      return false;
    }
  *errors = ReadTextFile(messagesPath);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Most tests compile the same few sources (the sample, or the sample less a
// setting), each in a fresh root, and the compiler is a sanitized program
// of its own: what a successful compilation wrote is kept in a folder of
// the build tree that every test program shares, under the hash of what
// went into it (the source, the shared file's name, the output's name, the
// compiler's size and time), and copied from there. A source the compiler
// refuses is compiled where it was asked, so its messages are its own.
std::string CacheKey(const std::string& source, const std::string& sharedName, const std::string& outputName) {
  struct stat st {};
  if (std::string_view(TARN_MODEL_CACHE_DIR).empty() || stat(TARN_MODELC, &st) != 0) return {};
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  const auto mix = [&h](const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;  // a field's end
  };
  mix(source.data(), source.size());
  mix(sharedName.data(), sharedName.size());
  mix(outputName.data(), outputName.size());
  mix(&st.st_size, sizeof st.st_size);
  mix(&st.st_mtim, sizeof st.st_mtim);
  char name[48];
  std::snprintf(name, sizeof name, "%016llx-%zx", static_cast<unsigned long long>(h), source.size());
  return std::string(TARN_MODEL_CACHE_DIR) + "/" + name;
}

// The compiler writes the primary file and, beside it or where its shared
// name points (a name may climb a folder), the shared file: it runs in a
// folder two levels down a staging folder of this process's own, and the
// staging folder becomes the entry by one rename, so a reader sees a whole
// entry or none.
namespace fs = std::filesystem;
constexpr const char* kEntryDone = "done";
constexpr const char* kEntryMessages = "messages";

bool FillCacheEntry(const std::string& key, const std::string& src, const std::string& outputName,
                    const std::string& sharedName) {
  std::error_code ec;
  const fs::path stage = key + ".stage-" + std::to_string(getpid());
  fs::remove_all(stage, ec);
  fs::create_directories(stage / "o" / "o", ec);
  if (ec) return false;
  std::string messages;
  if (!RunCompiler(src, (stage / "o" / "o" / outputName).string(), sharedName, (stage / kEntryMessages).string(),
                   &messages) ||
      !WriteTextFile((stage / kEntryDone).string(), "")) {
    fs::remove_all(stage, ec);
    return false;
  }
  fs::rename(stage, key, ec);  // fails when another process filled it first
  fs::remove_all(stage, ec);
  return true;
}

bool CopyCacheEntry(const fs::path& entry, const fs::path& output) {
  std::error_code ec;
  const fs::path home = entry / "o" / "o";
  for (fs::recursive_directory_iterator it(entry, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    const fs::path& file = it->path();
    if (file.parent_path() == entry) continue;  // the entry's own marks
    const fs::path to = (output.parent_path() / file.lexically_relative(home)).lexically_normal();
    if (!fs::copy_file(file, to, fs::copy_options::overwrite_existing, ec)) return false;
  }
  return !ec;
}

}  // namespace

bool CompileModel(const std::string& source, const std::string& output, const std::string& sharedName,
                  std::string* errors) {
  std::string ignored;
  if (!errors) errors = &ignored;
  errors->clear();
  const std::string src = output + ".mdl";
  if (!WriteTextFile(src, source)) {
    *errors = "cannot write " + src;
    return false;
  }
  const std::string outputName = fs::path(output).filename().string();
  const std::string key = CacheKey(source, sharedName, outputName);
  if (!key.empty()) {
    std::error_code ec;
    fs::create_directories(TARN_MODEL_CACHE_DIR, ec);
    if (fs::exists(fs::path(key) / kEntryDone) || FillCacheEntry(key, src, outputName, sharedName)) {
      if (CopyCacheEntry(key, output)) {
        *errors = ReadTextFile((fs::path(key) / kEntryMessages).string());
        return true;
      }
    }
  }
  // Compiled in a folder of its own and copied into place: the compiler
  // writes no output into a data folder's driver folder, which the tools
  // keep as installed.
  char pattern[] = "/tmp/tarn-modelc-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    *errors = "cannot make a folder to compile in";
    return false;
  }
  const fs::path stage(pattern);
  std::error_code ec;
  fs::create_directories(stage / "o" / "o", ec);
  const bool compiled = !ec && RunCompiler(src, (stage / "o" / "o" / outputName).string(), sharedName,
                                           output + ".err", errors);
  const bool copied = compiled && CopyCacheEntry(stage, output);
  fs::remove_all(stage, ec);
  return copied;
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace tarn::testing
