// Every tool given as an output a file its run reads or keeps (the files
// given to it, the settings store, the spool and driver folders' files, the
// model it installs from, the program itself): refused as a wrong command
// line (exit 2) before any work, naming what the file is, and the file stays
// as it was. The platform's files are found as a run leaves them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "run_tool.h"

namespace {

namespace fs = std::filesystem;
using tarntool::testing::EnvChanges;
using tarntool::testing::InMountNamespace;
using tarntool::testing::ReadText;
using tarntool::testing::RunTool;
using tarntool::testing::ToolRun;

const std::string kPrint = TARN_PRINT_PROGRAM;
const std::string kUi = TARN_UI_PROGRAM;
const std::string kProbe = TARN_PROBE_PROGRAM;
const std::string kUistore = TARN_UISTORE_PROGRAM;
const std::string kPrinter = TARN_PRINTER_PROGRAM;
const std::string kModelc = TARN_MODELC_PROGRAM;
const std::string kSim = TARN_PRINTER_SIM_PROGRAM;
constexpr char kPrinterName[] = "Office TQ820";

// A file a run uses, as the refusal names it; `path` may be a name no file
// has yet (in a folder the run keeps).
struct Used {
  fs::path path;
  std::string what;
};

// What must not change of a file: whether it is there, which file it is
// (a file renamed over it is another), its size and the time of its last
// change (a write into it moves it), and the bytes of a small one.
struct Snapshot {
  bool exists = false;
  ino_t inode = 0;
  off_t size = 0;
  timespec changed{};
  std::string bytes;
  static Snapshot Of(const fs::path& path) {
    Snapshot s;
    struct stat st {};
    s.exists = stat(path.c_str(), &st) == 0;
    if (!s.exists) return s;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.changed = st.st_mtim;
    if (st.st_size < (1 << 20)) s.bytes = ReadText(path);
    return s;
  }
  bool operator==(const Snapshot& o) const {
    return exists == o.exists && inode == o.inode && size == o.size && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec && bytes == o.bytes;
  }
};

class ToolOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tarn-outputs-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    dir_ = pattern;
    env_ = {{"TARN_ROOT", (dir_ / "root").string()}};
    // A run installs the printer and leaves the platform's files.
    const ToolRun first = RunTool(kPrint, {"--pages", "1", File("first.pxl").string()}, env_, File("first"));
    ASSERT_EQ(0, first.status) << first.err;
    const ToolRun devmode = RunTool(kProbe, {"defaults", kPrinterName, File("in.dm").string()}, env_, File("dm"));
    ASSERT_EQ(0, devmode.status) << devmode.err;
    fs::copy_file(TARN_SOURCE_DIR "/testdata/images/gradient-160x120.jpg", File("in.jpg"));
    fs::copy_file(TARN_SOURCE_DIR "/testdata/models/vtq821n.mdl", File("in.mdl"));
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path File(const std::string& name) const { return dir_ / name; }

  // What every run on the data folder keeps, found as the first run left
  // it: the settings store, every file in the driver folder, a job's file
  // in the spool folder.
  std::vector<Used> PlatformFiles() const {
    const fs::path root = dir_ / "root";
    const fs::path spool = root / "drive_c" / "Windows" / "System32" / "spool";
    std::vector<Used> used{{root / "registry.db", "the settings store"}};
    for (const auto& e : fs::recursive_directory_iterator(spool / "DRIVERS"))
      if (e.is_regular_file()) used.push_back({e.path(), "in the driver folder"});
    fs::create_directories(spool / "PRINTERS");
    used.push_back({spool / "PRINTERS" / "00042.SPL", "in the spool folder"});
    return used;
  }

  fs::path dir_;
  EnvChanges env_;
};

// One place a tool writes: its program, its arguments around the output,
// the files it reads (with their words), and whether its run keeps the
// platform's files (and, for the tools that install the printer, the model
// it installs from).
struct Writer {
  std::string label;
  std::string program;
  std::function<std::vector<std::string>(const std::string& out)> args;
  std::vector<Used> inputs;
  bool platform = true;
  bool installs = false;
};

TEST_F(ToolOutputsTest, NoOutputTakesThePlaceOfAFileTheRunUses) {
  const std::string dm = File("in.dm").string(), jpeg = File("in.jpg").string(), mdl = File("in.mdl").string();
  const fs::path models = TARN_BINARY_DIR "/testdata/models";
  const std::vector<Writer> writers = {
      {"tarn-print's job", kPrint,
       [&](const std::string& out) { return std::vector<std::string>{"--jpeg", jpeg, "--devmode", dm, out}; },
       {{jpeg, "the JPEG (--jpeg)"}, {dm, "the DEVMODE read (--devmode)"}}, true, true},
      {"tarn-print --save-devmode", kPrint,
       [&](const std::string& out) {
         return std::vector<std::string>{"--devmode", dm, "--save-devmode", out, File("job.pxl").string()};
       },
       {{dm, "the DEVMODE read (--devmode)"}}, true, true},
      {"tarn-ui --save-devmode", kUi,
       [&](const std::string& out) {
         return std::vector<std::string>{"--document", "--apply", "--devmode", dm, "--save-devmode", out};
       },
       {{dm, "the DEVMODE read (--devmode)"}}, true, true},
      {"tarn-ui picture", kUi,
       [&](const std::string& out) {
         return std::vector<std::string>{"--document", "--cancel", "--do", "picture " + out};
       },
       {}, true, true},
      {"tarn-probe defaults", kProbe,
       [&](const std::string& out) { return std::vector<std::string>{"defaults", kPrinterName, out}; }, {}},
      {"tarn-probe merge", kProbe,
       [&](const std::string& out) { return std::vector<std::string>{"merge", kPrinterName, dm, out}; },
       {{dm, "the DEVMODE read (IN)"}}},
      {"tarn-probe convert", kProbe,
       [&](const std::string& out) { return std::vector<std::string>{"convert", kPrinterName, dm, out}; },
       {{dm, "the DEVMODE read (IN)"}}},
      {"tarn-probe printer-data", kProbe,
       [&](const std::string& out) { return std::vector<std::string>{"printer-data", kPrinterName, out}; }, {}},
      {"tarn-uistore export", kUistore,
       [&](const std::string& out) { return std::vector<std::string>{"export", kPrinterName, "1", out}; }, {}},
      {"tarn-printer's file port", kPrinter,
       [&](const std::string& out) { return std::vector<std::string>{"port", "TESTOUT:", "--file", out}; }, {}},
      {"tarn-modelc", kModelc,
       [&](const std::string& out) { return std::vector<std::string>{mdl, "-o", out, "--no-shared"}; },
       {{mdl, "the source"}}, false},
      {"tarn-printer-sim --state-file", kSim,
       [&](const std::string& out) {
         return std::vector<std::string>{"--state-file", out, File("log").string()};
       },
       {{File("log") / "index.txt", "the log's job index"}}, false},
  };
  fs::create_directories(File("log"));
  std::ofstream(File("log") / "index.txt") << "1\tjob-0001.prn\t10\tclosed\n";
  const std::vector<Used> platform = PlatformFiles();
  ASSERT_GT(platform.size(), 3u);
  int n = 0;
  for (const Writer& w : writers) {
    std::vector<Used> used = w.inputs;
    used.push_back({w.program, "this program"});
    if (w.platform) used.insert(used.end(), platform.begin(), platform.end());
    if (w.installs) used.push_back({models / "VTQ820D.DDD", "the sample model's file"});
    for (const Used& u : used) {
      SCOPED_TRACE(w.label + " into " + u.path.string());
      const Snapshot before = Snapshot::Of(u.path);
      const ToolRun r = RunTool(w.program, w.args(u.path.string()), env_, File("run" + std::to_string(n++)));
      EXPECT_EQ(2, r.status) << r.err;
      EXPECT_NE(std::string::npos, r.err.find(" " + u.path.string() + " is " + u.what)) << r.err;
      EXPECT_TRUE(Snapshot::Of(u.path) == before);
      EXPECT_FALSE(fs::exists(File("job.pxl")));
    }
  }
}

// Through a symbolic link, or a second name of the same file (a hard
// link), the output is still the file: refused the same.
TEST_F(ToolOutputsTest, AnotherNameOfAUsedFileIsTheFile) {
  const fs::path store = dir_ / "root" / "registry.db";
  fs::create_symlink(store, File("store.link"));
  fs::create_hard_link(File("in.mdl"), File("hard.mdl"));
  const Snapshot storeBefore = Snapshot::Of(store), sourceBefore = Snapshot::Of(File("in.mdl"));
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {kPrint, {"--pages", "1", File("store.link").string()}, File("store.link").string() + " is the settings store"},
      {kProbe, {"defaults", kPrinterName, File("store.link").string()},
       File("store.link").string() + " is the settings store"},
      {kModelc, {File("in.mdl").string(), "-o", File("hard.mdl").string()}, File("hard.mdl").string() + " is the source"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const ToolRun r = RunTool(c.program, c.args, env_, File("link"));
    EXPECT_EQ(2, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(c.said)) << r.err;
    EXPECT_TRUE(Snapshot::Of(store) == storeBefore);
    EXPECT_TRUE(Snapshot::Of(File("in.mdl")) == sourceBefore);
  }
}

// A data folder whose disk is full: each tool that reads the settings store
// fails (exit 1) saying the disk is full, not that the printer is missing or
// the store cannot be read. The installed folder is copied onto a tmpfs
// just big enough, which is then filled.
TEST_F(ToolOutputsTest, AFullDataFolderIsSaidToBeFull) {
  const std::string script =
      "size=$(du -sk \"$2\" | cut -f1) && mount -t tmpfs -o size=$((size + 512))k tmpfs \"$1\" && "
      "cp -a \"$2/.\" \"$1/\" && { dd if=/dev/zero of=\"$1/fill\" bs=4k 2>/dev/null; TARN_ROOT=\"$1\"; "
      "export TARN_ROOT; shift 2; exec \"$@\"; }";
  fs::create_directories(File("full"));
  const struct {
    std::string program;
    std::vector<std::string> args;
  } runs[] = {
      {kUistore, {"favorites", kPrinterName}},
      {kUistore, {"save", kPrinterName, "Full", "12=2"}},
      {kProbe, {"stamps", kPrinterName}},
      {kProbe, {"prnid", kPrinterName}},
      {kPrinter, {"show", kPrinterName}},
      {kPrint, {"--pages", "1", File("full.pxl").string()}},
      {kUi, {"--device", "--apply"}},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.program + " " + r.args.front());
    std::vector<std::string> args = {File("full").string(), (dir_ / "root").string(), r.program};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const auto run = InMountNamespace(script, args, env_, File("full-run"));
    if (!run) GTEST_SKIP() << "no mount namespace for a small tmpfs here";
    EXPECT_EQ(1, run->status) << run->err;
    EXPECT_NE(std::string::npos, run->err.find("the disk is full (error 112)")) << run->err;
    EXPECT_EQ(std::string::npos, run->err.find("no such printer")) << run->err;
  }
}

// The model compiler names why it cannot read its source or write its
// output, and a full disk leaves the output as it was, never a part of it.
TEST_F(ToolOutputsTest, TheModelCompilerNamesTheCauseAndWritesWholeOrNothing) {
  const ToolRun missing = RunTool(kModelc, {File("none.mdl").string(), "-o", File("out.ddd").string()}, env_,
                                  File("missing"));
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ(File("none.mdl").string() + ": cannot read the source: No such file or directory\n", missing.err);
  EXPECT_FALSE(fs::exists(File("out.ddd")));
  fs::create_directories(File("small"));
  const auto full = InMountNamespace(
      "mount -t tmpfs -o size=4k tmpfs \"$1\" && echo old > \"$1/model.ddd\" && "
      "{ \"$2\" \"$3\" -o \"$1/model.ddd\" --no-shared; status=$?; cat \"$1/model.ddd\"; ls \"$1\"; exit $status; }",
      {File("small").string(), kModelc, File("in.mdl").string()}, env_, File("full"));
  if (!full) GTEST_SKIP() << "no mount namespace for a small tmpfs here";
  EXPECT_EQ(1, full->status) << full->err;
  EXPECT_NE(std::string::npos, full->err.find("cannot write " + File("small").string() + "/model.ddd: No space left on device"))
      << full->err;
  EXPECT_EQ("old\nmodel.ddd\n", full->out) << "the old output stays, and nothing beside it";
}

}  // namespace
