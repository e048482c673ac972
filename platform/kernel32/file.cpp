#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "last_error.h"
#include "platform/include/code_page.h"
#include "save_lock.h"

namespace {

// A handle is the descriptor plus one, so that descriptor 0 is not NULL.
int descriptorOf(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1;
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD, void*, DWORD disposition, DWORD,
                          HANDLE) {
  if (path == nullptr || access != GENERIC_READ || disposition != OPEN_EXISTING)
    return INVALID_HANDLE_VALUE;
  std::string name;
  if (!fileSystemPath(path, name)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  // O_NONBLOCK so that a FIFO or device cannot stall the open; cleared below
  // for a regular file only, so that a read of one cannot stall either.
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errorFromErrno(errno, ERROR_READ_FAULT));
    return INVALID_HANDLE_VALUE;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);  // as the system answers for a folder
    return INVALID_HANDLE_VALUE;
  }
  if (S_ISREG(info.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (!lockForReading(fd)) {
    close(fd);
    // A save of ours holds it, and its backup is not ours to read.
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, void*) {
  *got = 0;
  for (;;) {
    ssize_t n = read(descriptorOf(file), buffer, size);
    if (n >= 0) {
      *got = static_cast<DWORD>(n);
      return TRUE;
    }
    if (errno != EINTR) return FALSE;
  }
}

DWORD WINAPI GetFileType(HANDLE file) {
  struct stat info;
  if (fstat(descriptorOf(file), &info) != 0) return FILE_TYPE_UNKNOWN;
  if (S_ISREG(info.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(info.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_UNKNOWN;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  return close(descriptorOf(handle)) == 0;
}
