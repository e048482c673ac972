// The scanner rescans the file on every call, so its own speed is what a user
// feels. Compared in one run with the floor of any scan (block reads and a
// search for a byte that is not there, as a Ctrl-Z must be looked for) and
// with a literal per-byte fgetc reading. Two scans: a line of the last
// section, and section 0 of a file that starts with a header, which reads
// to the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_files.h"
#include "ratio_reporter.h"
#include "core/entry_record.h"

namespace {

constexpr long long fileSize = 64LL << 20;
// Must not exceed the 100 lines that generatedProfile puts in each section.
constexpr int targetLine = 50;

// Line 50 of the last section.
void BM_LastSection(benchmark::State& state) {
  const GeneratedProfile& profile = generatedProfile(fileSize);
  EntryRecord record{};
  std::snprintf(record.path, textSize, "%s", profile.path.c_str());
  for (auto _ : state) {
    record.sectionIndex = profile.sections;
    record.keyIndex = targetLine;
    record.locateKey();
    benchmark::DoNotOptimize(record.value);
  }
  if (std::strcmp(record.key, ("key" + std::to_string(targetLine)).c_str()) != 0)
    state.SkipWithError("locateKey did not find the target line");
  state.SetBytesProcessed(state.iterations() * profile.bytes);
}

// Section 0 of a file whose first line is a header: the scan runs to the
// end and takes the final read, the empty one after the last LF.
void sectionZero(benchmark::State& state, void (EntryRecord::*locate)()) {
  const GeneratedProfile& profile = generatedProfile(fileSize);
  EntryRecord record{};
  std::snprintf(record.path, textSize, "%s", profile.path.c_str());
  for (auto _ : state) {
    record.sectionIndex = 0;
    record.keyIndex = 1;
    std::strcpy(record.section, "x");
    (record.*locate)();
    benchmark::DoNotOptimize(record.section);
  }
  // locateSection empties the section; locateKey finds too few lines.
  bool ended =
      locate == &EntryRecord::locateSection ? record.section[0] == '\0' : record.keyIndex == 0;
  if (!ended || record.sectionIndex != 0)
    state.SkipWithError("section 0 did not end with the empty final read");
  state.SetBytesProcessed(state.iterations() * profile.bytes);
}

void BM_SectionZero(benchmark::State& state) {
  sectionZero(state, &EntryRecord::locateSection);
}
void BM_SectionZeroKey(benchmark::State& state) {
  sectionZero(state, &EntryRecord::locateKey);
}

// The floor: the same blocks read, each searched for a byte it does not hold.
void BM_Floor(benchmark::State& state) {
  const GeneratedProfile& profile = generatedProfile(fileSize);
  bool found = false;
  for (auto _ : state) found = blocksHold(profile.path, '\x1A') || found;
  if (found) state.SkipWithError("the file holds the byte the floor looks for");
  state.SetBytesProcessed(state.iterations() * profile.bytes);
}

// A literal reading: one fgetc per byte, counting headers and lines.
void BM_FgetcScan(benchmark::State& state) {
  const GeneratedProfile& profile = generatedProfile(fileSize);
  for (auto _ : state) {
    FILE* in = std::fopen(profile.path.c_str(), "rb");
    char line[textSize];
    int headerCount = 0, lineCount = 0, n = 0;
    int c;
    bool inTarget = false;
    while ((c = std::fgetc(in)) != EOF) {
      if (c != '\n') {
        // Bytes beyond the buffer are dropped but still read up to the newline; the last place is
        // kept for the zero.
        if (n < textSize - 1) line[n++] = static_cast<char>(c);
        continue;
      }
      line[n] = 0;
      // Only the last header makes inTarget true, so lineCount stays 0 until then. The 50th line
      // after that header ends the scan, with its text still in the buffer.
      if (line[0] == '[')
        inTarget = ++headerCount == profile.sections;
      else if (inTarget && ++lineCount == targetLine)
        break;
      n = 0;
    }
    std::fclose(in);
    benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(state.iterations() * profile.bytes);
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastSection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionZero)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SectionZeroKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FgetcScan)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args = medianOfRoundsArguments(argc, argv);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.times;
  const char* floor = "BM_Floor";
  const char* naive = "BM_FgetcScan/iterations:3";
  const struct {
    const char* name;
    const char* what;
    double most;
  } scans[] = {{"BM_LastSection", "last section, line 50", 1.3},
               {"BM_SectionZero", "section 0, locateSection", 1.5},
               {"BM_SectionZeroKey", "section 0, locateKey", 1.5}};
  if (s.count(floor)) {
    std::printf("\n%-28s %9s %9s %8s\n", "64 MiB scan", "ms", "/ floor", "target");
    std::printf("%-28s %9.2f\n", "floor (read + search)", s[floor]);
    for (const auto& scan : scans)
      if (s.count(scan.name))
        std::printf("%-28s %9.2f %8.2fx %6.1fx\n", scan.what, s[scan.name], s[scan.name] / s[floor],
                    scan.most);
  }
  if (s.count(naive) && s.count("BM_LastSection"))
    std::printf("fgetc scan / last section:   %.1fx (target: at least 10x)\n",
                s[naive] / s["BM_LastSection"]);
  benchmark::Shutdown();
  return 0;
}
