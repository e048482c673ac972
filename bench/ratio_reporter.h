// A console reporter that also keeps each benchmark's time per iteration, so
// that a benchmark program can print ratios against its reference at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Of repetitions, the aggregate kept: "median", or "min" where a
  // benchmark computes it.
  explicit RatioReporter(std::string aggregate = "median") : aggregate_(std::move(aggregate)) {}

  // Real time per iteration, in each benchmark's own unit, by the
  // benchmark's name.
  std::map<std::string, double> times;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != aggregate_) continue;
      times[run.run_name.str()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::string aggregate_;
};

// The command line with medians of 5 rounds taken in turns put first, so
// that the machine's load falls on a reference as on what it is compared
// with; the user's own flags, after them, win.
inline std::vector<char*> medianOfRoundsArguments(int argc, char** argv) {
  static char repetitions[] = "--benchmark_repetitions=5";
  static char inTurns[] = "--benchmark_enable_random_interleaving=true";
  static char mediansOnly[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args{argv[0], repetitions, inTurns, mediansOnly};
  args.insert(args.end(), argv + 1, argv + argc);
  return args;
}
