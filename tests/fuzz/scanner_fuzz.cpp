// Differential fuzz target: the first two input bytes choose the indices, the
// rest is the file. The real scanner (reading the file from disk) and the
// plain reference (reading the bytes in memory) must leave identical records.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/entry_record.h"
#include "scanner_reference.h"

namespace {

// Made on the first call and reused for every input in the process, so a run rewrites one file
// instead of leaving many.
const std::string& scratchFile() {
  static const std::string path = [] {
    std::string pattern = "/tmp/vantrel-fuzz-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    // fdopen takes over the descriptor, so this fclose closes it and just the empty file stays.
    std::fclose(fdopen(fd, "w"));
    std::atexit([] { std::remove(scratchFile().c_str()); });
    return pattern;
  }();
  return path;
}

void writeFile(const std::string& path, const std::string& bytes) {
  FILE* out = std::fopen(path.c_str(), "wb");
  // fclose is checked as well, since buffered bytes may fail to reach the disk only then, and a
  // short file would look like a difference between the scanners.
  if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0)
    std::abort();
}

void compare(const EntryRecord& real, const EntryRecord& reference, const char* step) {
  // The whole record is compared, so bytes left behind a string's terminator must match too.
  if (std::memcmp(&real, &reference, sizeof real) == 0) return;
  std::fprintf(stderr, "scanner differs from the reference after %s\n", step);
  std::fprintf(stderr, "  real:      [%s] [%s] [%s] %d %d\n", real.section, real.key, real.value,
               real.sectionIndex, real.keyIndex);
  std::fprintf(stderr, "  reference: [%s] [%s] [%s] %d %d\n", reference.section, reference.key,
               reference.value, reference.sectionIndex, reference.keyIndex);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size < 2) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  writeFile(scratchFile(), bytes);

  EntryRecord real{};
  std::snprintf(real.path, textSize, "%s", scratchFile().c_str());
  std::strcpy(real.section, "(section)");
  std::strcpy(real.key, "(key)");
  std::strcpy(real.value, "(value)");
  // Sections run from 0 to 7 and keys from 0 to 31: input bytes 10 and 40 give section 2 and key
  // 8.
  real.sectionIndex = data[0] % 8;
  real.keyIndex = data[1] % 32;
  EntryRecord reference = real;

  real.locateKey();  // as given, before any locateSection
  referenceLocateKey(reference, bytes);
  compare(real, reference, "locateKey");
  real.locateSection();
  referenceLocateSection(reference, bytes);
  compare(real, reference, "locateSection");
  // A key that was not reached has set keyIndex to 0, so both sides get the chosen one again;
  // sectionIndex stays as locateSection left it.
  real.keyIndex = data[1] % 32;
  reference.keyIndex = real.keyIndex;
  real.locateKey();
  referenceLocateKey(reference, bytes);
  compare(real, reference, "locateSection then locateKey");
  return 0;
}
