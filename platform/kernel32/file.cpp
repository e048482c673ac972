#include "file.h"

#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "last_error.h"
#include "temp_file.h"
#include "platform/include/code_page.h"
#include "platform/save/lock.h"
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
// file of our own, or a file put back from one (whose lease another program
// gives up as for a read). Share mode 0 is kept between
// such handles as the system keeps it: it shares with no other.
HANDLE openForWriting(const std::string& name, int flags, DWORD share, bool isNew) {
  if (isNew) {
    std::string folder = name.substr(0, name.rfind('/') + 1);
    if (othersMayRenameIn(folder.c_str())) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    flags |= O_CREAT | O_EXCL;
  }
  // A file made new is the program's own, which no other program holds.
  int fd = isNew ? systemCalls.openat(AT_FDCWD, name.c_str(),
                                      flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600)
                 : openGivenUp(name.c_str(), flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS
                 : isNew && (errno == ENOENT || errno == ENOTDIR)
                     ? ERROR_PATH_NOT_FOUND
                     : errorFromErrno(errno, ERROR_WRITE_FAULT));
    return INVALID_HANDLE_VALUE;
  }
  struct stat info;
  if (systemCalls.fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    systemCalls.close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // Not through the table: this lock is the handle's own share mode, which
  // tells a live program's file from a killed one's, not a step that fails.
  if (share == 0 && retried(::flock, fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    systemCalls.close(fd);
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return handleOf(fd);
}

}  // namespace

HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD share, void*, DWORD disposition, DWORD,
                          HANDLE) {
  bool writes = (access & GENERIC_WRITE) != 0;
  if (path == nullptr || (access & ~(GENERIC_READ | GENERIC_WRITE)) != 0 || access == 0 ||
      (disposition != OPEN_EXISTING && (disposition != CREATE_NEW || !writes))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string name;
  if (!fileSystemPath(path, name)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  if (writes)
    return openForWriting(name, (access & GENERIC_READ) != 0 ? O_RDWR : O_WRONLY, share,
                          disposition == CREATE_NEW);
  DWORD code = ERROR_SUCCESS;
  int fd = openForReading(name.c_str(), false, &code);
  if (fd < 0) {
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
  }
  return handleOf(fd);
}

DWORD WINAPI GetFileAttributesA(LPCSTR path) {
  std::string name;
  if (path == nullptr || !fileSystemPath(path, name)) {
    SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat info;
  if (systemCalls.fstatat(AT_FDCWD, name.c_str(), &info, 0) != 0) {
    SetLastError(errorFromErrno(errno, ERROR_ACCESS_DENIED));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? FILE_ATTRIBUTE_READONLY
                                                             : FILE_ATTRIBUTE_NORMAL;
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

DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method) {
  off_t offset = static_cast<off_t>(distance);
  if (high != nullptr)
    offset = static_cast<off_t>((static_cast<uint64_t>(static_cast<uint32_t>(*high)) << 32) |
                                static_cast<uint32_t>(distance));
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  off_t at = systemCalls.lseek(descriptorOf(file), offset, whence);
  if (at < 0) {
    SetLastError(errorFromErrno(errno, ERROR_INVALID_PARAMETER));
    return INVALID_SET_FILE_POINTER;
  }
  if (high != nullptr) *high = static_cast<LONG>(static_cast<uint64_t>(at) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(at);
}

BOOL WINAPI SetEndOfFile(HANDLE file) {
  int fd = descriptorOf(file);
  off_t at = systemCalls.lseek(fd, 0, SEEK_CUR);
  if (at < 0 || retried(systemCalls.ftruncate, fd, at) != 0) {
    SetLastError(errorFromErrno(errno, ERROR_WRITE_FAULT));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE file) {
  if (retried(systemCalls.fsync, descriptorOf(file)) == 0) return TRUE;
  SetLastError(errorFromErrno(errno, ERROR_WRITE_FAULT));
  return FALSE;
}
