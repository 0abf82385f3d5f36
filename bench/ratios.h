// Google Benchmark's console output, with each benchmark's time kept so that the program can
// put its figures beside each other once all have run (bench/table.h).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace gvbench {

class Collector : public benchmark::ConsoleReporter {
 public:
  // Plain text: the table's rows follow in the same output.
  Collector() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        micros_[run.benchmark_name()] =
            run.GetAdjustedRealTime() * 1e6 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }

  // Wall time of one iteration of the named benchmark, in microseconds.
  double Micros(const std::string& name) const {
    const auto it = micros_.find(name);
    if (it == micros_.end()) throw std::runtime_error("no result for " + name);
    return it->second;
  }
  bool Has(const std::string& name) const { return micros_.count(name) != 0; }

 private:
  std::map<std::string, double> micros_;
};

}  // namespace gvbench
