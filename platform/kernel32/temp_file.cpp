// The temporary folder and its files, for a program that needs a scratch
// copy of a file. The copies may hold what the user's files hold: the folder
// is the user's own, below their state folder (it outlives a reboot, as a
// Windows user's temporary folder does, so that a Save cut short can be
// undone at the next start), and nobody else may open the files or rename
// anything on the way to them.
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "last_error.h"
#include "platform/include/code_page.h"
#include "platform/system/system_calls.h"
#include "temp_file.h"

namespace {

// $XDG_STATE_HOME/vantrel/temp, or the same below ~/.local/state: not TMPDIR,
// which may be shared, full or gone, and is emptied at a reboot.
std::string privateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/vantrel/temp";
  const char* home = std::getenv("HOME");
  std::string base = home != nullptr && home[0] == '/' ? home : "";
  if (base.empty()) {
    const passwd* user = getpwuid(geteuid());
    if (user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/') base = user->pw_dir;
  }
  if (base.empty()) return "";
  return base + "/.local/state/vantrel/temp";
}

}  // namespace

DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer) {
  std::string folder = privateFolder();
  if (folder.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // Not made here: a program that only starts leaves no folder behind.
  folder += '/';
  std::string ansi;
  if (!ansiPath(folder, ansi)) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  if (ansi.size() + 1 > size) return static_cast<DWORD>(ansi.size() + 1);
  std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
  return static_cast<DWORD>(ansi.size());
}

bool othersMayRenameIn(const char* folder) {
  char real[PATH_MAX];
  if (realpath(folder, real) == nullptr) return false;  // the making fails and says why
  // Every folder from the root down: another user's, or one they may write
  // without the sticky bit, lets them rename what lies below it.
  std::string path = real;
  uid_t self = geteuid();
  for (size_t end = 0; end != std::string::npos;) {
    end = path.find('/', end + 1);
    std::string part = end == std::string::npos ? path : path.substr(0, end);
    struct stat info;
    if (systemCalls.fstatat(AT_FDCWD, part.empty() ? "/" : part.c_str(), &info,
                            AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(info.st_mode))
      return false;
    if (info.st_uid != self && info.st_uid != 0) return true;
    bool last = end == std::string::npos;
    // The folder itself must be closed to others' writes, sticky or not.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (last || (info.st_mode & S_ISVTX) == 0))
      return true;
  }
  return false;
}

BOOL WINAPI CreateDirectoryA(LPCSTR path, void*) {
  std::string name;
  if (path == nullptr || !fileSystemPath(path, name)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  if (mkdir(name.c_str(), 0700) == 0) return TRUE;
  SetLastError(errno == EEXIST   ? ERROR_ALREADY_EXISTS
               : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                 : errorFromErrno(errno, ERROR_ACCESS_DENIED));
  return FALSE;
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
