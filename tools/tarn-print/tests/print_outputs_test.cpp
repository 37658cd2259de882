// tarn-print's outputs and failures: form store jobs, escapes, a full disk,
// files, links, pipes and devices as outputs, interrupts, and many jobs and
// a sheet at once on one installation.
#include "print_fixture.h"

namespace tarnprinttest {
namespace {

// With the form store on, the document goes into the form file the job
// names (setting 1829, kept in the printer's device settings): a stream
// that decodes, carrying the page's drawing (its text and paths) for later
// pages to lie over. The next job finds the form file's name stored.
TEST_F(PrintTest, AFormStoreJobStoresTheForm) {
  const auto formFiles = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "root"))
      if (entry.path().stem() == "LETTERHEAD") found.push_back(entry.path());
    return found;
  };
  ASSERT_EQ(0, Print({"--set-text", "1829=LETTERHEAD", "--set", "339=1", File("form.pxl").string()}).status);
  std::vector<fs::path> forms = formFiles();
  ASSERT_EQ(1u, forms.size());
  const tarnpxl::Job form = tarnpxl::DecodeJob(ReadBytes(forms[0]));
  EXPECT_TRUE(form.Ok());
  EXPECT_GE(All(form, "Text").size(), 8u);
  EXPECT_GE(All(form, "PaintPath").size(), 3u);
  fs::remove(forms[0]);
  const ToolRun again = Print({"--set", "339=1", File("again.pxl").string()});
  EXPECT_EQ(0, again.status) << again.err;
  EXPECT_EQ(1u, formFiles().size());
}

// A form store with no form file to store the form in is refused before
// anything is printed, naming the setting that is missing.
TEST_F(PrintTest, AFormStoreWithoutAFormFileIsRefused) {
  const ToolRun run = Print({"--set-text", "1829=", "--set", "339=1", File("form.pxl").string()});
  EXPECT_EQ(1, run.status);
  EXPECT_NE(run.err.find("no form file is named"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1829"), std::string::npos) << run.err;
}

// --escapes would send the plug-in's escapes a second time: refused.
TEST_F(PrintTest, EscapesAreRefusedSinceThePluginSendsThem) {
  const ToolRun run = Print({"--escapes", File("x.pxl").string()});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(run.err.find("plug-in sends"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(File("x.pxl")));
}

// A temporary folder that fills up while a job keeps its pages in the page
// store (collated copies): nobody answers the driver's "try again?", so the
// job ends, and fails naming the folder that is full and the disk-full
// error once, not a stale one.
// A DEVMODE that does not fit where it is saved leaves the file there as it
// was and nothing beside it.
TEST_F(PrintTest, AFullDiskFailsTheJobWithTheDiskFullError) {
  ASSERT_EQ(0, Print({"--pages", "1", File("w.pxl").string()}).status);
  const std::string temp = (dir_ / "root" / "drive_c" / "temp").string();
  fs::create_directories(temp);
  fs::create_directories(File("small"));
  const auto run = InMountNamespace(
      "mount -t tmpfs -o size=64k tmpfs \"$1\" && exec \"$2\" --pages 3 --set 12=2 --set 18=1 \"$3\"",
      {temp, kPrint, File("job.pxl").string()}, env_, File("full"));
  if (!run) GTEST_SKIP() << "no mount namespace for a small tmpfs here";
  EXPECT_EQ(1, run->status) << run->err;
  EXPECT_NE(run->err.find(": the temporary folder C:\\temp\\ (" + temp + "): the disk is full (error 112)\n"),
            std::string::npos)
      << run->err;
  EXPECT_EQ(1, std::count(run->err.begin(), run->err.end(), '\n')) << run->err;
  EXPECT_EQ(std::string::npos, run->err.find("error 112: ")) << run->err;
  EXPECT_FALSE(fs::exists(File("job.pxl")));

  // The folder fills under a picture (the document's photo, or a CMYK JPEG
  // the tool draws itself) while the pages are kept for collated copies or
  // a booklet: the failure names the folder and the full disk too.
  {
    const std::vector<std::uint8_t> cmyk = JpegWithProfile(800, 600, 0, 4);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(File("cmyk.jpg").c_str(), "wb"), std::fclose);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(cmyk.size(), std::fwrite(cmyk.data(), 1, cmyk.size(), f.get()));
  }
  struct PictureCase {
    const char* what;
    std::vector<std::string> args;
    const char* where;
  };
  const PictureCase pictures[] = {
      {"collated copies", {"--set", "12=2", "--set", "18=1"}, "page 1: StretchDIBits failed"},
      {"booklet", {"--set", "321=2"}, "page 1: StretchDIBits failed"},
      {"CMYK JPEG, collated copies", {"--jpeg", File("cmyk.jpg").string(), "--set", "12=2", "--set", "18=1"},
       "the JPEG of page 1: StretchDIBits failed"},
  };
  for (const PictureCase& c : pictures) {
    SCOPED_TRACE(c.what);
    std::string script = "mount -t tmpfs -o size=128k tmpfs \"$1\" && exec \"$2\" --pages 3";
    std::vector<std::string> args = {temp, kPrint};
    for (const std::string& a : c.args) {
      args.push_back(a);
      script += " \"$" + std::to_string(args.size()) + "\"";
    }
    args.push_back(File("picture.pxl").string());
    script += " \"$" + std::to_string(args.size()) + "\"";
    const auto picture = InMountNamespace(script, args, env_, File("picture"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(1, picture->status) << picture->err;
    EXPECT_NE(picture->err.find(std::string(c.where) + ": the temporary folder C:\\temp\\ (" + temp +
                                "): the disk is full (error 112)\n"),
              std::string::npos)
        << picture->err;
    EXPECT_EQ(1, std::count(picture->err.begin(), picture->err.end(), '\n')) << picture->err;
    EXPECT_FALSE(fs::exists(File("picture.pxl")));
  }

  // A spool folder that fills under a plain job: the spooler's refusal is
  // the cause, with the error its write met (kept in the job's record: the
  // driver's calls after the refused write may have cleared it), whichever
  // page the disk filled on.
  const std::string spool = (dir_ / "root" / "drive_c" / "Windows" / "System32" / "spool" / "PRINTERS").string();
  ASSERT_TRUE(fs::is_directory(spool));
  for (const char* size : {"200k", "600k"}) {
    SCOPED_TRACE(size);
    const auto plain = InMountNamespace(
        std::string("mount -t tmpfs -o size=") + size + " tmpfs \"$1\" && exec \"$2\" --pages 3 \"$3\"",
        {spool, kPrint, File("plain.pxl").string()}, env_, File(std::string("spool-") + size));
    ASSERT_TRUE(plain);
    EXPECT_EQ(1, plain->status) << plain->err;
    EXPECT_NE(plain->err.find(": the spooler did not take the job's data: the disk is full (error 112)\n"),
              std::string::npos)
        << plain->err;
    EXPECT_EQ(1, std::count(plain->err.begin(), plain->err.end(), '\n')) << plain->err;
    EXPECT_FALSE(fs::exists(File("plain.pxl")));
  }

  // The smallest tmpfs (one page) holds less than a DEVMODE.
  const auto save = InMountNamespace(
      "mount -t tmpfs -o size=4k tmpfs \"$1\" && echo old > \"$1/keep.dm\" && \"$2\" --save-devmode \"$1/keep.dm\" "
      "\"$3\"; status=$?; cat \"$1/keep.dm\"; ls \"$1\"; exit $status",
      {File("small").string(), kPrint, File("saved.pxl").string()}, env_, File("save"));
  ASSERT_TRUE(save);
  EXPECT_EQ(1, save->status) << save->err;
  EXPECT_NE(save->err.find("cannot write " + File("small").string() + "/keep.dm: No space left on device"),
            std::string::npos)
      << save->err;
  EXPECT_EQ("old\nkeep.dm\n", save->out);
}

// Each failure is one line naming its cause, with the error set where it
// happened: the spooler refusing the job's data (not the drawing call that
// passed it on), an output folder that is not there (found when the job
// starts), a refused setting with its value, a DEVMODE file too short, a
// job header the job-attribute library gives no text for (not the drawing
// call that began the page).
TEST_F(PrintTest, EachFailureNamesItsCauseOnce) {
  std::ofstream(File("short.dm"), std::ios::binary) << std::string(100, '\0');
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::optional<std::string> fault;  // TARN_WRITEPRINTER_FAULT
    fs::path output;
    std::string message;  // all of stderr
    int status = 1;       // 2: a setting refused, as a wrong command line
    EnvChanges switches = {};
  } cases[] = {
      {"a write the spooler refuses", {}, "1:fail", File("failed.pxl"),
       "tarn-print: page 1: the spooler did not take the job's data: the print job was cancelled (error 63)\n"},
      {"a spool folder that is full", {}, "2:full", File("failed.pxl"),
       "tarn-print: page 1: the spooler did not take the job's data: the disk is full (error 112)\n"},
      {"no output folder", {}, std::nullopt, File("no/such/folder/failed.pxl"),
       "tarn-print: cannot write " + File("no/such/folder/failed.pxl").string() + ": No such file or directory\n"},
      {"a refused paper", {"--set", "8=262"}, std::nullopt, File("failed.pxl"),
       "tarn-print: setting 8 cannot be 262: the printer has no form of that paper (nor a size for it)\n", 2},
      {"a DEVMODE file too short", {"--devmode", File("short.dm").string()}, std::nullopt, File("failed.pxl"),
       "tarn-print: " + File("short.dm").string() + " holds no DEVMODE (dmSize 0)\n"},
      {"a job-attribute library that gives no N-up text", {}, std::nullopt, File("failed.pxl"),
       "tarn-print: page 1: the job header could not be built: the job-attribute library (the model's driver file "
       "3) gave no text for an attribute the job needs: it cannot be loaded, lacks the entry, or answered failure "
       "(error -510)\n",
       1, {{"TARN_QJCL_FAIL", "Nup"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = c.args;
    args.push_back(c.output.string());
    EnvChanges env = env_;
    env["TARN_WRITEPRINTER_FAULT"] = c.fault;
    env.insert(c.switches.begin(), c.switches.end());
    const ToolRun run = RunTool(kPrint, args, env, dir_ / "failed");
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(c.message, run.err);
    EXPECT_FALSE(fs::exists(c.output));
  }
}

// Every entry of the job-attribute library that the job's header asks for
// (as the library's log of a job shows them), answering failure: the host
// address drops out of the header and the job prints without it; any other
// fails the job, named as the header that could not be built.
TEST_F(PrintTest, AJobAttributeTheHeaderCannotHaveFailsTheJobNamingTheHeader) {
  EnvChanges logged = env_;
  logged["TARN_QJCL_LOG"] = File("qjcl.log").string();
  ASSERT_EQ(0, RunTool(kPrint, {File("logged.pxl").string()}, logged, dir_ / "logged").status);
  std::set<std::string> entries;
  std::istringstream lines(ReadText(File("qjcl.log")));
  for (std::string line; std::getline(lines, line);) entries.insert(line.substr(0, line.find(' ')));
  ASSERT_TRUE(entries.count("Nup") != 0 && entries.count("HostAddress") != 0) << ReadText(File("qjcl.log"));
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry);
    EnvChanges failing = env_;
    failing["TARN_QJCL_FAIL"] = entry;
    fs::remove(File("failing.pxl"));
    const ToolRun run = RunTool(kPrint, {File("failing.pxl").string()}, failing, dir_ / "failing");
    if (entry == "HostAddress") {
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_FALSE(HasPjl(tarnpxl::DecodeJob(ReadBytes(File("failing.pxl"))), "@HOAD="));
      continue;
    }
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(run.err,
              "tarn-print: page 1: the job header could not be built: the job-attribute library (the model's driver "
              "file 3) gave no text for an attribute the job needs: it cannot be loaded, lacks the entry, or answered "
              "failure (error -510)\n");
    EXPECT_FALSE(fs::exists(File("failing.pxl")));
  }
}

// What killed tools leave behind (a job copied out beside the user's file,
// a module installed beside the driver's, a saved DEVMODE) carries the id of
// the process that wrote it: the next run removes such files of processes
// that have ended, and leaves a live writer's alone.
TEST_F(PrintTest, WhatKilledToolsLeftBehindIsRemovedByTheNextRun) {
  ASSERT_EQ(0, Print({"--pages", "1", File("first.pxl").string()}).status);
  fs::path driverDir;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "root"))
    if (e.path().filename() == "libtarnui.so") driverDir = e.path().parent_path();
  ASSERT_FALSE(driverDir.empty());
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(ended, waitpid(ended, nullptr, 0));
  const std::string dead = std::to_string(ended), live = std::to_string(getpid());
  const std::vector<fs::path> leftovers = {File("job.pxl.tarn-copy-" + dead + "-a1B2c3"),
                                           driverDir / ("libtarnui.so.new-" + dead),
                                           File("saved.dm.new-" + dead)};
  const fs::path inUse = File("job.pxl.tarn-copy-" + live + "-d4E5f6");
  for (const fs::path& f : leftovers) std::ofstream(f) << "half written";
  std::ofstream(inUse) << "being written";
  const ToolRun run = Print({"--save-devmode", File("saved.dm").string(), File("job.pxl").string()});
  ASSERT_EQ(0, run.status) << run.err;
  for (const fs::path& f : leftovers) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::exists(inUse));
  EXPECT_TRUE(tarnpxl::DecodeJob(ReadBytes(File("job.pxl"))).Ok());
  EXPECT_GT(fs::file_size(File("saved.dm")), 0u);
}

// Outputs that are no regular file: a named pipe gets the job (and the
// saved DEVMODE) for its reader and stays a pipe; a symbolic link leads both
// to the files it names and stays a link; a device node (the null device,
// made in the test's folder where this process may make one) takes them
// and stays that device.
TEST_F(PrintTest, OutputsIntoPipesAndDevicesAndThroughLinks) {
  const auto kind = [](const fs::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  };
  tarn::testing::PipeReader jobReader(File("job.pipe"));
  tarn::testing::PipeReader devmodeReader(File("dm.pipe"));
  ASSERT_TRUE(jobReader.ok() && devmodeReader.ok());
  const ToolRun piped = Print({"--pages", "1", "--save-devmode", File("dm.pipe").string(), File("job.pipe").string()});
  const std::string job = jobReader.Collect(), devmode = devmodeReader.Collect();
  ASSERT_EQ(0, piped.status) << piped.err;
  const tarnpxl::Job decoded = tarnpxl::DecodeJob(std::vector<std::uint8_t>(job.begin(), job.end()));
  EXPECT_TRUE(decoded.Ok()) << (decoded.problems.empty() ? "" : decoded.problems[0].reason);
  EXPECT_EQ(1u, All(decoded, "BeginPage").size());
  EXPECT_GT(devmode.size(), 0u);
  EXPECT_EQ(static_cast<mode_t>(S_IFIFO), kind(File("job.pipe")));
  EXPECT_EQ(static_cast<mode_t>(S_IFIFO), kind(File("dm.pipe")));

  fs::create_directories(File("real"));
  fs::create_symlink("real/job.pxl", File("job.link"));
  fs::create_symlink(File("real/saved.dm"), File("dm.link"));
  const ToolRun linked = Print({"--pages", "1", "--save-devmode", File("dm.link").string(), File("job.link").string()});
  ASSERT_EQ(0, linked.status) << linked.err;
  EXPECT_EQ(static_cast<mode_t>(S_IFLNK), kind(File("job.link")));
  EXPECT_EQ(static_cast<mode_t>(S_IFLNK), kind(File("dm.link")));
  EXPECT_TRUE(tarnpxl::DecodeJob(ReadBytes(File("real/job.pxl"))).Ok());
  EXPECT_EQ(devmode, ReadText(File("real/saved.dm")));

  if (mknod(File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device node may be made here: " << std::strerror(errno);
  const ToolRun nulled = Print({"--pages", "1", "--save-devmode", File("null").string(), File("null").string()});
  EXPECT_EQ(0, nulled.status) << nulled.err;
  struct stat st {};
  ASSERT_EQ(0, lstat(File("null").c_str(), &st));
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(makedev(1, 3), st.st_rdev);
  EXPECT_EQ(0, st.st_size);
  // Nothing was staged beside any output.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().find(".tarn-") != std::string::npos ||
        e.path().filename().string().find(".new-") != std::string::npos)
      names.push_back(e.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{}, names);
}

// A file the user may not write is refused by each writer, saying so, and
// stays as it was (also for root, whom its mode does not stop); a file that
// may be written is replaced and keeps its mode.
TEST_F(PrintTest, AFileTheUserMayNotWriteIsRefusedAndAReplacedOneKeepsItsMode) {
  const auto mode = [](const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  const struct {
    const char* label;
    std::string program;
    std::function<std::vector<std::string>(const std::string&)> args;
    std::function<std::string(const std::string&)> refusal;  // all of stderr
  } writers[] = {
      {"tarn-print --save-devmode", kPrint,
       [&](const std::string& f) { return std::vector<std::string>{"--save-devmode", f, File("job.pxl").string()}; },
       [](const std::string& f) { return "tarn-print: cannot write " + f + ": Permission denied\n"; }},
      {"tarn-ui --save-devmode", kUi,
       [](const std::string& f) { return std::vector<std::string>{"--document", "--apply", "--save-devmode", f}; },
       [](const std::string& f) { return "tarn-ui: cannot write " + f + ": Permission denied\n"; }},
      {"tarn-print's job", kPrint, [](const std::string& f) { return std::vector<std::string>{"--pages", "1", f}; },
       [](const std::string& f) { return "tarn-print: cannot write " + f + ": Permission denied\n"; }},
  };
  int n = 0;
  for (const auto& w : writers) {
    SCOPED_TRACE(w.label);
    const fs::path locked = File("locked" + std::to_string(n)), open = File("open" + std::to_string(n));
    ++n;
    std::ofstream(locked) << "kept\n";
    std::ofstream(open) << "old\n";
    ASSERT_EQ(0, chmod(locked.c_str(), 0444));
    ASSERT_EQ(0, chmod(open.c_str(), 0640));
    const ToolRun refused = RunTool(w.program, w.args(locked.string()), env_, File("refused"));
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(refused.err.find(w.refusal(locked.string())), std::string::npos) << refused.err;
    EXPECT_EQ("kept\n", ReadText(locked));
    EXPECT_EQ(0444u, mode(locked));
    const ToolRun replaced = RunTool(w.program, w.args(open.string()), env_, File("replaced"));
    EXPECT_EQ(0, replaced.status) << replaced.err;
    EXPECT_GT(fs::file_size(open), 4u);
    EXPECT_NE("old\n", ReadText(open));
    EXPECT_EQ(0640u, mode(open));
  }
}

// Each of the four writers (the job's output, both saved DEVMODEs, a
// favourite's export) as a plain user and as root, onto files of other
// owners in a world-writable folder and in a sticky one: a file the user may
// not write is refused before any work (the run's other output is not
// made); one that is written keeps its owner, group and mode.
TEST_F(PrintTest, EveryWriterAsksWhetherTheUserMayWriteAndKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other owners can only be set up by root";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user \"nobody\" to write as a plain user";
  std::string setpriv;
  for (const char* at : {"/usr/bin/setpriv", "/bin/setpriv"})
    if (access(at, X_OK) == 0) setpriv = at;
  if (setpriv.empty()) GTEST_SKIP() << "no setpriv to run the tools as the plain user";
  const uid_t plain = nobody->pw_uid;
  const gid_t plainGroup = nobody->pw_gid;
  constexpr uid_t kOther = 4711;  // neither root nor the plain user
  ASSERT_EQ(0, chmod(dir_.c_str(), 0755));
  for (const char* folder : {"open", "plain-root"}) fs::create_directory(File(folder));
  ASSERT_EQ(0, chmod(File("open").c_str(), 0777));
  fs::create_directory(File("sticky"));
  ASSERT_EQ(0, chmod(File("sticky").c_str(), 01777));
  ASSERT_EQ(0, chown(File("plain-root").c_str(), plain, plainGroup));

  // Each user's own installation, with a favourite of its own to export.
  const auto run = [&](bool asRoot, const std::string& program, const std::vector<std::string>& args,
                       const std::string& stem) {
    if (asRoot) return RunTool(program, args, env_, File(stem));
    std::vector<std::string> all{"--reuid=" + std::to_string(plain), "--regid=" + std::to_string(plainGroup),
                                 "--clear-groups", program};
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(setpriv, all, {{"TARN_ROOT", File("plain-root").string()}}, File(stem));
  };
  std::string favourite[2];
  for (const bool asRoot : {false, true}) {
    const std::string who = asRoot ? "root" : "plain";
    const ToolRun installed = run(asRoot, kPrint, {"--pages", "1", File("open/" + who + ".pxl").string()}, who);
    ASSERT_EQ(0, installed.status) << installed.err;
    const ToolRun saved = run(asRoot, kUistore, {"save", "Office TQ820", "Mine"}, who);
    ASSERT_EQ(0, saved.status) << saved.err;
    favourite[asRoot] = saved.out.substr(0, saved.out.find('\n'));
  }

  struct Writer {
    const char* label;
    std::string program;
    // The arguments writing `target`, with a second output `other` made only
    // once the work is done (empty: the writer has none).
    std::function<std::vector<std::string>(const std::string& target, const std::string& other, bool asRoot)> args;
    std::function<std::string(const std::string& target)> refusal;
  };
  const Writer writers[] = {
      {"tarn-print's job", kPrint,
       [](const std::string& t, const std::string& o, bool) {
         return std::vector<std::string>{"--pages", "1", "--save-devmode", o, t};
       },
       [](const std::string& t) { return "tarn-print: cannot write " + t + ": Permission denied\n"; }},
      {"tarn-print --save-devmode", kPrint,
       [](const std::string& t, const std::string& o, bool) {
         return std::vector<std::string>{"--pages", "1", "--save-devmode", t, o};
       },
       [](const std::string& t) { return "tarn-print: cannot write " + t + ": Permission denied\n"; }},
      {"tarn-ui --save-devmode", kUi,
       [](const std::string& t, const std::string& o, bool) {
         return std::vector<std::string>{"--document", "--apply", "--out", o, "--save-devmode", t};
       },
       [](const std::string& t) { return "tarn-ui: cannot write " + t + ": Permission denied\n"; }},
      {"tarn-uistore export", kUistore,
       [&](const std::string& t, const std::string&, bool asRoot) {
         return std::vector<std::string>{"export", "Office TQ820", favourite[asRoot], t};
       },
       [&](const std::string& t) {
         return "tarn-uistore: favourite " + favourite[0] + " cannot be exported to \"" + t +
                "\": the file may not be written\n";
       }},
  };
  struct Target {
    const char* label;
    bool asRoot;
    const char* folder;
    uid_t owner;
    mode_t mode;
    bool refused;
  };
  const Target targets[] = {
      {"another user's 644 file in a world-writable folder", false, "open", kOther, 0644, true},
      {"root's 600 file in a world-writable folder", false, "open", 0, 0600, true},
      {"another user's 644 file in a sticky folder", false, "sticky", kOther, 0644, true},
      {"another user's 666 file in a sticky folder", false, "sticky", kOther, 0666, false},
      {"the user's own 640 file in a sticky folder", false, "sticky", plain, 0640, false},
      {"a user's 600 file in a world-writable folder, as root", true, "open", kOther, 0600, false},
      {"a user's 640 file in a sticky folder, as root", true, "sticky", kOther, 0640, false},
  };
  int n = 0;
  for (const Writer& w : writers) {
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(w.label) + ": " + t.label);
      const std::string stem = "case" + std::to_string(n++);
      const std::string target = File(std::string(t.folder) + "/" + stem).string();
      const std::string other = File(std::string(t.asRoot ? "open" : "sticky") + "/" + stem + ".other").string();
      const gid_t group = t.owner == plain ? plainGroup : t.owner;
      std::ofstream(target) << "theirs\n";
      ASSERT_EQ(0, chown(target.c_str(), t.owner, group));
      ASSERT_EQ(0, chmod(target.c_str(), t.mode));
      const ToolRun r = run(t.asRoot, w.program, w.args(target, other, t.asRoot), stem);
      struct stat st {};
      ASSERT_EQ(0, stat(target.c_str(), &st));
      EXPECT_EQ(t.owner, st.st_uid);
      EXPECT_EQ(group, st.st_gid);
      EXPECT_EQ(t.mode, st.st_mode & 07777);
      if (t.refused) {
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(w.refusal(target), r.err);
        EXPECT_EQ("theirs\n", ReadText(target));
        EXPECT_FALSE(fs::exists(other)) << "the work was done before the refusal";
      } else {
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_GT(fs::file_size(target), 7u);
      }
    }
  }
}

// An output that names a file the run reads (or the run's other output),
// also through a link, is a wrong command line: refused before anything is
// read or written, and the file stays as it was.
TEST_F(PrintTest, AnOutputThatIsAlsoAnInputIsRefused) {
  std::ofstream(File("in")) << "the input\n";
  fs::create_symlink(File("in"), File("in.link"));
  const std::string in = File("in").string(), link = File("in.link").string();
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {kPrint, {"--jpeg", in, in}, "the output " + in + " is the JPEG (--jpeg)"},
      {kPrint, {"--jpeg", in, link}, "the output " + link + " is the JPEG (--jpeg)"},
      {kPrint, {"--devmode", in, in}, "the output " + in + " is the DEVMODE read (--devmode)"},
      {kPrint, {"--devmode", in, "--save-devmode", link, File("job.pxl").string()},
       "--save-devmode " + link + " is the DEVMODE read (--devmode)"},
      {kPrint, {"--save-devmode", in, in}, "--save-devmode " + in + " is the output"},
      {kPrint, {"--save-devmode", File("new").string(), File("new").string()},
       "--save-devmode " + File("new").string() + " is the output"},
      {kUi, {"--document", "--apply", "--devmode", in, "--save-devmode", link},
       "--save-devmode " + link + " is the DEVMODE read (--devmode)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const ToolRun r = RunTool(c.program, c.args, env_, File("clash"));
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find(": " + c.said + "\n")) << r.err;
    EXPECT_EQ("the input\n", ReadText(File("in")));
    EXPECT_FALSE(fs::exists(File("new")));
    EXPECT_FALSE(fs::exists(File("job.pxl")));
  }
}

// The spooler's job files left in its folder (none once every job ended).
std::vector<std::string> SpoolFiles(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root / "drive_c" / "Windows" / "System32" / "spool" / "PRINTERS", ec))
    names.push_back(e.path().filename().string());
  return names;
}

// Whether the file holds `text` before `limit` passes.
bool WaitForText(const fs::path& file, const std::string& text,
                 std::chrono::steady_clock::duration limit = std::chrono::minutes(5)) {
  for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    if (ReadText(file).find(text) != std::string::npos) return true;
  return false;
}

// Reads a named pipe to its end (all its writers gone).
std::string ReadPipe(const fs::path& pipe) {
  const int fd = open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
  std::string got;
  char buffer[65536];
  for (ssize_t n; fd >= 0 && ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR));)
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  if (fd >= 0) close(fd);
  return got;
}

// Named pipes nobody reads yet: tarn-print says it waits for a reader of
// each (the saved DEVMODE's, then the job's) and writes each whole once
// its reader comes.
TEST_F(PrintTest, AnOutputPipeWithoutAReaderIsWaitedForSayingSo) {
  ASSERT_EQ(0, mkfifo(File("dm.pipe").c_str(), 0600));
  ASSERT_EQ(0, mkfifo(File("job.pipe").c_str(), 0600));
  StartedTool tool(kPrint, {"--pages", "1", "--save-devmode", File("dm.pipe").string(), File("job.pipe").string()},
                   env_, File("waiting"));
  const fs::path err = File("waiting.err");
  ASSERT_TRUE(WaitForText(err, "tarn-print: waiting for a reader of " + File("dm.pipe").string() + "\n"))
      << ReadText(err);
  const std::string devmode = ReadPipe(File("dm.pipe"));
  ASSERT_TRUE(WaitForText(err, "tarn-print: waiting for a reader of " + File("job.pipe").string() + "\n"))
      << ReadText(err);
  const std::string job = ReadPipe(File("job.pipe"));
  const ToolRun run = tool.Wait();
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_GT(devmode.size(), sizeof(DEVMODEW));
  EXPECT_TRUE(tarnpxl::DecodeJob(std::vector<std::uint8_t>(job.begin(), job.end())).Ok());
  EXPECT_EQ(std::vector<std::string>{}, SpoolFiles(dir_ / "root"));
}

// The reader of the job's pipe goes away part-way: tarn-print is not killed
// by the broken pipe but says what happened, exits 1 and leaves no spool
// files behind. The pipe holds one page, so the job cannot fit in it.
TEST_F(PrintTest, AnOutputPipeWhoseReaderGoesAwayFailsTheJobSayingSo) {
  const fs::path pipe = File("job.pipe");
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  StartedTool tool(kPrint, {"--pages", "3", pipe.string()}, env_, File("gone"));
  // The first bytes of the job, then the reader closes its end.
  std::size_t got = 0;
  char buffer[1024];
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
       got == 0 && std::chrono::steady_clock::now() < end;) {
    const ssize_t n = read(reader, buffer, sizeof buffer);
    if (n > 0) got += static_cast<std::size_t>(n);
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close(reader);
  ASSERT_GT(got, 0u);
  const ToolRun run = tool.Wait();
  EXPECT_EQ(1, run.status) << run.err;
  EXPECT_EQ("tarn-print: the reader of " + pipe.string() + " went away before it had the whole job\n", run.err);
  EXPECT_EQ(std::vector<std::string>{}, SpoolFiles(dir_ / "root"));
  struct stat st {};
  ASSERT_EQ(0, lstat(pipe.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// An interrupt (SIGINT, SIGTERM) while tarn-print waits for the reader of
// its output pipe deletes the job: the tool says so and fails as a deleted
// job fails (exit status 1), the pipe gets nothing, and the spool folder
// holds nothing of the job (not only after the next job's sweep).
TEST_F(PrintTest, AnInterruptWhileTheOutputPipeWaitsDeletesTheJob) {
  const struct {
    int signal;
    const char* name;
  } interrupts[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
  for (const auto& i : interrupts) {
    SCOPED_TRACE(i.name);
    const fs::path pipe = File(std::string(i.name) + ".pipe");
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    StartedTool tool(kPrint, {"--pages", "1", pipe.string()}, env_, File(i.name));
    const fs::path err = File(std::string(i.name) + ".err");
    ASSERT_TRUE(WaitForText(err, "tarn-print: waiting for a reader of " + pipe.string() + "\n")) << ReadText(err);
    // The job is spooled whole meanwhile: its bytes and its record.
    std::vector<std::string> spooled = SpoolFiles(dir_ / "root");
    std::sort(spooled.begin(), spooled.end());
    ASSERT_EQ(2u, spooled.size());
    EXPECT_EQ(spooled[0].substr(0, 5) + ".SHD", spooled[0]);
    EXPECT_EQ(spooled[0].substr(0, 5) + ".SPL", spooled[1]);
    ASSERT_EQ(0, kill(tool.pid(), i.signal));
    const ToolRun run = tool.Wait();
    EXPECT_EQ(1, run.status) << run.err;
    const std::size_t said = run.err.find("tarn-print: interrupted: deleting the job\n");
    EXPECT_NE(std::string::npos, said) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(" was deleted\n", said)) << run.err;
    EXPECT_EQ(std::vector<std::string>{}, SpoolFiles(dir_ / "root"));
    // Still a pipe, and nothing was written into it: a reader finds no writer.
    struct stat st {};
    ASSERT_EQ(0, lstat(pipe.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    char byte = 0;
    EXPECT_EQ(0, read(reader, &byte, 1));
    close(reader);
  }
}

// A reader that opened the output pipe but reads nothing holds the job's
// copy once the pipe is full: one interrupt still deletes the job and ends
// the run (exit 1), leaving nothing in the spool folder, without a second.
TEST_F(PrintTest, AnInterruptWhileThePipesReaderReadsNothingDeletesTheJob) {
  const fs::path pipe = File("stalled.pipe");
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  StartedTool tool(kPrint, {"--pages", "6", pipe.string()}, env_, File("stalled"));
  const fs::path err = File("stalled.err");
  ASSERT_TRUE(WaitForText(err, "tarn-print: waiting for a reader of " + pipe.string() + "\n")) << ReadText(err);
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // The writer has filled the pipe: it waits for a read that never comes.
  const int capacity = fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  int queued = 0;
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
       queued < capacity && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    ASSERT_EQ(0, ioctl(reader, FIONREAD, &queued));
  ASSERT_EQ(capacity, queued) << "the job fills the pipe";
  ASSERT_EQ(0, kill(tool.pid(), SIGINT));
  // A hang guard only: the run ends on its own once the job is deleted.
  siginfo_t info{};
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
       info.si_pid == 0 && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    ASSERT_EQ(0, waitid(P_PID, static_cast<id_t>(tool.pid()), &info, WEXITED | WNOHANG | WNOWAIT));
  if (info.si_pid == 0) kill(tool.pid(), SIGKILL);
  const ToolRun run = tool.Wait();
  close(reader);
  ASSERT_NE(0, info.si_pid) << "one interrupt did not end the run";
  EXPECT_EQ(1, run.status) << run.err;
  const std::size_t said = run.err.find("tarn-print: interrupted: deleting the job\n");
  EXPECT_NE(std::string::npos, said) << run.err;
  EXPECT_NE(std::string::npos, run.err.find(" was deleted\n", said)) << run.err;
  EXPECT_EQ(std::vector<std::string>{}, SpoolFiles(dir_ / "root"));
}

// Eight jobs and a sheet start at once on one installation, three rounds:
// in the first all nine install the driver files and add the printer at
// once on a fresh installation; later starts check the installed files and
// find them there. Every job prints, each with its own settings (portrait or
// landscape, its own name), and the sheet stores the printer's settings
// meanwhile.
TEST_F(PrintTest, EightJobsAndASheetAtOnceAllSucceed) {
  constexpr int kJobs = 8;
  ASSERT_FALSE(fs::exists(dir_ / "root"));
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<StartedTool>> jobs;
    for (int i = 0; i < kJobs; ++i) {
      const std::string name = "r" + std::to_string(round) + "-" + std::to_string(i);
      jobs.push_back(std::make_unique<StartedTool>(
          kPrint,
          std::vector<std::string>{"--doc", "job " + name, "--set", i % 2 == 0 ? "7=1" : "7=2",
                                   File(name + ".pxl").string()},
          env_, File(name)));
    }
    StartedTool sheet(kUi, {"--device", "--apply"}, env_, File("sheet-" + std::to_string(round)));
    for (int i = 0; i < kJobs; ++i) {
      const std::string name = "r" + std::to_string(round) + "-" + std::to_string(i);
      const ToolRun run = jobs[static_cast<std::size_t>(i)]->Wait();
      ASSERT_EQ(0, run.status) << name << ": " << run.err;
      const tarnpxl::Job job = tarnpxl::DecodeJob(ReadBytes(File(name + ".pxl")));
      EXPECT_TRUE(job.Ok()) << name;
      EXPECT_TRUE(HasPjl(job, "@PJL COMMENT DNAME=job " + name)) << name;
      EXPECT_EQ(1u, All(job, "BeginPage").size()) << name;
      EXPECT_EQ(i % 2 == 0 ? 0 : 90, PageAngle(job)) << name << ": its own orientation";
    }
    const ToolRun ui = sheet.Wait();
    EXPECT_EQ(0, ui.status) << ui.err;
  }
  // Every job was delivered to its file: the spool folder keeps nothing of
  // any of them.
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_ / "root/drive_c/Windows/System32/spool/PRINTERS", ec))
    left.push_back(entry.path().filename().string());
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_TRUE(left.empty()) << left.size() << " files, the first " << left.front();
}

}  // namespace
}  // namespace tarnprinttest
