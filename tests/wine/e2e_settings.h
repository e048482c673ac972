// Where the e2e driver finds what it tests, from its command line. Paths are
// Windows paths; a Unix path given by the build is taken through Wine's drive
// Z:, which maps the Unix root.
#pragma once

#include <string>

struct E2eSettings {
  std::string vantrel;      // the program
  std::string vantrelUtf8;  // the program for UTF-8 files
  std::string noTemplate;   // the same entry point built without resources
  // Each program as a system that ignores its manifest starts it: in 1252.
  std::string in1252;
  std::string utf8In1252;
  std::string inspector;       // inspector.dll
  std::string fixtures;        // tests/fixtures
  std::string screenshot;      // where the screenshot test writes its BMP
  std::string screenshotUtf8;  // and the one of vantrel-utf8.exe
};

extern E2eSettings e2eSettings;

// A fresh, empty folder for one test; its full path without a trailing '\'.
std::string freshFolder();
// Copies tests/fixtures/`name` into a fresh folder; the copy's full path.
std::string fixtureCopy(const char* name);
// Writes `bytes` as `name` into a fresh folder; the file's full path.
std::string freshFile(const char* name, const std::string& bytes);
// The whole content of a file; `missing` when it cannot be read.
std::string fileBytes(const std::string& path, bool* missing = nullptr);
