// locateKey on one 64 MiB file, natively and in the 32-bit Windows build under
// Wine (bench/scan_timer.exe of the mingw32 preset), in one run: the Windows
// program runs the same scanner, so it should stay within 1.5x of the native
// one. The Wine side runs in a prefix of its own, made in a temporary folder
// and removed at exit.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_files.h"
#include "ratio_reporter.h"
#include "core/entry_record.h"

namespace {

constexpr long long fileSize = 64LL << 20;
constexpr int targetLine = 50;
constexpr int callsPerWineRun = 10;

std::string targetKey() {
  return "key" + std::to_string(targetLine);
}

void BM_LocateKeyNative(benchmark::State& state) {
  const GeneratedProfile& profile = generatedProfile(fileSize);
  EntryRecord record{};
  std::snprintf(record.path, textSize, "%s", profile.path.c_str());
  for (auto _ : state) {
    record.sectionIndex = profile.sections;
    record.keyIndex = targetLine;
    record.locateKey();
    benchmark::DoNotOptimize(record.value);
  }
  if (record.key != targetKey()) state.SkipWithError("locateKey did not find the target line");
  state.SetBytesProcessed(state.iterations() * profile.bytes);
}

// Unix path -> the same file through Wine's drive Z:.
std::string windowsPath(const std::string& path) {
  std::string out = "Z:" + path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string& prefixRoot() {
  static std::string root;
  return root;
}

void removePrefix() {
  if (prefixRoot().empty()) return;
  std::system("wineserver -k >/dev/null 2>&1");
  std::error_code ignored;
  std::filesystem::remove_all(prefixRoot(), ignored);
}

// A prefix of our own for every Wine call of this process; false on failure.
bool makePrefix() {
  if (!prefixRoot().empty()) return true;
  char pattern[] = "/tmp/vantrel-wine-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  prefixRoot() = pattern;
  std::atexit(removePrefix);
  setenv("WINEPREFIX", (prefixRoot() + "/prefix").c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  // No prompts to fetch .NET or HTML engines, and no window at all.
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  unsetenv("DISPLAY");
  return std::system("wineboot -i >/dev/null 2>&1 && wineserver -w") == 0;
}

void BM_LocateKeyUnderWine(benchmark::State& state) {
  const GeneratedProfile& profile = generatedProfile(fileSize);
  struct stat info;
  if (stat(VANTREL_SCAN_TIMER, &info) != 0) {
    state.SkipWithError("no " VANTREL_SCAN_TIMER ": cmake --build --preset mingw32");
    return;
  }
  if (!makePrefix()) {
    state.SkipWithError("could not make a Wine prefix");
    return;
  }
  std::string command = std::string("wine '") + VANTREL_SCAN_TIMER + "' '" +
                        windowsPath(profile.path) + "' " + std::to_string(profile.sections) + " " +
                        std::to_string(targetLine) + " " + std::to_string(callsPerWineRun) +
                        " 2>/dev/null";
  for (auto _ : state) {
    FILE* out = popen(command.c_str(), "r");
    double seconds = 0;
    char key[textSize] = "";
    int fields = out ? std::fscanf(out, "%lf %259s", &seconds, key) : 0;
    if (out) pclose(out);
    if (fields != 2 || key != targetKey()) {
      state.SkipWithError("scan_timer.exe under Wine gave no figure for the target line");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(state.iterations() * profile.bytes);
}

BENCHMARK(BM_LocateKeyNative)->Unit(benchmark::kMillisecond);
// Each iteration is one Wine run of several calls; its time is their mean.
BENCHMARK(BM_LocateKeyUnderWine)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.seconds;
  const char* native = "BM_LocateKeyNative";
  const char* wine = "BM_LocateKeyUnderWine/iterations:3/manual_time";
  if (s.count(native) && s.count(wine)) {
    // Both in milliseconds, the benchmarks' unit.
    std::printf("\nlocateKey native:     %8.2f ms\n", s[native]);
    std::printf("locateKey under Wine: %8.2f ms\n", s[wine]);
    std::printf("under Wine / native:  %8.2fx (target: at most 1.5x)\n", s[wine] / s[native]);
  }
  benchmark::Shutdown();
  return 0;
}
