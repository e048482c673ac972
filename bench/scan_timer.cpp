// The Windows half of wine_scanner_bench: times locateKey in the 32-bit
// program's own build, so that the native benchmark can run it under Wine.
//   scan_timer FILE SECTION KEY CALLS
// prints the seconds of the quickest call and the key found.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "core/entry_record.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: scan_timer FILE SECTION KEY CALLS\n");
    return 2;
  }
  EntryRecord record{};
  std::snprintf(record.path, textSize, "%s", argv[1]);
  const int32_t section = std::atoi(argv[2]);
  const int32_t key = std::atoi(argv[3]);
  const int calls = std::atoi(argv[4]);
  if (calls < 1) return 2;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  double quickest = 1e9;
  // The first call brings the file into the cache, as in the native benchmark.
  for (int i = -1; i < calls; ++i) {
    QueryPerformanceCounter(&start);
    record.sectionIndex = section;
    record.keyIndex = key;
    record.locateKey();
    QueryPerformanceCounter(&end);
    double seconds = static_cast<double>(end.QuadPart - start.QuadPart) / frequency.QuadPart;
    if (i >= 0 && seconds < quickest) quickest = seconds;
  }
  std::printf("%.9f %s\n", quickest, record.key);
  return 0;
}
