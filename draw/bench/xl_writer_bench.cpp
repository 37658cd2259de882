// Cost of the PCL XL writer writing into a page-store stream against the
// least any writer must do: appending the same bytes to a vector, in pieces
// of one encoded item (one point of a run, one state operator). Both run in the same process; the ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tarndraw/page_store.h"
#include "tarndraw/pdev.h"
#include "tarndraw/temp_file.h"
#include "tarndraw/xl_stream.h"
#include "tarndraw/xl_writer.h"
#include "../tests/spool_printer.h"
#include "run_times.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"

namespace {

constexpr std::uint32_t kPoints = 100000;
constexpr int kStateCalls = 100000;

// A writer into a page-store stream, as the driver writes a page it keeps
// for replay: the stream opens on a printer of the spooler stand-in (in a
// temporary root, which also holds the store's file) and sends it nothing.
HANDLE BenchPrinter() {
  static tarn::testing::TempRoot root;
  static HANDLE printer = [] {
    HANDLE h = nullptr;
    tarndraw::testing::OpenSpoolerPrinter(u"Bench TQ820", &h);
    return h;
  }();
  return printer;
}

struct Writer {
  XlOutputStream* stream = spl_StreamCreate(nullptr);
  DriverPdev pdev;
  Writer() {
    if (spl_StreamOpen(stream, BenchPrinter()) != 0) std::abort();
    Restart();
    pdev.stream = stream;
    xl_InvalidateStateCache(&pdev);
  }
  ~Writer() { spl_StreamFree(stream); }
  // An empty store with page 1 being written.
  void Restart() {
    if (stream->storeIndex.state == tarndraw::kIndexWriting) spl_PageStoreEnd(stream);
    spl_PageStoreClose(stream);
    if (spl_PageStoreOpen(stream, 1, tarndraw::kPageInfoSize, 4) != 0 || spl_PageStoreBegin(stream, 1) != 0)
      std::abort();
  }
  // Bytes of the page so far.
  std::uint32_t Stored() {
    if (spl_Flush(stream) != 0) std::abort();
    return spl_TempFileSize(&stream->storeFile);
  }
  // Ends page 1 and reads it back.
  std::vector<std::uint8_t> Page() {
    std::vector<std::uint8_t> out;
    std::uint8_t buffer[4096];
    std::int32_t n = 0;
    if (spl_PageStoreEnd(stream) != 0 || spl_PageStoreReadBegin(stream, 1) != 0) std::abort();
    while ((n = spl_PageStoreReadData(stream, sizeof buffer, buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
    return out;
  }
};

std::vector<XlPoint> Polyline() {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> step(-100, 100);
  std::vector<XlPoint> pts(kPoints);
  XlPoint p{3000, 3000};
  for (auto& q : pts) {
    p = {p.x + step(rng), p.y + step(rng)};
    q = p;
  }
  return pts;
}

// Every call changes a value, so every call writes.
int StateCall(DriverPdev* p, int i) {
  auto v = static_cast<std::uint8_t>((i / 5) & 1);
  switch (i % 5) {
    case 0: return xl_SetPenWidth(p, static_cast<std::uint16_t>(v + 1));
    case 1: return xl_SetLineCap(p, v);
    case 2: return xl_SetBrushGray(p, v);
    case 3: return xl_SetRop(p, static_cast<std::uint8_t>(v ? 252 : 204));
    default: return xl_SetPaintTxMode(p, v);
  }
}

int StateCalls(DriverPdev* p) {
  int rc = 0;
  for (int i = 0; i < kStateCalls; ++i) rc |= StateCall(p, i);
  return rc;
}

// The pieces to append: the writer's output cut where one item ends.
std::vector<std::vector<std::uint8_t>> PolylinePieces() {
  Writer w;
  auto pts = Polyline();
  XlPoint cur{3000, 3000};
  xl_LinePathPoints(&w.pdev, kPoints, pts.data(), &cur);
  // Runs are sbyte points here (2 bytes each) after a short header per run.
  std::vector<std::vector<std::uint8_t>> pieces;
  const auto b = w.Page();
  std::size_t at = 0;
  const std::size_t runs = (kPoints + kXlMaxRunPoints - 1) / kXlMaxRunPoints;
  const std::size_t header = (b.size() - 2u * kPoints) / runs;
  for (std::size_t r = 0; r < runs; ++r) {
    pieces.emplace_back(b.begin() + at, b.begin() + at + header);
    at += header;
    std::size_t n = r + 1 < runs ? kXlMaxRunPoints : kPoints - r * kXlMaxRunPoints;
    for (std::size_t i = 0; i < n; ++i, at += 2) pieces.emplace_back(b.begin() + at, b.begin() + at + 2);
  }
  return pieces;
}

std::vector<std::vector<std::uint8_t>> StatePieces() {
  Writer w;
  std::vector<std::uint32_t> ends;
  for (int i = 0; i < kStateCalls; ++i) {
    StateCall(&w.pdev, i);
    ends.push_back(w.Stored());
  }
  const auto b = w.Page();
  std::vector<std::vector<std::uint8_t>> pieces;
  std::uint32_t at = 0;
  for (std::uint32_t end : ends) {
    pieces.emplace_back(b.begin() + at, b.begin() + end);
    at = end;
  }
  return pieces;
}

void AppendPieces(benchmark::State& state, const std::vector<std::vector<std::uint8_t>>& pieces) {
  std::vector<std::uint8_t> out;
  out.reserve(1 << 20);
  for (auto _ : state) {
    out.clear();
    for (const auto& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_Polyline_Writer(benchmark::State& state) {
  auto pts = Polyline();
  Writer w;
  for (auto _ : state) {
    state.PauseTiming();
    w.Restart();
    state.ResumeTiming();
    XlPoint cur{3000, 3000};
    if (xl_LinePathPoints(&w.pdev, kPoints, pts.data(), &cur) != 0 || spl_Flush(w.stream) != 0)
      state.SkipWithError("write");
  }
}
void BM_Polyline_Vector(benchmark::State& state) { AppendPieces(state, PolylinePieces()); }

void BM_StateCalls_Writer(benchmark::State& state) {
  Writer w;
  for (auto _ : state) {
    state.PauseTiming();
    w.Restart();
    state.ResumeTiming();
    if (StateCalls(&w.pdev) != 0 || spl_Flush(w.stream) != 0) state.SkipWithError("write");
  }
}
void BM_StateCalls_Vector(benchmark::State& state) { AppendPieces(state, StatePieces()); }

// What the stream cannot avoid: its 2048-byte buffer appended to a fresh
// store file as many times as the state calls fill it. The rest of the
// writer's time is its own.
void BM_StateCalls_FileAppends(benchmark::State& state) {
  std::uint32_t total = 0;
  for (const auto& piece : StatePieces()) total += static_cast<std::uint32_t>(piece.size());
  std::vector<std::uint8_t> block(tarndraw::kStreamBufferSize, 0x5A);
  BenchPrinter();  // the temporary root
  TempFile file;
  spl_TempFileInit(&file, 0, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    spl_TempFileDelete(&file);
    if (spl_TempFileCreate(&file) != 0) state.SkipWithError("create");
    state.ResumeTiming();
    for (std::uint32_t at = 0; at < total; at += tarndraw::kStreamBufferSize) {
      const std::uint32_t n = std::min<std::uint32_t>(tarndraw::kStreamBufferSize, total - at);
      if (spl_TempFileWrite(&file, block.data(), n) != static_cast<std::int32_t>(n)) state.SkipWithError("write");
    }
  }
  spl_TempFileDelete(&file);
}

BENCHMARK(BM_Polyline_Writer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Polyline_Vector)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateCalls_Writer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateCalls_Vector)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateCalls_FileAppends)->Unit(benchmark::kMicrosecond);

// Prints the ratios of the runs.
class RatioReporter : public tarnbench::RunTimesReporter {
 public:
  void PrintRatios() const {
    for (const char* name : {"BM_Polyline", "BM_StateCalls"}) {
      const double w = Time(std::string(name) + "_Writer"), v = Time(std::string(name) + "_Vector");
      if (w > 0 && v > 0) std::printf("%s: writer / vector append = %.2f (target: within 4)\n", name, w / v);
    }
    const double w = Time("BM_StateCalls_Writer"), v = Time("BM_StateCalls_Vector");
    const double f = Time("BM_StateCalls_FileAppends");
    if (w > 0 && v > 0 && f > 0)
      std::printf("BM_StateCalls: file appends / vector append = %.2f, writer without them / vector append = %.2f\n",
                  f / v, (w - f) / v);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
