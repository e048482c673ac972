// Large generated profile files for the benchmarks, removed at exit.
#pragma once

#include <string>

struct GeneratedProfile {
  std::string path;
  long long bytes = 0;
  int sections = 0;         // the last one holds the target
  int linesPerSection = 0;  // in the last section
};

// An INI file of about `size` bytes: sections of key=value lines, LF ends.
const GeneratedProfile& generatedProfile(long long size);
// One section of key=value lines filling about `size` bytes.
const GeneratedProfile& oneSectionProfile(long long size);

// The floor of any scan of the file: reads it in blocks of 64 KiB, as the
// scanner does, and searches each for `c`. True when some block holds it.
bool blocksHold(const std::string& path, char c);
