// Cost of the PCL XL writer against the least any writer must do: appending
// the same bytes to a vector, in pieces of one encoded item (one point of a
// run, one state operator). Both run in the same process; the ratios are
// printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tarndraw/pdev.h"
#include "tarndraw/xl_writer.h"

namespace {

constexpr std::uint32_t kPoints = 100000;
constexpr int kStateCalls = 100000;

struct VectorSink {
  std::vector<std::uint8_t> bytes;
  static std::int32_t Write(void* self, std::uint32_t length, const void* data) {
    auto& v = static_cast<VectorSink*>(self)->bytes;
    const auto* p = static_cast<const std::uint8_t*>(data);
    v.insert(v.end(), p, p + length);
    return static_cast<std::int32_t>(length);
  }
};

struct Writer {
  VectorSink sink;
  DriverPdev pdev;
  Writer() {
    sink.bytes.reserve(1 << 20);
    pdev.stream = {&sink, &VectorSink::Write};
    xl_InvalidateStateCache(&pdev);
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
int StateCalls(DriverPdev* p) {
  int rc = 0;
  for (int i = 0; i < kStateCalls; ++i) {
    auto v = static_cast<std::uint8_t>((i / 5) & 1);
    switch (i % 5) {
      case 0: rc |= xl_SetPenWidth(p, static_cast<std::uint16_t>(v + 1)); break;
      case 1: rc |= xl_SetLineCap(p, v); break;
      case 2: rc |= xl_SetBrushGray(p, v); break;
      case 3: rc |= xl_SetRop(p, static_cast<std::uint8_t>(v ? 252 : 204)); break;
      default: rc |= xl_SetPaintTxMode(p, v); break;
    }
  }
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
  const auto& b = w.sink.bytes;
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
  std::vector<std::vector<std::uint8_t>> pieces;
  Writer w;
  for (int i = 0; i < kStateCalls; ++i) {
    std::size_t before = w.sink.bytes.size();
    auto v = static_cast<std::uint8_t>((i / 5) & 1);
    switch (i % 5) {
      case 0: xl_SetPenWidth(&w.pdev, static_cast<std::uint16_t>(v + 1)); break;
      case 1: xl_SetLineCap(&w.pdev, v); break;
      case 2: xl_SetBrushGray(&w.pdev, v); break;
      case 3: xl_SetRop(&w.pdev, static_cast<std::uint8_t>(v ? 252 : 204)); break;
      default: xl_SetPaintTxMode(&w.pdev, v); break;
    }
    pieces.emplace_back(w.sink.bytes.begin() + before, w.sink.bytes.end());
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
    w.sink.bytes.clear();
    XlPoint cur{3000, 3000};
    if (xl_LinePathPoints(&w.pdev, kPoints, pts.data(), &cur) != 0) state.SkipWithError("write");
    benchmark::DoNotOptimize(w.sink.bytes.data());
  }
}
void BM_Polyline_Vector(benchmark::State& state) { AppendPieces(state, PolylinePieces()); }

void BM_StateCalls_Writer(benchmark::State& state) {
  Writer w;
  for (auto _ : state) {
    w.sink.bytes.clear();
    if (StateCalls(&w.pdev) != 0) state.SkipWithError("write");
    benchmark::DoNotOptimize(w.sink.bytes.data());
  }
}
void BM_StateCalls_Vector(benchmark::State& state) { AppendPieces(state, StatePieces()); }

BENCHMARK(BM_Polyline_Writer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Polyline_Vector)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateCalls_Writer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateCalls_Vector)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration so that the ratios can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    for (const char* name : {"BM_Polyline", "BM_StateCalls"}) {
      auto w = times_.find(std::string(name) + "_Writer");
      auto v = times_.find(std::string(name) + "_Vector");
      if (w != times_.end() && v != times_.end() && v->second > 0)
        std::printf("%s: writer / vector append = %.2f (target: within 4)\n", name,
                    w->second / v->second);
    }
  }

 private:
  std::map<std::string, double> times_;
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
