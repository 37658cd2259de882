// Every tool given as an output a file its run reads or keeps (the files
// given to it, the settings store, the spool and driver folders' files, the
// model it installs from, the program itself): refused as a wrong command
// line (exit 2) before any work, naming what the file is, and the file stays
// as it was. The platform's files are found as a run leaves them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "run_tool.h"

namespace {

namespace fs = std::filesystem;
using tarntool::testing::EnvChanges;
using tarntool::testing::InMountNamespace;
using tarntool::testing::ReadText;
using tarntool::testing::RunTool;
using tarntool::testing::StartedTool;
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

// The writers below, a case each (each case starts the tools a few dozen
// times), so that the program's shards share them.
constexpr int kUsedFileWriters = 12;

class NoOutputTakesThePlaceOfAFileTheRunUses : public ToolOutputsTest, public ::testing::WithParamInterface<int> {};

TEST_P(NoOutputTakesThePlaceOfAFileTheRunUses, ForTheWriter) {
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
  ASSERT_EQ(static_cast<std::size_t>(kUsedFileWriters), writers.size());
  int n = 0;
  {
    const Writer& w = writers[static_cast<std::size_t>(GetParam())];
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

INSTANTIATE_TEST_SUITE_P(Writers, NoOutputTakesThePlaceOfAFileTheRunUses, ::testing::Range(0, kUsedFileWriters));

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
      {kPrinter, {"default", kPrinterName}},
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

// A picture that does not fit on its disk fails the step in the tool's
// words alone: no message of the PNG library comes before it, and no part
// of the picture stays.
TEST_F(ToolOutputsTest, APictureOnAFullDiskIsSaidInTheToolsWords) {
  fs::create_directories(File("small"));
  const auto full = InMountNamespace(
      "mount -t tmpfs -o size=4k tmpfs \"$1\" && { \"$2\" --document --cancel --do \"picture $1/sheet.png\"; "
      "status=$?; ls \"$1\"; exit $status; }",
      {File("small").string(), kUi}, env_, File("full-picture"));
  if (!full) GTEST_SKIP() << "no mount namespace for a small tmpfs here";
  EXPECT_EQ(1, full->status) << full->err;
  EXPECT_NE(std::string::npos, full->err.find("tarn-ui: cannot write " + File("small").string() + "/sheet.png"))
      << full->err;
  EXPECT_EQ(std::string::npos, full->err.find("libpng")) << full->err;
  EXPECT_EQ(std::string::npos, ("\n" + full->out).find("\nsheet.png\n")) << full->out;
}

// The model compiler names why it cannot read its source or write its
// output, and a full disk leaves the output as it was, never a part of it.
TEST_F(ToolOutputsTest, TheModelCompilerNamesTheCauseAndWritesWholeOrNothing) {
  const ToolRun missing = RunTool(kModelc, {File("none.mdl").string(), "-o", File("out.ddd").string()}, env_,
                                  File("missing"));
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ("tarn-modelc: " + File("none.mdl").string() + ": cannot read the source: No such file or directory\n",
            missing.err);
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
  // A model with a shared file, which is written first: when the primary
  // then does not fit, the shared file is taken away again, or the one
  // that was there before is put back (the tmpfs holds the old files and
  // the new shared file, not the primary).
  const std::string sample = TARN_SOURCE_DIR "/testdata/models/vtq820d.mdl";
  const struct {
    const char* size;
    const char* before;
    const char* after;
  } disks[] = {
      {"16k", "echo old > \"$1/model.ddd\"", "old\nmodel.ddd\n"},
      {"20k", "echo old > \"$1/model.ddd\" && echo shared > \"$1/VTQ8FAM.DDD\"",
       "old\nshared\nVTQ8FAM.DDD\nmodel.ddd\n"},
  };
  for (const auto& disk : disks) {
    SCOPED_TRACE(disk.before);
    fs::remove_all(File("small"));
    fs::create_directories(File("small"));
    const auto shared = InMountNamespace(
        std::string("mount -t tmpfs -o size=") + disk.size + " tmpfs \"$1\" && " + disk.before +
            " && { \"$2\" \"$3\" -o \"$1/model.ddd\"; status=$?; cat \"$1/model.ddd\"; "
            "cat \"$1/VTQ8FAM.DDD\" 2>/dev/null; ls \"$1\"; exit $status; }",
        {File("small").string(), kModelc, sample}, env_, File("full-shared"));
    ASSERT_TRUE(shared);
    EXPECT_EQ(1, shared->status) << shared->err;
    EXPECT_NE(std::string::npos, shared->err.find("tarn-modelc: " + sample + ": cannot write " + File("small").string() +
                                                  "/model.ddd: No space left on device"))
        << shared->err;
    EXPECT_EQ(disk.after, shared->out);
  }
}

// Every file an installation and its runs keep, under every name, against
// every place a tool writes a file: refused as a wrong command line (exit 2)
// before any work, and the file stays as it was. One installation, made
// once for the table, holds every kind of kept file: the settings store,
// the driver folder's model and module, a job's file in the spool folder,
// the driver's and the plug-in's trace files (the trace switched on), and a
// printer simulator's job log, its index and its state file (a job sent to
// it). Each is named as itself, through a symbolic link and through a hard
// link; a row of the table is a writer.
class KeptFilesTable : public ::testing::TestWithParam<const char*> {
 public:
  struct Kept {
    std::string label;
    fs::path path;
  };

  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "tarn-kept-XXXXXX").string();
    ASSERT_NE(nullptr, mkdtemp(pattern.data()));
    dir_ = new fs::path(pattern);
    env_ = new EnvChanges{{"TARN_ROOT", (*dir_ / "root").string()}};
    const fs::path root = *dir_ / "root";
    const fs::path spool = root / "drive_c" / "Windows" / "System32" / "spool";
    ASSERT_EQ(0, RunTool(kPrint, {"--pages", "1", (*dir_ / "first.pxl").string()}, *env_, *dir_ / "first").status);
    // The trace switched on: a job writes the driver's trace file, a sheet
    // the plug-in's.
    std::ofstream(spool / "DRIVERS" / "x64" / "3" / "tarnz.cfg") << "[LOG]\r\nLog=0x3F\r\n";
    ASSERT_EQ(0, RunTool(kPrint, {"--pages", "1", (*dir_ / "traced.pxl").string()}, *env_, *dir_ / "traced").status);
    ASSERT_EQ(0, RunTool(kUi, {"--document", "--cancel"}, *env_, *dir_ / "sheet").status);
    const ToolRun devmode = RunTool(kProbe, {"defaults", kPrinterName, (*dir_ / "in.dm").string()}, *env_, *dir_ / "dm");
    ASSERT_EQ(0, devmode.status) << devmode.err;
    fs::copy_file(TARN_SOURCE_DIR "/testdata/models/vtq821n.mdl", *dir_ / "in.mdl");
    // A job's file, as the spooler keeps it while the job waits.
    fs::create_directories(spool / "PRINTERS");
    std::ofstream(spool / "PRINTERS" / "00042.SPL") << "a waiting job";
    // A printer simulator on the data folder, sent a job, then stopped.
    // Started again on its state file, it takes it (its own, from before).
    for (const char* run : {"sim", "sim-again"}) {
      StartedTool sim(kSim, {"--state-file", (*dir_ / "sim.state").string(), (*dir_ / "log").string()}, *env_,
                      *dir_ / run);
      ASSERT_GT(sim.pid(), 0);
      int port = 0;
      for (int i = 0; i < 6000 && port == 0 && kill(sim.pid(), 0) == 0; ++i) {
        std::sscanf(ReadText(*dir_ / (std::string(run) + ".out")).c_str(), "port %d", &port);
        if (port == 0) usleep(10000);
      }
      ASSERT_NE(0, port) << run << ": the simulator named no port: " << ReadText(*dir_ / (std::string(run) + ".err"));
      if (std::string(run) == "sim-again") {
        kill(sim.pid(), SIGTERM);
        sim.Wait();
        break;
      }
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<std::uint16_t>(port));
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
      ASSERT_EQ(5, write(fd, "a job", 5));
      close(fd);
      // The index gets the job's line when the job has ended.
      for (int i = 0; i < 6000 && ReadText(*dir_ / "log" / "index.txt").empty(); ++i) usleep(10000);
      kill(sim.pid(), SIGTERM);
      sim.Wait();
    }
    kept_ = new std::vector<Kept>{
        {"the settings store", root / "registry.db"},
        {"the installed model", spool / "DRIVERS" / "x64" / "3" / "VTQ820D.DDD"},
        {"an installed module", spool / "DRIVERS" / "x64" / "3" / "libtarndraw.so"},
        {"a job's spool file", spool / "PRINTERS" / "00042.SPL"},
        {"the driver's trace file", root / "drive_c" / "DEBUG_LOG" / "WIN2000" / "DDI_UM_TRACE_LOG.txt"},
        {"the plug-in's trace file", root / "drive_c" / "DEBUG_LOG" / "WIN2000" / "DDI_PRNUI_TRACE_LOG.txt"},
        {"a simulator's job log", *dir_ / "log" / "job-0001.prn"},
        {"a simulator's job index", *dir_ / "log" / "index.txt"},
        {"a simulator's state file", *dir_ / "sim.state"},
    };
    fs::create_directories(*dir_ / "links");
    int n = 0;
    for (const Kept& k : *kept_) {
      ASSERT_TRUE(fs::is_regular_file(k.path)) << k.label << ": " << k.path;
      fs::create_symlink(k.path, *dir_ / "links" / ("symlink-" + std::to_string(n)));
      fs::create_hard_link(k.path, *dir_ / "links" / ("hardlink-" + std::to_string(n)));
      ++n;
    }
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (dir_) fs::remove_all(*dir_, ec);
    delete dir_;
    delete env_;
    delete kept_;
    dir_ = nullptr;
    env_ = nullptr;
    kept_ = nullptr;
  }

 protected:
  static fs::path* dir_;
  static EnvChanges* env_;
  static std::vector<Kept>* kept_;
};

fs::path* KeptFilesTable::dir_ = nullptr;
EnvChanges* KeptFilesTable::env_ = nullptr;
std::vector<KeptFilesTable::Kept>* KeptFilesTable::kept_ = nullptr;

// A writer of the table: its program and its arguments around the output.
// `picturesIn` writers take a folder and write page-N.png into it: the
// kept file's other names are put there as such pictures (it has no name
// of that form itself).
struct KeptWriter {
  std::string program;
  std::function<std::vector<std::string>(const std::string& out, const fs::path& dir)> args;
  bool picturesIn = false;
};

const std::map<std::string, KeptWriter>& KeptWriters() {
  static const std::map<std::string, KeptWriter> writers = {
      {"tarn_print_output", {kPrint, [](const std::string& out, const fs::path&) {
         return std::vector<std::string>{"--pages", "1", out};
       }}},
      {"tarn_print_save_devmode", {kPrint, [](const std::string& out, const fs::path& dir) {
         return std::vector<std::string>{"--save-devmode", out, (dir / "job.pxl").string()};
       }}},
      {"tarn_ui_save_devmode", {kUi, [](const std::string& out, const fs::path&) {
         return std::vector<std::string>{"--document", "--apply", "--save-devmode", out};
       }}},
      {"tarn_ui_picture", {kUi, [](const std::string& out, const fs::path&) {
         return std::vector<std::string>{"--document", "--cancel", "--do", "picture " + out};
       }}},
      {"tarn_ui_out", {kUi, [](const std::string& out, const fs::path&) {
         return std::vector<std::string>{"--document", "--cancel", "--out", out};
       }, true}},
      {"tarn_probe_defaults", {kProbe, [](const std::string& out, const fs::path&) {
         return std::vector<std::string>{"defaults", kPrinterName, out};
       }}},
      {"tarn_probe_merge", {kProbe, [](const std::string& out, const fs::path& dir) {
         return std::vector<std::string>{"merge", kPrinterName, (dir / "in.dm").string(), out};
       }}},
      {"tarn_probe_convert", {kProbe, [](const std::string& out, const fs::path& dir) {
         return std::vector<std::string>{"convert", kPrinterName, (dir / "in.dm").string(), out};
       }}},
      {"tarn_probe_printer_data", {kProbe, [](const std::string& out, const fs::path&) {
         return std::vector<std::string>{"printer-data", kPrinterName, out};
       }}},
      {"tarn_uistore_export", {kUistore, [](const std::string& out, const fs::path&) {
         return std::vector<std::string>{"export", kPrinterName, "1", out};
       }}},
      {"tarn_printer_port_file", {kPrinter, [](const std::string& out, const fs::path&) {
         return std::vector<std::string>{"port", "TESTOUT:", "--file", out};
       }}},
      {"tarn_printer_add_file", {kPrinter, [](const std::string& out, const fs::path&) {
         return std::vector<std::string>{"add", "Another TQ820", "Venspar TQ820 d", "OTHER:", "--file", out};
       }}},
      {"tarn_printer_sim_state_file", {kSim, [](const std::string& out, const fs::path& dir) {
         return std::vector<std::string>{"--state-file", out, (dir / "log2").string()};
       }}},
      {"tarn_modelc_output", {kModelc, [](const std::string& out, const fs::path& dir) {
         return std::vector<std::string>{(dir / "in.mdl").string(), "-o", out, "--no-shared"};
       }}},
  };
  return writers;
}

TEST_P(KeptFilesTable, RefusesEveryKeptFileUnderEveryName) {
  const KeptWriter& w = KeptWriters().at(GetParam());
  const fs::path& dir = *dir_;
  int n = 0;
  for (const Kept& k : *kept_) {
    const std::string index = std::to_string(n++);
    const struct {
      const char* how;
      fs::path name;
    } names[] = {{"itself", k.path},
                 {"a symbolic link", dir / "links" / ("symlink-" + index)},
                 {"a hard link", dir / "links" / ("hardlink-" + index)}};
    for (const auto& name : names) {
      // A simulator may start again on the state file a simulator kept
      // (its own, from before): the one kept file it takes by its name.
      if (std::string(GetParam()) == "tarn_printer_sim_state_file" && k.label == "a simulator's state file" &&
          std::string(name.how) == "itself")
        continue;
      std::string out = name.name.string();
      fs::path pictures;
      if (w.picturesIn) {
        // The kept file has no name of a picture's form: only its links do.
        if (std::string(name.how) == "itself") continue;
        pictures = dir / ("pictures-" + std::string(GetParam()) + "-" + index + "-" + name.how);
        fs::create_directories(pictures);
        // Pictures after the first: a hard link as page-2.png, a symbolic
        // link as page-3.png.
        if (std::string(name.how) == "a hard link") fs::create_hard_link(k.path, pictures / "page-2.png");
        else fs::create_symlink(k.path, pictures / "page-3.png");
        out = pictures.string();
      }
      SCOPED_TRACE(std::string(GetParam()) + " into " + k.label + " as " + name.how + " (" + out + ")");
      const Snapshot before = Snapshot::Of(k.path);
      const ToolRun r = RunTool(w.program, w.args(out, dir), *env_, dir / ("run-" + std::string(GetParam())));
      EXPECT_EQ(2, r.status) << r.err;
      EXPECT_NE(std::string::npos, r.err.find(" is ")) << r.err;
      EXPECT_TRUE(Snapshot::Of(k.path) == before);
      EXPECT_FALSE(fs::exists(dir / "job.pxl"));
      EXPECT_FALSE(fs::exists(dir / "log2" / "index.txt"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, KeptFilesTable,
                         ::testing::Values("tarn_print_output", "tarn_print_save_devmode", "tarn_ui_save_devmode",
                                           "tarn_ui_picture", "tarn_ui_out", "tarn_probe_defaults",
                                           "tarn_probe_merge", "tarn_probe_convert", "tarn_probe_printer_data",
                                           "tarn_uistore_export", "tarn_printer_port_file",
                                           "tarn_printer_add_file", "tarn_printer_sim_state_file",
                                           "tarn_modelc_output"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
