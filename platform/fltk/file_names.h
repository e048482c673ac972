// Names in the open-file dialog: the system's filter list and its patterns,
// and the paths a user types.
#pragma once

#include <string>
#include <vector>

struct FileFilter {
  std::string description;  // shown as it is
  std::string patterns;     // "*.ini" or "*.ini;*.txt"
};

// The system's list: description and patterns, each zero-terminated, then
// one more zero. A description without patterns ends it.
std::vector<FileFilter> fileFiltersFromPairs(const char* pairs);

// Whether `name` matches one of the ';'-separated patterns, where '*' is any
// run of characters and '?' any one character, without regard to the case
// of ASCII letters. "*.*" matches every name, with a dot or without, as on
// the system.
bool matchesPatterns(const std::string& name, const std::string& patterns);

// `name` taken from `directory` (absolute, or relative to it), with "." and
// ".." parts resolved and no '/' at the end but for the root itself.
std::string joinedPath(const std::string& directory, const std::string& name);
