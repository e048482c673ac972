// The scanner rescans the file on every call, so its own speed is what a user
// feels. Compared in one run with the practical limit (block reads + memchr)
// and with a literal per-byte fgetc reading.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bench_files.h"
#include "ratio_reporter.h"
#include "core/entry_record.h"

namespace {

constexpr long long fileSize = 64LL << 20;
// Must not exceed the 100 lines that generatedProfile puts in each section.
constexpr int targetLine = 50;

// Asks for a line in the last section, so the scan has to pass nearly the whole file. Both indices
// are set before each call, so every iteration makes the same request whatever the previous call
// left in the record.
void BM_LocateKey(benchmark::State& state) {
  const GeneratedProfile& profile = generatedProfile(fileSize);
  EntryRecord record{};
  std::snprintf(record.path, textSize, "%s", profile.path.c_str());
  for (auto _ : state) {
    record.sectionIndex = profile.sections;
    record.keyIndex = targetLine;
    record.locateKey();
    benchmark::DoNotOptimize(record.value);
  }
  // Checked once, on the last call's result: a scan that missed the line would otherwise pass for
  // a valid time.
  if (std::strcmp(record.key, ("key" + std::to_string(targetLine)).c_str()) != 0)
    state.SkipWithError("locateKey did not find the target line");
  state.SetBytesProcessed(state.iterations() * profile.bytes);
}

// The same bytes, same block size, newlines counted with memchr.
void BM_MemchrReference(benchmark::State& state) {
  const GeneratedProfile& profile = generatedProfile(fileSize);
  static char block[64 * 1024];
  long long lines = 0;
  for (auto _ : state) {
    int fd = open(profile.path.c_str(), O_RDONLY);
    // Restarted for each pass, so the count is that of one reading of the file.
    lines = 0;
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) > 0) {
      const char* p = block;
      const char* end = block + got;
      while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr) {
        ++lines;
        // Steps over the newline just found. When it was the block's last byte, p equals end and
        // memchr searches zero bytes, which ends the loop.
        ++p;
      }
    }
    close(fd);
    benchmark::DoNotOptimize(lines);
  }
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

BENCHMARK(BM_LocateKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemchrReference)->Unit(benchmark::kMillisecond);
// The fixed count becomes part of the reported name, which main must use to find the time.
BENCHMARK(BM_FgetcScan)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.times;
  const char* scan = "BM_LocateKey";
  const char* limit = "BM_MemchrReference";
  const char* naive = "BM_FgetcScan/iterations:3";
  // A filter on the command line can leave benchmarks out. Testing with count first keeps
  // operator[] from adding a zero time and dividing by it.
  if (s.count(scan) && s.count(limit) && s.count(naive)) {
    // All three times are in milliseconds, so they divide directly: 12 ms against 8 ms prints
    // 1.50x.
    std::printf("\nlocateKey / memchr reference: %.2fx (target: at most 2x)\n", s[scan] / s[limit]);
    std::printf("fgetc scan / locateKey:       %.1fx (target: at least 10x)\n", s[naive] / s[scan]);
  }
  benchmark::Shutdown();
  return 0;
}
