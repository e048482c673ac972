/*
 * Works out, on bytes alone and without touching the file system, which names a file dialog lists
 * and which path a typed name means. The filter list is split into pairs, and one pair's patterns
 * later go to matchesPatterns, which cuts them at ';' and hands each trimmed piece to the
 * backtracking matcher. The functions share no state, so their order is free.
 */
#include "file_names.h"

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool matchesPattern(const char* name, const char* pattern, const char* patternEnd) {
  // The classic backtracking match: remember the last '*' and where it began.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (pattern < patternEnd && (*pattern == '?' || lower(*pattern) == lower(*name))) {
      ++pattern;
      ++name;
    } else if (pattern < patternEnd && *pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (star != nullptr) {
      // Let the last '*' take one more byte and try again: "aab" against "*ab" fails at the second
      // 'a', then matches from there.
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (pattern < patternEnd && *pattern == '*') ++pattern;
  return pattern == patternEnd;
}

}  // namespace

std::vector<FileFilter> fileFiltersFromPairs(const char* pairs) {
  std::vector<FileFilter> filters;
  if (pairs == nullptr) return filters;
  for (const char* at = pairs; *at != '\0';) {
    std::string description = at;
    at += description.size() + 1;
    if (*at == '\0') break;
    std::string patterns = at;
    at += patterns.size() + 1;
    filters.push_back({description, patterns});
  }
  return filters;
}

bool matchesPatterns(const std::string& name, const std::string& patterns) {
  size_t start = 0;
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string pattern = patterns.substr(start, end - start);
    // A piece of blanks alone is erased whole here, as npos means up to the end; the empty piece
    // is then skipped.
    pattern.erase(0, pattern.find_first_not_of(' '));
    pattern.erase(pattern.find_last_not_of(' ') + 1);
    if (!pattern.empty() && (pattern == "*.*" || matchesPattern(name.c_str(), pattern.data(),
                                                                pattern.data() + pattern.size())))
      return true;
    start = end + 1;
  }
  return false;
}

std::string joinedPath(const std::string& directory, const std::string& name) {
  std::string whole = !name.empty() && name[0] == '/' ? name : directory + "/" + name;
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= whole.size()) {
    size_t end = whole.find('/', start);
    if (end == std::string::npos) end = whole.size();
    std::string part = whole.substr(start, end - start);
    if (part == "..") {
      // ".." at the root is dropped: "/a" with "../../c" gives "/c". Links are not followed.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path.empty() ? "/" : path;
}
