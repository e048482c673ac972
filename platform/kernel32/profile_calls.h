// The system calls behind the profile functions, in a table that tests
// replace to make one of them fail. It holds the real calls otherwise.
#pragma once

#include <sys/types.h>

struct ProfileCalls {
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*openat)(int folder, const char* name, int flags, mode_t mode);
  int (*renameat)(int fromFolder, const char* from, int toFolder, const char* to);
};

extern ProfileCalls profileCalls;
extern const ProfileCalls realProfileCalls;
