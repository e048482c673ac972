/*
 * Writes numbered INI sections to a temporary file once per size and line limit, and answers
 * repeat requests from a cache. Both generators share one builder; a separate reader searches a
 * file for a byte.
 */
#include "bench_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <utility>

namespace {

// Sections of `linesPerSection` lines until the file holds `size` bytes; with
// no limit on the lines, one section that fills the file.
const GeneratedProfile& made(long long size, int linesPerSection) {
  static std::map<std::pair<long long, int>, GeneratedProfile> files;
  auto found = files.find({size, linesPerSection});
  if (found != files.end()) return found->second;

  // Map nodes never move, so references returned earlier survive this insertion.
  GeneratedProfile& profile = files[{size, linesPerSection}];
  std::string pattern = "/tmp/vantrel-bench-XXXXXX";
  int fd = mkstemp(pattern.data());
  if (fd < 0) std::abort();
  FILE* out = fdopen(fd, "wb");
  profile.path = pattern;
  char line[128];
  while (profile.bytes < size) {
    ++profile.sections;
    int n = std::snprintf(line, sizeof line, "[section%d]\n", profile.sections);
    std::fwrite(line, 1, n, out);
    profile.bytes += n;
    int k = 1;
    // With a limit, size is checked only between sections: at 100 lines, even a size of 1 gives
    // 100 keys.
    for (; linesPerSection > 0 ? k <= linesPerSection : profile.bytes < size; ++k) {
      n = std::snprintf(line, sizeof line, "key%d=value %d of section %d\n", k, k,
                        profile.sections);
      std::fwrite(line, 1, n, out);
      profile.bytes += n;
    }
    profile.linesPerSection = k - 1;
  }
  if (std::fclose(out) != 0) std::abort();
  // Registered once, after the map's construction, so the handler runs before the map is
  // destroyed.
  if (files.size() == 1)
    std::atexit([] {
      for (auto& entry : files) std::remove(entry.second.path.c_str());
    });
  return profile;
}

}  // namespace

const GeneratedProfile& generatedProfile(long long size) {
  return made(size, 100);
}

const GeneratedProfile& oneSectionProfile(long long size) {
  return made(size, 0);
}

bool blocksHold(const std::string& path, char c) {
  static char block[64 * 1024];
  int fd = open(path.c_str(), O_RDONLY);
  bool found = false;
  ssize_t got;
  // A hit does not end the loop, so finding the byte early still costs a full read.
  while ((got = read(fd, block, sizeof block)) > 0)
    if (std::memchr(block, c, static_cast<size_t>(got)) != nullptr) found = true;
  close(fd);
  return found;
}
