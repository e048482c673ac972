// What a Save costs besides the write itself: the trial on a copy of the
// file (copy, the writer on the copy, the compare, the reader on both) and
// then the write, against one write of the same file by the profile writer.
// The key sits in the last section, the worst case for the writer.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_files.h"
#include "ratio_reporter.h"
#include "core/save_trial.h"

namespace {

struct Place {
  std::string section, key;
};

Place lastKey(const GeneratedProfile& profile) {
  return {"section" + std::to_string(profile.sections),
          "key" + std::to_string(profile.linesPerSection)};
}

// Two values of one length in turn, so that the file keeps its size.
const char* valueFor(bool flip) {
  return flip ? "saved A" : "saved B";
}

void BM_Write(benchmark::State& state) {
  const GeneratedProfile& profile = generatedProfile(state.range(0) << 20);
  Place place = lastKey(profile);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    if (!WritePrivateProfileStringA(place.section.c_str(), place.key.c_str(), valueFor(flip),
                                    profile.path.c_str()))
      state.SkipWithError("the write failed");
  }
  state.SetBytesProcessed(state.iterations() * profile.bytes);
}

void BM_TrialAndWrite(benchmark::State& state) {
  const GeneratedProfile& profile = generatedProfile(state.range(0) << 20);
  Place place = lastKey(profile);
  static SaveTrial trial;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    trial.run(profile.path.c_str(), place.section.c_str(), place.key.c_str(), valueFor(flip), 0);
    if (!trial.done) state.SkipWithError("the trial failed");
    if (!WritePrivateProfileStringA(place.section.c_str(), place.key.c_str(), valueFor(flip),
                                    profile.path.c_str()))
      state.SkipWithError("the write failed");
  }
  state.SetBytesProcessed(state.iterations() * profile.bytes);
}

BENCHMARK(BM_Write)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrialAndWrite)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& times = reporter.times;
  for (const char* size : {"1", "16"}) {
    std::string write = std::string("BM_Write/") + size,
                save = std::string("BM_TrialAndWrite/") + size;
    if (times.count(write) && times.count(save))
      std::printf("Save (trial and write) / one write, %s MiB: %.2fx\n", size,
                  times[save] / times[write]);
  }
  benchmark::Shutdown();
  return 0;
}
