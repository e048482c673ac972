/*
 * Gives tests real files to work on and reads back what is on disk. A folder made by mkdtemp lives
 * as long as its TempDir object, and the write and read helpers work in binary, so bytes compare
 * exactly. Failures are reported through gtest and the helper still returns.
 */
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-test-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) ADD_FAILURE() << "cannot make a temporary folder";
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  std::string target = file(name);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the check below also catches a late write error.
  out.close();
  EXPECT_TRUE(out.good()) << "cannot write " << target;
  return target;
}

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::string fixturePath(const std::string& name) {
  return std::string(VANTREL_FIXTURES) + "/" + name;
}

std::vector<std::string> backupsIn(const std::string& folder, const std::string& base) {
  std::vector<std::string> found;
  std::error_code missing;
  const std::string prefix = base + ".vantrel-backup-";
  // With the error code, a folder that cannot be opened yields an empty list; namesIn throws
  // instead.
  for (const auto& entry : std::filesystem::directory_iterator(folder, missing)) {
    std::string name = entry.path().filename().string();
    // For base "a.ini" the prefix has 21 characters, so only names of 37 match; capital hex digits
    // do not.
    if (name.size() == prefix.size() + 16 && name.compare(0, prefix.size(), prefix) == 0 &&
        name.find_first_not_of("0123456789abcdef", prefix.size()) == std::string::npos)
      found.push_back(entry.path().string());
  }
  return found;
}

std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}
