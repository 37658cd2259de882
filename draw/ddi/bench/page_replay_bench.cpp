// Cost of replaying stored pages against a plain copy of the same bytes:
// 100 stored pages of 256 KB each, replayed for 3 collated copies (page
// begin rewritten, data copied, EndPage) into a file, against reading the
// store's file and writing its bytes to a file 3 times. Both run in the same
// process; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../../bench/run_times.h"
#include "../../tests/spool_printer.h"
#include "tarndraw/job.h"
#include "tarndraw/job_info.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/page_replay.h"
#include "tarndraw/xl_ctm_cache.h"
#include "tarndraw/xl_stream.h"
#include "tarndraw/xl_writer.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"

namespace {

// Times the driver's replay of a stored job against a plain copy of the store's file, and prints
// the ratio of the two. Both benchmarks share one job, built on first use with all its pages
// already in the page store, so neither pays for writing the pages inside its timed loop. Each
// iteration writes the same output path afresh, and the reporter keeps the times from which main
// forms the ratio.
constexpr int kPages = 100;
constexpr std::uint32_t kPageBytes = 256 * 1024;
// One copy holds 100 * 262144 = 26214400 bytes of page data, so an iteration of the replay handles
// 78643200.
constexpr int kCopies = 3;
constexpr std::uint32_t kCopyPiece = 64 * 1024;  // the plain copy's reads and writes
constexpr char16_t kOutput[] = u"C:\\replay.out";

HANDLE BenchPrinter() {
  // Declared before the printer so that the root is in place when the printer is opened.
  static tarn::testing::TempRoot root;
  static HANDLE printer = [] {
    HANDLE h = nullptr;
    if (!tarndraw::testing::OpenSpoolerPrinter(u"Bench TQ820", &h)) std::abort();
    return h;
  }();
  return printer;
}

// A job of collated copies by the driver whose pages are all in the store.
struct StoredJob {
  // Owned by this object; the stream and the job objects hang from it and are released before it.
  DriverPdev* pdev = new DriverPdev();
  StoredJob() {
    pdev->stream = spl_StreamCreate(nullptr);
    if (spl_StreamOpen(pdev->stream, BenchPrinter()) != 0) std::abort();
    pdev->job.jobFlags = tarndraw::kJobStarted | tarndraw::kJobHeaderPrepared;
    pdev->pageCtmCache = xl_CtmCacheCreate(pdev, 1);
    if (job_CreateJobInfo(pdev) != 0) std::abort();
    JobSettings& js = pdev->jobSettings;
    js.colourMode = 2;
    js.sidesPerSheet = js.pagesPerSheet = 1;
    // The replay is given only the device, so the copy count reaches it through these settings. It
    // must equal the count used by the plain copy, or the ratio compares different amounts of
    // work.
    js.copies = kCopies;
    js.collateByDriver = 1;
    js.driverReplay = 1;
    xl_InvalidateStateCache(pdev);

    std::vector<std::uint8_t> bytes(kPageBytes);
    // The fixed seed gives the same page data in every run, and all pages store the same bytes.
    std::mt19937 rng(11);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
    PageBeginRecord record{};
    record.colourCode = tarndraw::kPageCodeColour;
    record.mediaSource = 1;
    record.sizeCode = 2;
    record.jobInfoColourCode = 2;
    if (job_OpenPageStore(pdev, 0, tarndraw::kStoreCapacityJob) != 0) std::abort();
    for (int i = 0; i < kPages; ++i) {
      const auto page = static_cast<std::uint16_t>(i);
      // The order makes up one page: open it, mark the page begin, write the data, end the page,
      // close it. The chain stops at the first failure. spl_Write returns the number of bytes
      // written, unlike the other calls, which return 0 on success.
      if (job_BeginStoredPage(pdev, page, tarndraw::kPageColourColour, tarndraw::kStoreReplay) != 0 ||
          spl_PageStoreMark(pdev->stream, tarndraw::kRecordPageBegin, sizeof record, &record) != 0 ||
          spl_Write(pdev->stream, kPageBytes, bytes.data()) != std::int32_t(kPageBytes) ||
          xl_EndPage(pdev, 0) != 0 || job_EndStoredPage(pdev, page) != 0)
        std::abort();
    }
  }
  ~StoredJob() {
    job_ClosePageStore(pdev);
    spl_StreamFree(pdev->stream);
    job_FreeJobObjects(pdev);
    delete pdev;
  }
};

StoredJob& Job() {
  // Its construction finishes after that of the temporary root, so at exit it is destroyed first,
  // while the root still exists.
  static StoredJob job;
  return job;
}

void BM_Replay(benchmark::State& state) {
  DriverPdev* pdev = Job().pdev;
  for (auto _ : state) {
    // Opening and closing the output are timed here, as they are in the plain copy.
    if (spl_SwitchToFile(pdev->stream, kOutput) != 0 || job_ReplayAll(pdev) != 0 ||
        spl_CloseFile(pdev->stream) != 0)
      std::abort();
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{kPages} * kPageBytes * kCopies);
}

void BM_PlainCopy(benchmark::State& state) {
  TempFile* store = &Job().pdev->stream->storeFile;
  // The length of the whole file, so whatever the store keeps besides the page data is copied and
  // counted as well.
  const std::uint32_t size = spl_TempFileSize(store);
  std::vector<std::uint8_t> piece(kCopyPiece);
  for (auto _ : state) {
    HANDLE out = CreateFileW(kOutput, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) std::abort();
    for (int copy = 0; copy < kCopies; ++copy) {
      // Each copy must start from the beginning, because the one before leaves the position at the
      // end of the file.
      if (spl_TempFileSeek(store, 0) != 0) std::abort();
      for (std::uint32_t at = 0; at < size;) {
        // The last piece is cut to what is left, so a short read can only mean a failure.
        const std::uint32_t n = size - at < kCopyPiece ? size - at : kCopyPiece;
        DWORD written = 0;
        if (spl_TempFileRead(store, piece.data(), n) != std::int32_t(n) ||
            !WriteFile(out, piece.data(), n, &written, nullptr) || written != n)
          std::abort();
        at += n;
      }
    }
    CloseHandle(out);
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t{size} * kCopies);
}

// Both need the same unit: the reporter keeps each time in its benchmark's own unit, and main
// divides one by the other.
BENCHMARK(BM_Replay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tarnbench::RunTimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double replay = reporter.Time("BM_Replay"), copy = reporter.Time("BM_PlainCopy");
  // A command-line filter can leave one of the two out; its time is then 0 and no ratio is
  // printed.
  if (replay > 0 && copy > 0) std::printf("replay / plain copy = %.2f (target: within 2)\n", replay / copy);
  benchmark::Shutdown();
  return 0;
}
