#include "wine_prefix.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <stdlib.h>

namespace {

std::string& prefixRoot() {
  static std::string root;
  return root;
}

void removePrefix() {
  if (prefixRoot().empty()) return;
  std::system("wineserver -k >/dev/null 2>&1");
  std::error_code ignored;
  std::filesystem::remove_all(prefixRoot(), ignored);
}

}  // namespace

std::string windowsPath(const std::string& path) {
  std::string out = "Z:" + path;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

// A prefix of our own for every Wine call of this process; false on failure.
bool makePrefix() {
  if (!prefixRoot().empty()) return true;
  char pattern[] = "/tmp/vantrel-wine-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  prefixRoot() = pattern;
  std::atexit(removePrefix);
  setenv("WINEPREFIX", (prefixRoot() + "/prefix").c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  // No prompts to fetch .NET or HTML engines, and no window at all.
  setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
  unsetenv("DISPLAY");
  return std::system("wineboot -i >/dev/null 2>&1 && wineserver -w") == 0;
}
