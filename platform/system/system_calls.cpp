#include "system_calls.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// openat and fcntl take their last argument through "...", which a pointer
// cannot carry.
int openAt(int folder, const char* name, int flags, mode_t mode) {
  return ::openat(folder, name, flags, mode);
}

int recordLock(int fd, int command, struct flock* lock) {
  return ::fcntl(fd, command, lock);
}

int fileFlags(int fd, unsigned long request, int* flags) {
  return ::ioctl(fd, request, flags);
}

int lease(int fd, int type) {
  if (type != F_UNLCK && ::fcntl(fd, F_SETSIG, SIGURG) != 0) return -1;
  return ::fcntl(fd, F_SETLEASE, type);
}

}  // namespace

// Both constant-initialised, so no static constructor can see them unset.
constexpr SystemCalls realSystemCalls = {
    ::read,      ::pwrite,    ::write,     ::fsync,   ::close,     openAt,
    ::renameat2, ::ftruncate, ::unlinkat,  ::flock,   ::pread,     ::fstat,
    ::lseek,     recordLock,  ::fchown,    ::fchmod,  ::fsetxattr, ::fremovexattr,
    ::linkat,    ::fstatat,   ::fgetxattr, fileFlags, lease};

SystemCalls systemCalls = realSystemCalls;
