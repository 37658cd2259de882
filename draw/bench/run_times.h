// A console reporter that keeps each benchmark's time per iteration (the
// median when runs are repeated), so that a benchmark program can print the
// ratios of runs measured in the same process.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace tarnbench {

class RunTimesReporter : public benchmark::ConsoleReporter {
 public:
  // The console reporter's output options (colour or not, tabular).
  using ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
        times_[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // Time per iteration of the benchmark `name`; 0 when it did not run.
  double Time(const std::string& name) const {
    auto it = times_.find(name);
    return it != times_.end() ? it->second : 0;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace tarnbench
