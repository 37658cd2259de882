// What the user forms of the spooler cost: a document sheet (tarn-ui
// --document --apply) and a print job (tarn-print) of the sample printer,
// each with no user form and with 2,000, measured side by side in one data
// folder. Each run is the tool as a user starts it, a child process; the
// forms are added and removed between the runs by this process. The ratios
// are printed at the end, against the target of at most 1.5 times the cost
// without forms.
//
//   tarn-forms-bench [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../draw/bench/run_times.h"
#include "bench_help.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"

extern char** environ;

namespace {

constexpr const char16_t* kPrinter = u"Office TQ820";  // the printer the tools install
constexpr int kManyForms = 2000;
// The most a run with many user forms may cost, in runs without any.
constexpr double kTarget = 1.5;

std::string g_root;  // the data folder the tools share with this process
std::string g_job;   // where tarn-print writes its job

// Runs `argv` with stdout and stderr thrown away; empty when it exited 0.
std::string RunTool(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return argv[0] + ": " + std::strerror(spawned);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return argv[0] + ": lost";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return argv[0] + " failed";
  return {};
}

std::string Tool(const char* relative) { return std::string(TARN_BINARY_DIR) + "/tools/" + relative; }

// Makes the printer's spooler hold exactly `count` user forms of this
// benchmark; empty when it does.
std::string SetUserForms(int count) {
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, &access)) return "the printer cannot be opened";
  std::string error;
  for (int i = 0; i < kManyForms && error.empty(); ++i) {
    std::u16string name = tarn_FromUtf8("Bench Form " + std::to_string(i));
    DWORD needed = 0;
    GetFormW(printer, name.data(), 1, nullptr, 0, &needed);
    const bool there = needed != 0;
    if (i < count && !there) {
      FORM_INFO_1W form{};
      form.Flags = FORM_USER;
      form.pName = name.data();
      form.Size = {100000 + i, 200000 + i};
      form.ImageableArea = {0, 0, form.Size.cx, form.Size.cy};
      if (!AddFormW(printer, 1, reinterpret_cast<LPBYTE>(&form))) error = "a form cannot be added";
    } else if (i >= count && there && !DeleteFormW(printer, name.data())) {
      error = "a form cannot be deleted";
    }
  }
  ClosePrinter(printer);
  return error;
}

void Run(benchmark::State& state, int forms, const std::vector<std::string>& argv) {
  if (const std::string error = SetUserForms(forms); !error.empty()) return state.SkipWithError(error.c_str());
  for (auto _ : state)
    if (const std::string error = RunTool(argv); !error.empty()) return state.SkipWithError(error.c_str());
}

std::vector<std::string> SheetRun() { return {Tool("tarn-ui/tarn-ui"), "--document", "--apply"}; }
std::vector<std::string> PrintRun() { return {Tool("tarn-print/tarn-print"), g_job}; }

const char* Verdict(bool met) { return met ? "met" : "missed"; }

void Summary(const tarnbench::RunTimesReporter& times) {
  std::printf("\nWith %d user forms, against none (target: at most %.1fx):\n", kManyForms, kTarget);
  for (const char* what : {"BM_DocumentSheet", "BM_PrintJob"}) {
    const double none = times.Time(std::string(what) + "/0"), many = times.Time(std::string(what) + "/2000");
    if (none > 0 && many > 0)
      std::printf("%s: %.2fx (%.0f ms against %.0f ms, %s)\n", what, many / none, many, none,
                  Verdict(many / none <= kTarget));
    else
      std::printf("%s: not measured\n", what);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (tarnbench::AsksForHelp(argc, argv))
    return tarnbench::ShowHelp(argv[0], "usage: tarn-forms-bench [Google Benchmark flags]\nGoogle Benchmark flags:\n");
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  std::string folder = (std::filesystem::temp_directory_path() / "tarn-forms-bench-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    std::fprintf(stderr, "tarn-forms-bench: cannot make a data folder\n");
    return 1;
  }
  g_root = folder;
  g_job = g_root + "/job.pxl";
  setenv("TARN_ROOT", g_root.c_str(), 1);
  tarn_ResetPlatform();
  // This process adds the forms as an administrator would.
  tarn_SetSpoolerCallerAdmin(1);
  int status = 0;
  // The first job installs the printer.
  if (const std::string error = RunTool(PrintRun()); !error.empty()) {
    std::fprintf(stderr, "tarn-forms-bench: the printer could not be installed: %s\n", error.c_str());
    status = 1;
  } else {
    const std::pair<const char*, std::vector<std::string>> runs[] = {{"BM_DocumentSheet", SheetRun()},
                                                                     {"BM_PrintJob", PrintRun()}};
    for (const auto& [name, command] : runs)
      for (int forms : {0, kManyForms})
        benchmark::RegisterBenchmark((std::string(name) + "/" + std::to_string(forms)).c_str(),
                                     [forms, command = command](benchmark::State& s) { Run(s, forms, command); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(2.0);
    tarnbench::RunTimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Summary(reporter);
  }
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(g_root, ignored);
  return status;
}
