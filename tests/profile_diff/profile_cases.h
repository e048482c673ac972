// The profile cases that run through both the system's profile functions
// (Windows' own, under Wine) and our native ones: a table of named cases and
// a seeded random batch over generated files. Both sides run the same code
// here, so they see the same files and ask the same questions.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct ProfileOp {
  enum Kind { read, write } kind;
  std::string section;
  std::string key;
  std::string text;  // the default of a read, the value of a write
  DWORD size;        // the buffer of a read
};

struct ProfileCase {
  std::string name;
  bool hasFile;      // false: the file does not exist at first
  std::string file;  // its first content
  std::vector<ProfileOp> ops;
  bool emptyPath;  // the calls get "" as the path
};

// What one call did. After a write, `readBack` holds every (section, key) of
// the case read through the same side's reader, so that two files laid out
// differently can still be compared by what they say.
struct OpResult {
  uint32_t result = 0;
  std::string buffer;  // reads: the text up to its terminator
  bool terminated = true;
  bool fileExists = false;
  std::string file;  // writes: the whole file afterwards
  std::vector<std::string> readBack;
};

// The random batch is the same for the same seed on every side.
constexpr uint32_t randomSeed = 0x5EED2024;
constexpr int randomCount = 200;

std::vector<ProfileCase> namedCases();
// Reads over untidy files (blanks, quotes, comments, blank lines, duplicate
// names), then reads and writes over tidy ones.
std::vector<ProfileCase> randomCases(uint32_t seed, int count);
// namedCases, then randomCases(randomSeed, randomCount).
std::vector<ProfileCase> allCases();

// Runs `c` with its file at folder + "/" + a name of its own.
std::vector<OpResult> runCase(const ProfileCase& c, const std::string& folder);

// One line per call: "<case name> <op index> <fields in hex>".
std::string reportLine(const ProfileCase& c, size_t op, const OpResult& r);
// Reads a line of reportLine back; false when it is malformed.
bool parseReportLine(const std::string& line, std::string* caseName, size_t* op, OpResult* r);
