// The profile functions on a 64 MiB file, against the plain cost of copying
// that file (read/write in 64 KiB blocks, one fsync). A lookup reads the
// file once: within 2x of the copy. A save reads it once and writes it once:
// within 1.1x by rename, 1.3x in place (here: a file with a second link),
// which copies the file to its backup and reads that back but writes only
// the changed end. The key sits in the last section, the worst case.
#include <windows.h>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_files.h"
#include "ratio_reporter.h"

namespace {

constexpr long long fileSize = 64LL << 20;

std::string sectionName(const GeneratedProfile& profile) {
  return "section" + std::to_string(profile.sections);
}

std::string keyName(const GeneratedProfile& profile) {
  return "key" + std::to_string(profile.linesPerSection);
}

void BM_Lookup(benchmark::State& state) {
  const GeneratedProfile& profile = generatedProfile(fileSize);
  std::string section = sectionName(profile), key = keyName(profile);
  char value[260] = "";
  for (auto _ : state) {
    GetPrivateProfileStringA(section.c_str(), key.c_str(), "", value, sizeof value,
                             profile.path.c_str());
    benchmark::DoNotOptimize(value);
  }
  if (value[0] == '\0') state.SkipWithError("the lookup found nothing");
  state.SetBytesProcessed(state.iterations() * profile.bytes);
}

// Saves two values of one length in turn, so that the file keeps its size.
void saveInTurn(benchmark::State& state, const GeneratedProfile& profile) {
  std::string section = sectionName(profile), key = keyName(profile);
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), flip ? "saved A" : "saved B",
                                    profile.path.c_str()))
      state.SkipWithError("the save failed");
  }
  state.SetBytesProcessed(state.iterations() * profile.bytes);
}

void BM_Save(benchmark::State& state) {
  saveInTurn(state, generatedProfile(fileSize));
}

// A second link makes the save write in place.
void BM_SaveInPlace(benchmark::State& state) {
  const GeneratedProfile& profile = generatedProfile(fileSize);
  std::string second = profile.path + ".link";
  unlink(second.c_str());
  if (link(profile.path.c_str(), second.c_str()) != 0) state.SkipWithError("cannot link");
  saveInTurn(state, profile);
  unlink(second.c_str());
}

// A new file beside the profile, as the save makes one.
void BM_CopyReference(benchmark::State& state) {
  const GeneratedProfile& profile = generatedProfile(fileSize);
  std::string copy = profile.path + ".copy";
  std::vector<char> block(64 * 1024);
  for (auto _ : state) {
    unlink(copy.c_str());
    int in = open(profile.path.c_str(), O_RDONLY);
    int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ssize_t got;
    while ((got = read(in, block.data(), block.size())) > 0)
      if (write(out, block.data(), static_cast<size_t>(got)) != got) state.SkipWithError("write");
    if (fsync(out) != 0) state.SkipWithError("fsync");
    close(out);
    close(in);
  }
  unlink(copy.c_str());
  state.SetBytesProcessed(state.iterations() * profile.bytes);
}

BENCHMARK(BM_CopyReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveInPlace)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.times;
  const char* copy = "BM_CopyReference";
  // A lookup only reads; a save by rename costs little more than the copy,
  // one in place its backup as well.
  const struct {
    const char* name;
    double target;
  } targets[] = {{"BM_Lookup", 2.0}, {"BM_Save", 1.1}, {"BM_SaveInPlace", 1.3}};
  if (s.count(copy)) {
    for (const auto& row : targets)
      if (s.count(row.name))
        std::printf("%-11s / copy reference: %.2fx (target: at most %.1fx)\n", row.name + 3,
                    s[row.name] / s[copy], row.target);
  }
  // Lookups and saves stream the file: the peak stays a few MiB whatever its size.
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %.1f MiB for a %lld MiB file\n", usage.ru_maxrss / 1024.0,
              fileSize >> 20);
  benchmark::Shutdown();
  return 0;
}
