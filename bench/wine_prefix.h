// A Wine prefix of the benchmark's own, made in a temporary folder for every
// Wine run of the process and removed at exit, and paths as Wine sees them.
#pragma once

#include <string>

// Unix path -> the same file through Wine's drive Z:.
std::string windowsPath(const std::string& path);
// Sets WINEPREFIX and Wine's quiet settings for the process's Wine runs, the
// prefix made at the first call; false on failure.
bool makePrefix();
