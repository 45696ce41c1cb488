#pragma once
// Runs the registered benchmarks and keeps the real time per iteration of
// each, so a program can print the ratio between two of them measured in the
// same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace bench {

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Real time per iteration, in the benchmark's time unit; 0 when it did not run.
  double Time(const std::string& name) const {
    auto it = times_.find(name);
    return it == times_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

// Prints "label: ratio (target ≤ limit) PASS/FAIL" and returns whether it holds.
inline bool PrintRatio(const char* label, double numerator, double denominator, double limit) {
  if (numerator <= 0 || denominator <= 0) {
    std::printf("%s: not measured\n", label);
    return false;
  }
  const double ratio = numerator / denominator;
  const bool ok = ratio <= limit;
  std::printf("%s: %.3f (target <= %.2f) %s\n", label, ratio, limit, ok ? "PASS" : "FAIL");
  return ok;
}

}  // namespace bench
