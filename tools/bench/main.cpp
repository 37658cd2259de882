// The driver against Ghostscript on one mixed A4 page (40 lines of text in
// two TrueType faces, 20 vector shapes, an 1800 x 1200 photo at 600 dpi):
// jobs of N pages printed through the GDI front into libtarndraw.so and the
// spooler stand-in, with JPEG and with lossless image compression, and the
// same page as PostScript turned into PCL XL by `gs -sDEVICE=pxlcolor`. Also
// the driver's JPEG compressor against libjpeg-turbo encoding the same rows
// with the same parameters into memory, as cjpeg does. Everything runs in
// one process; the ratios are printed at the end.
//
//   tarn-bench [--pages=N] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "tarntool/cli.h"
#include "tarntool/numbers.h"
#include "tarntool/whole_file.h"
#include "../../draw/bench/run_times.h"
#include "bench_help.h"
#include "bench_host.h"
#include "bench_page.h"
#include "jpeg_encode.h"
#include "tarnplat/msgbox.h"
#include "tarnrender/image.h"
#include "tarnrender/render.h"

namespace {

using namespace tarnbench;

int g_pages = 4;  // pages in each job (--pages=N)
// The most a JPEG page may cost, in encodes of its photo by libjpeg-turbo.
constexpr double kPageToPhotoTarget = 1.4;
// How many times Ghostscript's pages per second a JPEG job makes at least.
constexpr double kGhostscriptSpeedTarget = 5;
// The JPEG compressor's speed into memory, in percent of libjpeg-turbo's.
constexpr double kCompressSpeedTarget = 80;
DriverHost* g_host = nullptr;
std::string g_gs;
std::string g_psFile;

// What a benchmark measured besides its time, for the summary.
struct Measured {
  double bytesPerPage = 0;
  int photosRefused = 0;  // driver pages whose photo was refused
  bool ran = false;
};
std::map<std::string, Measured> g_measured;

void Fail(benchmark::State& state, const std::string& what) { state.SkipWithError(what.c_str()); }

void PrintThroughDriver(benchmark::State& state, const char* name, int compression) {
  const std::vector<std::uint8_t> devmode = g_host->Devmode(compression);
  if (devmode.empty()) return Fail(state, "the DcDevmode could not be built");
  std::uint64_t bytes = 0, pages = 0;
  int refused = 0;
  for (auto _ : state) {
    const DriverJob job = g_host->PrintJob(devmode, g_pages, false);
    if (!job.error.empty()) return Fail(state, job.error);
    bytes += job.bytes;
    pages += static_cast<std::uint64_t>(g_pages);
    refused += g_pages - job.photosDrawn;
  }
  state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  state.counters["bytes_per_page"] = pages != 0 ? static_cast<double>(bytes) / static_cast<double>(pages) : 0;
  g_measured[name] = {state.counters["bytes_per_page"].value, refused, true};
}

void BM_DriverJpeg(benchmark::State& state) { PrintThroughDriver(state, "BM_DriverJpeg", kCompressionJpeg); }
void BM_DriverLossless(benchmark::State& state) {
  PrintThroughDriver(state, "BM_DriverLossless", kCompressionLossless);
}

void BM_Ghostscript(benchmark::State& state) {
  if (g_gs.empty()) {
    state.SkipWithError("gs not found on PATH: the Ghostscript reference is not run");
    return;
  }
  const std::string output = g_host->WorkDir() + "/gs.pxl";
  std::uint64_t bytes = 0, pages = 0;
  for (auto _ : state) {
    const GhostscriptRun run = RunGhostscript(g_gs, g_psFile, output);
    if (!run.error.empty()) return Fail(state, run.error);
    bytes += run.bytes;
    pages += static_cast<std::uint64_t>(g_pages);
  }
  state.counters["pages_per_s"] = benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsRate);
  state.counters["bytes_per_page"] = pages != 0 ? static_cast<double>(bytes) / static_cast<double>(pages) : 0;
  g_measured["BM_Ghostscript"] = {state.counters["bytes_per_page"].value, 0, true};
}

// The photo's rows as the driver hands them to its compressor.
JpegJob PhotoJob() {
  JpegJob job;
  job.sourcePresent = true;
  job.bitsPerPixel = 24;
  job.width = kPhotoWidth;
  job.rows = kPhotoHeight;
  job.format = tarnrender::kImageFormatRgb;
  job.rawSize = static_cast<std::uint32_t>(PhotoBgr().size());
  return job;
}

std::uint32_t g_driverJpegBytes = 0;
std::size_t g_referenceJpegBytes = 0;

void BM_JpegCompress(benchmark::State& state) {
  const std::vector<std::uint8_t>& photo = PhotoBgr();
  std::vector<std::uint8_t> buffer(photo.size());
  TempFile file;
  spl_TempFileInit(&file, 0, nullptr);
  for (auto _ : state) {
    // The compressor reads its JPEG back over the rows.
    state.PauseTiming();
    std::memcpy(buffer.data(), photo.data(), photo.size());
    JpegJob job = PhotoJob();
    state.ResumeTiming();
    if (img_JpegCompress(&file, &job, buffer.data()) != tarnrender::kJpegDone) {
      spl_TempFileDelete(&file);
      return Fail(state, "img_JpegCompress failed");
    }
    g_driverJpegBytes = job.rawSize;
  }
  spl_TempFileDelete(&file);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(photo.size()));
}

void BM_LibjpegTurbo(benchmark::State& state) {
  const std::vector<std::uint8_t>& photo = PhotoBgr();
  for (auto _ : state) {
    const std::vector<std::uint8_t> jpeg = tarnpxl::test::EncodeJpeg(
        photo.data(), kPhotoWidth, kPhotoHeight, JCS_EXT_BGR, 3, tarnrender::kJpegQuality, true);
    g_referenceJpegBytes = jpeg.size();
    benchmark::DoNotOptimize(jpeg.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(photo.size()));
}

BENCHMARK(BM_DriverJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DriverLossless)->Unit(benchmark::kMillisecond)->UseRealTime();
// Ghostscript runs as a child process: only wall time says what it costs.
BENCHMARK(BM_Ghostscript)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_JpegCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurbo)->Unit(benchmark::kMillisecond);

// Takes --pages=N out of the arguments; empty when good, else what is
// wrong with it.
std::string TakePagesFlag(int* argc, char** argv) {
  int out = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strcmp(argv[i], "--pages") == 0) return "--pages takes its count after '=' (--pages=N)";
    if (std::strncmp(argv[i], "--pages=", 8) == 0) {
      if (!tarntool::ParseNumber(argv[i] + 8, 1, 1000, &g_pages))
        return "--pages takes a count from 1 to 1000, not " + tarntool::Quoted(argv[i] + 8);
    } else {
      argv[out++] = argv[i];
    }
  }
  *argc = out;
  return {};
}

// "met" or "missed", for a target beside what was measured.
const char* Verdict(bool met) { return met ? "met" : "missed"; }

void Summary(const tarnbench::RunTimesReporter& times) {
  std::printf("\nPages per job: %d\n", g_pages);
  const Measured& gs = g_measured["BM_Ghostscript"];
  const double gsPageTime = times.Time("BM_Ghostscript") / g_pages;
  for (const char* name : {"BM_DriverJpeg", "BM_DriverLossless"}) {
    const Measured& driver = g_measured[name];
    if (!driver.ran) continue;
    const double pageTime = times.Time(name) / g_pages;
    std::printf("%s: %.2f pages/s, %.0f bytes/page", name, pageTime > 0 ? 1e3 / pageTime : 0,
                driver.bytesPerPage);
    if (gs.ran && pageTime > 0 && gsPageTime > 0 && gs.bytesPerPage > 0)
      std::printf("; against Ghostscript: %.2fx the pages per second, %.2fx the bytes per page", gsPageTime / pageTime,
                  driver.bytesPerPage / gs.bytesPerPage);
    std::printf("\n");
    if (driver.photosRefused > 0)
      std::printf("  (%d pages printed without their photo: the driver refused the image)\n", driver.photosRefused);
  }
  if (gs.ran)
    std::printf("BM_Ghostscript: %.2f pages/s, %.0f bytes/page\n", gsPageTime > 0 ? 1e3 / gsPageTime : 0,
                gs.bytesPerPage);
  const Measured& jpeg = g_measured["BM_DriverJpeg"];
  const double jpegTime = times.Time("BM_DriverJpeg") / g_pages;
  if (gs.ran && jpeg.ran && jpegTime > 0 && gsPageTime > 0 && gs.bytesPerPage > 0)
    std::printf("Target with JPEG: at least %.0fx Ghostscript's pages per second (%s: %.2fx), no more bytes per "
                "page (%s: %.2fx)\n",
                kGhostscriptSpeedTarget, Verdict(gsPageTime / jpegTime >= kGhostscriptSpeedTarget), gsPageTime / jpegTime,
                Verdict(jpeg.bytesPerPage <= gs.bytesPerPage), jpeg.bytesPerPage / gs.bytesPerPage);
  else
    std::printf("Target with JPEG: at least %.0fx Ghostscript's pages per second, no more bytes per page (not "
                "measured: %s did not run)\n",
                kGhostscriptSpeedTarget, gs.ran ? "BM_DriverJpeg" : "Ghostscript");
  const double ours = times.Time("BM_JpegCompress"), reference = times.Time("BM_LibjpegTurbo");
  // What the whole mixed page costs against encoding its photo alone.
  if (jpeg.ran && jpegTime > 0 && reference > 0)
    std::printf("BM_DriverJpeg: one page costs %.2fx libjpeg-turbo's encode of its photo (target: at most %.1fx, "
                "%s)\n",
                jpegTime / reference, kPageToPhotoTarget, Verdict(jpegTime / reference <= kPageToPhotoTarget));
  if (ours > 0 && reference > 0)
    std::printf("img_JpegCompress: %.0f %% of libjpeg-turbo's speed into memory (target: at least %.0f %%, %s); "
                "%u against %zu JPEG bytes\n",
                100 * reference / ours, kCompressSpeedTarget, Verdict(100 * reference / ours >= kCompressSpeedTarget),
                g_driverJpegBytes, g_referenceJpegBytes);
}

}  // namespace

int main(int argc, char** argv) {
  // The tool's own flag first; Google Benchmark then lists its flags and ends.
  if (AsksForHelp(argc, argv)) {
    const std::string usage = "usage: tarn-bench [--pages=N] [Google Benchmark flags]\n"
                              "  --pages=N  pages in each job, 1 to 1000 (default " +
                              std::to_string(g_pages) + ")\nGoogle Benchmark flags:\n";
    return ShowHelp(argv[0], usage.c_str());
  }
  if (const std::string wrong = TakePagesFlag(&argc, argv); !wrong.empty()) {
    std::fprintf(stderr, "tarn-bench: %s\n", wrong.c_str());
    return 2;
  }
  // A --benchmark_out file that cannot be written is said before the
  // print host makes its data folder: the library would end the process at
  // once, leaving the folder behind.
  for (int i = 1; i < argc; ++i) {
    constexpr std::string_view kOut = "--benchmark_out=";
    const std::string_view arg = argv[i];
    if (arg.substr(0, kOut.size()) != kOut) continue;
    if (const std::string failure = tarntool::CheckWritable(std::string(arg.substr(kOut.size())));
        !failure.empty()) {
      std::fprintf(stderr, "tarn-bench: %s\n", failure.c_str());
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  // Nobody answers the driver's questions here: a "try again?" after a
  // failed write takes the answer that stops.
  tarnplat::SetInteractiveUser(false);
  DriverHost host;
  if (const std::string error = host.Start(); !error.empty()) {
    std::fprintf(stderr, "tarn-bench: the print host could not start: %s\n", error.c_str());
    return 1;
  }
  g_host = &host;
  g_gs = FindGhostscript();
  g_psFile = host.WorkDir() + "/page.ps";
  if (!g_gs.empty() && !WriteFile(g_psFile, PostScriptDocument(g_pages))) {
    std::fprintf(stderr, "tarn-bench: cannot write %s\n", g_psFile.c_str());
    return 1;
  }
  if (g_gs.empty()) std::printf("gs not found on PATH: the Ghostscript reference is not run\n");
  // Colours only on a terminal: a run written into a file has none of
  // their escapes.
  tarnbench::RunTimesReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                             : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  Summary(reporter);
  benchmark::Shutdown();
  g_host = nullptr;
  return 0;
}
