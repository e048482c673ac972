// The system calls behind the profile functions, in a table that tests
// replace to make one of them fail, or to stop a save at one of them. It
// holds the real calls otherwise.
#pragma once

#include <sys/types.h>

struct ProfileCalls {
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
};

extern ProfileCalls profileCalls;
extern const ProfileCalls realProfileCalls;
