// The system calls behind the native layer's file access, in a table that
// tests replace to make one of them fail, or to stop a save at one of them.
// It holds the real calls otherwise. Every call of a save that reads or
// changes the file, its temp file or its backup is here; so are the reads of
// the profile reader and of CreateFileA/ReadFile (open, fstat, read, close),
// the handles opened for writing (open, fstat, write, close) and the
// temporary folder's files (stat, open, close, unlink), so that a table of
// tests can fail each in turn. Left out are the walk of a save's path (open,
// readlinkat), flistxattr, dup, making the state folder and the cleanup of
// leftovers, whose failures stop the save or send it in place before
// anything is written, or leave a leftover that the next save removes.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

struct SystemCalls {
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*pwrite)(int fd, const void* data, size_t size, off_t at);
  ssize_t (*write)(int fd, const void* data, size_t size);  // appends: the fd has O_APPEND
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*openat)(int folder, const char* name, int flags, mode_t mode);
  // renameat2: `flags` 0 or RENAME_NOREPLACE.
  int (*rename)(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);
  int (*ftruncate)(int fd, off_t size);
  int (*unlinkat)(int folder, const char* name, int flags);
  int (*flock)(int fd, int operation);
  ssize_t (*pread)(int fd, void* buffer, size_t size, off_t at);
  int (*fstat)(int fd, struct stat* info);
  off_t (*lseek)(int fd, off_t offset, int whence);
  // fcntl with F_OFD_SETLK: the POSIX record lock of the whole file.
  int (*recordLock)(int fd, int command, struct flock* lock);
  int (*fchown)(int fd, uid_t owner, gid_t group);
  int (*fchmod)(int fd, mode_t mode);
  int (*fsetxattr)(int fd, const char* name, const void* value, size_t size, int flags);
  int (*fremovexattr)(int fd, const char* name);
  int (*linkat)(int fromFolder, const char* from, int toFolder, const char* to, int flags);
  int (*fstatat)(int folder, const char* name, struct stat* info, int flags);
  ssize_t (*fgetxattr)(int fd, const char* name, void* value, size_t size);
  // ioctl with FS_IOC_GETFLAGS or FS_IOC_SETFLAGS: the file's flags (chattr).
  int (*fileFlags)(int fd, unsigned long request, int* flags);
  // fcntl with F_SETLEASE (F_WRLCK or F_UNLCK); a broken lease signals
  // SIGURG, which does nothing unless a program asks for it.
  int (*lease)(int fd, int type);
};

extern SystemCalls systemCalls;
extern const SystemCalls realSystemCalls;
