#pragma once
// Runs the registered benchmarks and keeps the real time per iteration of
// each (the fastest repetition when a benchmark is repeated), so a program
// can print the ratio between two of them measured in the same run.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "common/kernel_level.h"

namespace bench {

class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // The fastest of repeated runs: other work on the machine only ever
      // adds time, so the minimum is the cost of the code itself.
      const double time = run.GetAdjustedRealTime();
      std::string name = run.benchmark_name();
      // A repeated benchmark is known by its name without "/repeats:N".
      if (const auto repeats = name.find("/repeats:"); repeats != std::string::npos) {
        name.erase(repeats, name.find('/', repeats + 1) - repeats);
      }
      const auto [it, added] = times_.emplace(std::move(name), time);
      if (!added && time < it->second) it->second = time;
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

// Prints the processor the figures are measured on and the kernels chosen.
inline void PrintProcessor() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line, model = "unknown";
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("model name", 0) == 0) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  std::printf("processor: %s; kernels: %s\n", model.c_str(), common::KernelLevelName(common::ChosenKernelLevel()));
}

}  // namespace bench
