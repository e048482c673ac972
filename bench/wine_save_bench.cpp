// What a Save costs in the Windows program under Wine (bench/save_timer.exe
// of the mingw32 preset): its trial on a copy and the write, against one
// write of the same file by Wine's writer, on 1 and 16 MiB. Each iteration
// is one Wine run of several rounds; its times are the quickest round's.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_files.h"
#include "ratio_reporter.h"
#include "wine_prefix.h"

namespace {

constexpr int roundsPerWineRun = 3;

// The quickest write and Save of every run, by file size in MiB.
std::map<long long, std::vector<double>> writes, saves;

void BM_SaveUnderWine(benchmark::State& state) {
  struct stat info;
  if (stat(VANTREL_SAVE_TIMER, &info) != 0) {
    state.SkipWithError("no " VANTREL_SAVE_TIMER ": cmake --build --preset mingw32");
    return;
  }
  if (!makePrefix()) {
    state.SkipWithError("could not make a Wine prefix");
    return;
  }
  const GeneratedProfile& profile = generatedProfile(state.range(0) << 20);
  std::string command = std::string("wine '") + VANTREL_SAVE_TIMER + "' '" +
                        windowsPath(profile.path) + "' section" + std::to_string(profile.sections) +
                        " key" + std::to_string(profile.linesPerSection) + " " +
                        std::to_string(roundsPerWineRun) + " 2>/dev/null";
  for (auto _ : state) {
    FILE* out = popen(command.c_str(), "r");
    double write = 0, save = 0;
    int fields = out ? std::fscanf(out, "%lf %lf", &write, &save) : 0;
    if (out) pclose(out);
    if (fields != 2) {
      state.SkipWithError("save_timer.exe under Wine gave no figures");
      return;
    }
    writes[state.range(0)].push_back(write);
    saves[state.range(0)].push_back(save);
    state.SetIterationTime(save);
  }
  state.SetBytesProcessed(state.iterations() * profile.bytes);
}

BENCHMARK(BM_SaveUnderWine)
    ->Arg(1)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

double quickest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-28s %10s %10s %8s\n", "under Wine (ms, quickest)", "one write", "Save", "ratio");
  for (auto& [size, times] : writes) {
    if (times.empty() || saves[size].empty()) continue;
    double write = quickest(times) * 1e3, save = quickest(saves[size]) * 1e3;
    std::printf("%-28s %10.2f %10.2f %7.2fx\n", (std::to_string(size) + " MiB").c_str(), write,
                save, save / write);
  }
  benchmark::Shutdown();
  return 0;
}
