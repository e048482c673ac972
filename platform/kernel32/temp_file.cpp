// The temporary folder and its files, for a program that needs a scratch
// copy of a file. The copies may hold what the user's files hold: nobody
// else may open them.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <unistd.h>

#include <string>

#include "last_error.h"
#include "platform/include/code_page.h"

DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer) {
  const char* variable = std::getenv("TMPDIR");
  std::string folder = variable != nullptr && variable[0] == '/' ? variable : "/tmp";
  if (folder.back() != '/') folder += '/';
  std::string ansi;
  if (!ansiPath(folder, ansi)) ansi = "/tmp/";
  if (ansi.size() + 1 > size) return static_cast<DWORD>(ansi.size() + 1);
  std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
  return static_cast<DWORD>(ansi.size());
}

UINT WINAPI GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name) {
  if (folder == nullptr || prefix == nullptr || unique != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    UINT number = random() % 0xFFFF + 1;
    char leaf[16];
    std::snprintf(leaf, sizeof leaf, "%.3s%04X.tmp", prefix, number);
    std::string ansi = std::string(folder) + leaf;
    std::string path;
    if (ansi.size() >= MAX_PATH || !fileSystemPath(ansi.c_str(), path)) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      SetLastError(errorFromErrno(errno, ERROR_WRITE_FAULT));
      return 0;
    }
    close(fd);
    std::memcpy(name, ansi.c_str(), ansi.size() + 1);
    return number;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

BOOL WINAPI DeleteFileA(LPCSTR path) {
  std::string name;
  if (path == nullptr || !fileSystemPath(path, name)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (unlink(name.c_str()) == 0) return TRUE;
  SetLastError(errorFromErrno(errno, ERROR_ACCESS_DENIED));
  return FALSE;
}
