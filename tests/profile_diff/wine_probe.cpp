// Runs every profile case through the system's own profile functions and
// writes what each call did, one line per call, for the native comparison.
//   profile_probe FOLDER REPORT
#include <cstdio>
#include <cstdlib>

#include "profile_cases.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: profile_probe FOLDER REPORT\n");
    return 2;
  }
  FILE* report = std::fopen(argv[2], "wb");
  if (report == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  std::vector<ProfileCase> cases = allCases();
  size_t calls = 0;
  for (const ProfileCase& c : cases) {
    std::vector<OpResult> results = runCase(c, argv[1]);
    if (results.size() != c.ops.size()) {
      std::fprintf(stderr, "%s: cannot set up its file in %s\n", c.name.c_str(), argv[1]);
      return 1;
    }
    for (size_t i = 0; i < results.size(); ++i)
      std::fprintf(report, "%s\n", reportLine(c, i, results[i]).c_str());
    calls += results.size();
  }
  std::printf("%zu cases, %zu calls\n", cases.size(), calls);
  return std::fclose(report) == 0 ? 0 : 1;
}
