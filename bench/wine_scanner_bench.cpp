// locateKey on a 64 MiB file, natively and in the 32-bit Windows build under
// Wine (bench/scan_timer.exe of the mingw32 preset), in one run: the Windows
// program runs the same scanner, so it should stay within 1.1x of the native
// one. Two files: many short sections, where the scanner skips to the last
// one, and one section, where it reads every line to the last. The Wine side
// runs in a prefix of its own, made in a temporary folder, removed at exit.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_files.h"
#include "ratio_reporter.h"
#include "wine_prefix.h"
#include "core/entry_record.h"

namespace {

constexpr long long fileSize = 64LL << 20;
constexpr int callsPerWineRun = 10;

struct Target {
  const GeneratedProfile& profile;
  int32_t line;
  std::string key() const { return "key" + std::to_string(line); }
};

// Line 50 of the last of many sections of 100 lines.
Target manySections() {
  return {generatedProfile(fileSize), 50};
}
// The last line of the one section.
Target oneSection() {
  const GeneratedProfile& profile = oneSectionProfile(fileSize);
  return {profile, profile.linesPerSection};
}

// Timed as scan_timer.exe times it: each iteration the quickest of several
// calls after one that brings the file into the cache.
void locateKeyNative(benchmark::State& state, const Target& target) {
  EntryRecord record{};
  std::snprintf(record.path, textSize, "%s", target.profile.path.c_str());
  for (auto _ : state) {
    double quickest = 1e9;
    for (int i = -1; i < callsPerWineRun; ++i) {
      auto start = std::chrono::steady_clock::now();
      record.sectionIndex = target.profile.sections;
      record.keyIndex = target.line;
      record.locateKey();
      std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      if (i >= 0) quickest = std::min(quickest, took.count());
    }
    state.SetIterationTime(quickest);
  }
  if (record.key != target.key()) state.SkipWithError("locateKey did not find the target line");
  state.SetBytesProcessed(state.iterations() * target.profile.bytes);
}

// Each iteration is one Wine run of several calls; its time is the quickest.
// Rounds of native and Wine runs alternate (see main).
void locateKeyUnderWine(benchmark::State& state, const Target& target) {
  struct stat info;
  if (stat(VANTREL_SCAN_TIMER, &info) != 0) {
    state.SkipWithError("no " VANTREL_SCAN_TIMER ": cmake --build --preset mingw32");
    return;
  }
  if (!makePrefix()) {
    state.SkipWithError("could not make a Wine prefix");
    return;
  }
  std::string command =
      std::string("wine '") + VANTREL_SCAN_TIMER + "' '" + windowsPath(target.profile.path) + "' " +
      std::to_string(target.profile.sections) + " " + std::to_string(target.line) + " " +
      std::to_string(callsPerWineRun) + " 2>/dev/null";
  for (auto _ : state) {
    FILE* out = popen(command.c_str(), "r");
    double seconds = 0;
    char key[textSize] = "";
    int fields = out ? std::fscanf(out, "%lf %259s", &seconds, key) : 0;
    if (out) pclose(out);
    if (fields != 2 || key != target.key()) {
      state.SkipWithError("scan_timer.exe under Wine gave no figure for the target line");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(state.iterations() * target.profile.bytes);
}

void BM_ManySectionsNative(benchmark::State& state) {
  locateKeyNative(state, manySections());
}
void BM_ManySectionsUnderWine(benchmark::State& state) {
  locateKeyUnderWine(state, manySections());
}
void BM_OneSectionNative(benchmark::State& state) {
  locateKeyNative(state, oneSection());
}
void BM_OneSectionUnderWine(benchmark::State& state) {
  locateKeyUnderWine(state, oneSection());
}

// On a machine others share, the quickest call of each side is what its code
// can do; a mean or median carries their load as well.
double quickest(const std::vector<double>& times) {
  return *std::min_element(times.begin(), times.end());
}

BENCHMARK(BM_ManySectionsNative)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->ComputeStatistics("min", quickest);
BENCHMARK(BM_ManySectionsUnderWine)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->ComputeStatistics("min", quickest);
BENCHMARK(BM_OneSectionNative)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->ComputeStatistics("min", quickest);
BENCHMARK(BM_OneSectionUnderWine)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3)
    ->ComputeStatistics("min", quickest);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = medianOfRoundsArguments(argc, argv);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter("min");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.times;
  std::printf("\n%-36s %9s %12s %9s\n", "locateKey (ms, quickest)", "native", "under Wine",
              "ratio");
  for (const char* file : {"ManySections", "OneSection"}) {
    std::string native = std::string("BM_") + file + "Native/iterations:3/manual_time";
    std::string wine = std::string("BM_") + file + "UnderWine/iterations:3/manual_time";
    if (!s.count(native) || !s.count(wine)) continue;
    // Both in milliseconds, the benchmarks' unit.
    std::printf("%-36s %9.2f %12.2f %8.2fx\n", file, s[native], s[wine], s[wine] / s[native]);
  }
  std::printf("(target: under Wine at most 1.1x native)\n");
  benchmark::Shutdown();
  return 0;
}
