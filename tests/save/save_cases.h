// The profiles and looks at files that the save tests share.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <sys/stat.h>

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The folder holds the profile and nothing else: no temp file, no backup.
inline const std::set<std::string> onlyTheFile = {"p.ini"};

// A second name of the profile, so that a save writes it in place.
inline const char* const linkName = "other.ini";

// A small profile as it is before and after a save of k=new into [s].
inline const std::string before = "[s]\r\nk=old\r\n";
inline const std::string after = "[s]\r\nk=new\r\n";

inline bool save(const std::string& path) {
  return WritePrivateProfileStringA("s", "k", "new", path.c_str());
}

inline struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// A profile of about `size` bytes whose section [s] with k=old comes first,
// so that a longer value moves every byte after it.
inline std::string profileOf(size_t size) {
  std::string text = "[s]\r\nk=old\r\n[pad]\r\n";
  for (int i = 0; text.size() < size; ++i) text += "line" + std::to_string(i) + "=some value\r\n";
  return text;
}

// A profile of about `size` bytes, section [s] holding k=old at its end.
inline std::string profileWithKLast(size_t size) {
  std::string text = "; padding\r\n[pad]\r\n";
  for (int i = 0; text.size() < size; ++i) text += "line" + std::to_string(i) + "=some value\r\n";
  return text + "[s]\r\nk=old\r\n";
}

// `text` with the value of its first k=old replaced by `value`.
inline std::string replaced(std::string text, const std::string& value) {
  size_t at = text.find("k=old");
  return text.replace(at + 2, 3, value);
}
