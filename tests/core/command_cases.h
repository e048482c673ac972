// What the tests of the browser commands share: numbered fixtures, the
// profile reader's answer, and the program's texts written readably.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/entry_record.h"

// "kNN=vNN" of lines first ... last of a numbered fixture, after `lead`.
inline std::vector<std::string> numbered(std::vector<std::string> lead, int first, int last) {
  for (int n = first; n <= last; ++n) {
    char line[16];
    std::snprintf(line, sizeof line, "k%02d=v%02d", n, n);
    lead.push_back(line);
  }
  return lead;
}

inline std::string profileValue(const std::string& path, const char* section, const char* key) {
  char value[textSize];
  GetPrivateProfileStringA(section, key, "(none)", value, textSize, path.c_str());
  return value;
}

inline const std::string saveCaption = "\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82\xB7";

// `utf8` in code page 932, for the program's own texts written readably here.
inline std::string cp932(const std::string& utf8) {
  WCHAR wide[4096];
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, wide, 4096);
  char bytes[8192];
  int size = WideCharToMultiByte(932, 0, wide, units, bytes, sizeof bytes, nullptr, nullptr);
  EXPECT_GT(size, 0) << utf8;
  return size > 0 ? bytes : "";
}

inline const std::string errorCaption = cp932("エラー");
inline const std::string notSaved = cp932("値を保存できませんでした。\n");
