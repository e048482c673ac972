#include "file.h"

#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "last_error.h"
#include "platform/include/code_page.h"
#include "platform/save/save.h"
#include "platform/system/system_calls.h"

namespace {

// A handle is the descriptor plus one, so that descriptor 0 is not NULL.
int descriptorOf(HANDLE handle) {
  return static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1;
}

HANDLE handleOf(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
}

using Clock = std::chrono::steady_clock;

// Opens with O_NONBLOCK, which a lease of another program (F_SETLEASE) makes
// fail with EWOULDBLOCK: the kernel has then told the holder to give the
// file up, and the open is tried again every few milliseconds until it
// has, for 3 s at most. A file that was not given up in that time is tried
// once only for 2 s more, so that a command that opens it again and again
// waits once. Without O_NONBLOCK the open would wait for the kernel's
// lease-break-time (45 s by default), and a FIFO's for a writer.
int openGivenUp(const char* name, int flags) {
  constexpr std::chrono::milliseconds leaseWait{3000}, notAgainFor{2000}, poll{4};
  struct Stuck {
    dev_t device;
    ino_t inode;
    timespec changed;  // tells a new file of a reused inode apart
    Clock::time_point until;
  };
  static thread_local Stuck stuck{};
  int fd = systemCalls.openat(AT_FDCWD, name, flags | O_NONBLOCK, 0);
  if (fd >= 0 || errno != EWOULDBLOCK) return fd;
  struct stat info;
  bool named = stat(name, &info) == 0;
  if (named && stuck.device == info.st_dev && stuck.inode == info.st_ino &&
      stuck.changed.tv_sec == info.st_ctim.tv_sec &&
      stuck.changed.tv_nsec == info.st_ctim.tv_nsec && Clock::now() < stuck.until) {
    errno = EWOULDBLOCK;
    return -1;
  }
  for (Clock::time_point deadline = Clock::now() + leaseWait; Clock::now() < deadline;) {
    std::this_thread::sleep_for(poll);
    fd = systemCalls.openat(AT_FDCWD, name, flags | O_NONBLOCK, 0);
    if (fd >= 0 || errno != EWOULDBLOCK) return fd;
  }
  if (named) stuck = {info.st_dev, info.st_ino, info.st_ctim, Clock::now() + notAgainFor};
  errno = EWOULDBLOCK;
  return -1;
}

// Only a regular file, and no link to one: what is written is a temporary
// file of our own.
HANDLE openForWriting(const std::string& name) {
  int fd = openGivenUp(name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errorFromErrno(errno, ERROR_WRITE_FAULT));
    return INVALID_HANDLE_VALUE;
  }
  struct stat info;
  if (systemCalls.fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    systemCalls.close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return handleOf(fd);
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD, void*, DWORD disposition, DWORD,
                          HANDLE) {
  if (path == nullptr || (access != GENERIC_READ && access != GENERIC_WRITE) ||
      disposition != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string name;
  if (!fileSystemPath(path, name)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  if (access == GENERIC_WRITE) return openForWriting(name);
  DWORD code = ERROR_SUCCESS;
  int fd = openForReading(name.c_str(), false, &code);
  if (fd < 0) {
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
  }
  return handleOf(fd);
}

int openForReading(const char* name, bool regularOnly, DWORD* code) {
  // O_NONBLOCK so that a FIFO or device cannot stall the open; cleared below
  // for a regular file only, so that a read of one cannot stall either.
  int fd = openGivenUp(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *code = errorFromErrno(errno, ERROR_READ_FAULT);
    return -1;
  }
  struct stat info;
  if (retried(systemCalls.fstat, fd, &info) != 0) {
    *code = regularOnly ? errorFromErrno(errno, ERROR_READ_FAULT) : ERROR_ACCESS_DENIED;
  } else if (S_ISDIR(info.st_mode) || (regularOnly && !S_ISREG(info.st_mode))) {
    *code = ERROR_ACCESS_DENIED;  // as the system answers for a folder
  } else {
    if (S_ISREG(info.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (lockForReading(fd)) return fd;
    // A save of ours holds it, and its backup is not ours to read.
    *code = ERROR_SHARING_VIOLATION;
  }
  systemCalls.close(fd);
  return -1;
}

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, void*) {
  *got = 0;
  for (;;) {
    ssize_t n = systemCalls.read(descriptorOf(file), buffer, size);
    if (n >= 0) {
      *got = static_cast<DWORD>(n);
      return TRUE;
    }
    if (errno != EINTR) {
      SetLastError(errorFromErrno(errno, ERROR_READ_FAULT));
      return FALSE;
    }
  }
}

BOOL WINAPI WriteFile(HANDLE file, const void* buffer, DWORD size, LPDWORD wrote, void*) {
  *wrote = 0;
  for (;;) {
    ssize_t n = systemCalls.write(descriptorOf(file), buffer, size);
    if (n >= 0) {
      *wrote = static_cast<DWORD>(n);
      return TRUE;
    }
    if (errno != EINTR) {
      SetLastError(errorFromErrno(errno, ERROR_WRITE_FAULT));
      return FALSE;
    }
  }
}

DWORD WINAPI GetFileSize(HANDLE file, LPDWORD high) {
  struct stat info;
  if (systemCalls.fstat(descriptorOf(file), &info) != 0) {
    SetLastError(errorFromErrno(errno, ERROR_READ_FAULT));
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(info.st_size);
  if (high != nullptr) *high = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

DWORD WINAPI GetFileType(HANDLE file) {
  struct stat info;
  if (systemCalls.fstat(descriptorOf(file), &info) != 0) return FILE_TYPE_UNKNOWN;
  if (S_ISREG(info.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(info.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FILE_TYPE_PIPE;
  return FILE_TYPE_UNKNOWN;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
  if (systemCalls.close(descriptorOf(handle)) == 0) return TRUE;
  SetLastError(errorFromErrno(errno, ERROR_WRITE_FAULT));
  return FALSE;
}
