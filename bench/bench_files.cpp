#include "bench_files.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <unistd.h>

const GeneratedProfile& generatedProfile(long long size) {
  static std::map<long long, GeneratedProfile> made;
  auto found = made.find(size);
  if (found != made.end()) return found->second;

  GeneratedProfile& profile = made[size];
  std::string pattern = "/tmp/vantrel-bench-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) std::abort();
  FILE* out = fdopen(fd, "wb");
  profile.path = pattern;
  profile.linesPerSection = 100;
  char line[128];
  while (profile.bytes < size) {
    ++profile.sections;
    int n = std::snprintf(line, sizeof line, "[section%d]\n", profile.sections);
    std::fwrite(line, 1, n, out);
    profile.bytes += n;
    for (int k = 1; k <= profile.linesPerSection; ++k) {
      n = std::snprintf(line, sizeof line, "key%d=value %d of section %d\n", k, k,
                        profile.sections);
      std::fwrite(line, 1, n, out);
      profile.bytes += n;
    }
  }
  if (std::fclose(out) != 0) std::abort();
  std::atexit([] {
    for (auto& entry : made) std::remove(entry.second.path.c_str());
  });
  return profile;
}
