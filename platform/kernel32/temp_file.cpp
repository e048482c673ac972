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
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "last_error.h"
#include "platform/include/code_page.h"
#include "platform/system/system_calls.h"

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

namespace {

// Where another user may rename files (their folder, or one others may
// write without the sticky bit), the file made could be swapped for one of
// theirs before it is opened again by its name.
bool othersMayRenameIn(const char* folder) {
  std::string path;
  struct stat info;
  if (!fileSystemPath(folder, path) || systemCalls.fstatat(AT_FDCWD, path.c_str(), &info, 0) != 0 ||
      !S_ISDIR(info.st_mode))
    return false;  // the making fails and says why
  if (info.st_uid != geteuid() && info.st_uid != 0) return true;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0;
}

}  // namespace

UINT WINAPI GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR name) {
  if (folder == nullptr || prefix == nullptr || unique != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (othersMayRenameIn(folder)) {
    SetLastError(ERROR_ACCESS_DENIED);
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
    int fd = systemCalls.openat(AT_FDCWD, path.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      // A name made in a folder that is not there: the folder is missing.
      SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                       : errorFromErrno(errno, ERROR_WRITE_FAULT));
      return 0;
    }
    systemCalls.close(fd);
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
  if (systemCalls.unlinkat(AT_FDCWD, name.c_str(), 0) == 0) return TRUE;
  SetLastError(errorFromErrno(errno, ERROR_ACCESS_DENIED));
  return FALSE;
}
