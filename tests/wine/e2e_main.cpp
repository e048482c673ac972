// The e2e driver: GoogleTest over the real program, run under Wine.
//   vantrel_e2e --vantrel=EXE --vantrel-utf8=EXE --no-template=EXE --in-1252=EXE
//               --utf8-in-1252=EXE --inspector=DLL --fixtures=DIR
//               [--screenshot=BMP] [--screenshot-utf8=BMP] [GoogleTest flags]
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "e2e_settings.h"

// Filled by main before RUN_ALL_TESTS, so test bodies may read it; code that runs during static
// initialization would still find empty strings.
E2eSettings e2eSettings;

namespace {

std::string windowsPath(const char* path) {
  std::string out = path;
  // Only a leading '/' marks a Unix path: "/tmp/a.exe" becomes "Z:\tmp\a.exe", while "C:/a.exe"
  // keeps its drive and only has its slashes turned.
  if (!out.empty() && out[0] == '/') out = "Z:" + out;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

bool takeOption(const char* argument, const char* name, std::string* value) {
  size_t length = std::strlen(name);
  // Requiring '=' right after the name keeps "--vantrel" from taking "--vantrel-utf8=...", so main
  // may try the names in any order. The index stays inside the string, because equal prefixes
  // prove at least `length` characters before the terminator.
  if (std::strncmp(argument, name, length) != 0 || argument[length] != '=') return false;
  *value = windowsPath(argument + length + 1);
  return true;
}

}  // namespace

std::string freshFolder() {
  static int made = 0;
  char base[MAX_PATH];
  GetTempPathA(sizeof base, base);
  char folder[MAX_PATH];
  // GetTempPathA ends its result with '\', so the format puts none after the base. The process id
  // separates runs and the counter separates calls within one run.
  std::snprintf(folder, sizeof folder, "%svantrel-e2e-%lu-%d", base,
                static_cast<unsigned long>(GetCurrentProcessId()), ++made);
  CreateDirectoryA(folder, nullptr);
  return folder;
}

std::string fixtureCopy(const char* name) {
  std::string from = e2eSettings.fixtures + "\\" + name;
  std::string to = freshFolder() + "\\" + name;
  // TRUE makes the copy fail rather than overwrite. EXPECT is used because ASSERT can't be used in
  // a function that returns a value.
  EXPECT_TRUE(CopyFileA(from.c_str(), to.c_str(), TRUE)) << from;
  return to;
}

std::string freshFile(const char* name, const std::string& bytes) {
  std::string path = freshFolder() + "\\" + name;
  // Binary mode keeps line ends as given, so tests can compare the file byte for byte.
  FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr) << path;
  if (file == nullptr) return path;
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size()) << path;
  std::fclose(file);
  return path;
}

std::string fileBytes(const std::string& path, bool* missing) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (missing != nullptr) *missing = file == nullptr;
  if (file == nullptr) return bytes;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  std::fclose(file);
  return bytes;
}

int main(int argc, char** argv) {
  // Must come before the loop: it removes the GoogleTest flags from argv and lowers argc, and the
  // loop ends the run with 2 on an argument it doesn't know.
  testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!takeOption(a, "--vantrel", &e2eSettings.vantrel) &&
        !takeOption(a, "--vantrel-utf8", &e2eSettings.vantrelUtf8) &&
        !takeOption(a, "--no-template", &e2eSettings.noTemplate) &&
        !takeOption(a, "--in-1252", &e2eSettings.in1252) &&
        !takeOption(a, "--utf8-in-1252", &e2eSettings.utf8In1252) &&
        !takeOption(a, "--inspector", &e2eSettings.inspector) &&
        !takeOption(a, "--fixtures", &e2eSettings.fixtures) &&
        !takeOption(a, "--screenshot", &e2eSettings.screenshot) &&
        !takeOption(a, "--screenshot-utf8", &e2eSettings.screenshotUtf8)) {
      std::fprintf(stderr, "unknown argument: %s\n", a);
      return 2;
    }
  }
  // The two screenshot paths may stay empty. An option given without a value, such as
  // "--inspector=", counts as missing here too.
  if (e2eSettings.vantrel.empty() || e2eSettings.vantrelUtf8.empty() ||
      e2eSettings.noTemplate.empty() || e2eSettings.in1252.empty() ||
      e2eSettings.utf8In1252.empty() || e2eSettings.inspector.empty() ||
      e2eSettings.fixtures.empty()) {
    std::fprintf(stderr,
                 "--vantrel, --vantrel-utf8, --no-template, --in-1252, --utf8-in-1252, "
                 "--inspector and --fixtures are needed\n");
    return 2;
  }
  return RUN_ALL_TESTS();
}
