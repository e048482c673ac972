// The Windows half of wine_save_bench: times a Save in the 32-bit program's
// own build under Wine, its trial on a copy and then the write, against one
// write of the same file by the system's writer.
//   save_timer FILE SECTION KEY ROUNDS
// prints the seconds of the quickest write and of the quickest Save.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "core/save_trial.h"

namespace {

double now() {
  LARGE_INTEGER frequency, count;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: save_timer FILE SECTION KEY ROUNDS\n");
    return 2;
  }
  const char* path = argv[1];
  const char* section = argv[2];
  const char* key = argv[3];
  const int rounds = std::atoi(argv[4]);
  if (rounds < 1) return 2;
  static SaveTrial trial;
  double write = 1e9, save = 1e9;
  bool flip = false;
  // Two values of one length in turn, so that the file keeps its size; the
  // first round brings the file into the cache.
  for (int i = -1; i < rounds; ++i) {
    flip = !flip;
    double start = now();
    if (!WritePrivateProfileStringA(section, key, flip ? "saved A" : "saved B", path)) return 1;
    double took = now() - start;
    if (i >= 0 && took < write) write = took;
    flip = !flip;
    start = now();
    trial.run(path, section, key, flip ? "saved A" : "saved B", 0);
    if (!trial.done) return 1;
    if (!WritePrivateProfileStringA(section, key, flip ? "saved A" : "saved B", path)) return 1;
    took = now() - start;
    if (i >= 0 && took < save) save = took;
  }
  std::printf("%.9f %.9f\n", write, save);
  return 0;
}
