// The system calls behind the native layer's file access, in a table whose
// rows tests replace by name to make one of them fail, or to stop a save at
// one of them. It holds the real calls otherwise. Every call of a save that
// reads or changes the file, its temp file or its backup is here; so are the
// reads of the profile reader and of CreateFileA/ReadFile (open, fstat, read,
// close), the handles opened for writing (open, fstat, write, close) and the
// temporary folder's files (stat, open, close, unlink), so that a table of
// tests can fail each in turn. Left out are the walk of a save's path (open,
// readlinkat), flistxattr, dup, making the state folder and the cleanup of
// leftovers, whose failures stop the save or send it in place before
// anything is written, or leave a leftover that the next save removes.
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

// One row: its name (the member's own, by which a test replaces it), the call
// in use and the real call. `systemCalls.fsync(fd)` makes the call in use.
template <typename Function>
struct SystemCall;

template <typename Result, typename... Arguments>
struct SystemCall<Result(Arguments...)> {
  constexpr SystemCall(const char* name, Result (*real)(Arguments...))
      : name(name), current(real), real(real) {}
  Result operator()(Arguments... arguments) const { return current(arguments...); }

  const char* name;
  Result (*current)(Arguments...);
  Result (*real)(Arguments...);
};

// The calls that the system gives through "..." (openat, fcntl) or through
// a call of many uses (ioctl, fcntl), as calls of their own.
namespace realCall {
int openat(int folder, const char* name, int flags, mode_t mode);
int recordLock(int fd, int command, struct flock* lock);
int fileFlags(int fd, unsigned long request, int* flags);
int lease(int fd, int type);
}  // namespace realCall

// The table: each row named and filled here, and nowhere else.
struct SystemCalls {
  SystemCall<ssize_t(int fd, void* buffer, size_t size)> read{"read", ::read};
  SystemCall<ssize_t(int fd, const void* data, size_t size, off_t at)> pwrite{"pwrite", ::pwrite};
  // Appends: the fd has O_APPEND.
  SystemCall<ssize_t(int fd, const void* data, size_t size)> write{"write", ::write};
  SystemCall<int(int fd)> fsync{"fsync", ::fsync};
  SystemCall<int(int fd)> close{"close", ::close};
  SystemCall<int(int folder, const char* name, int flags, mode_t mode)> openat{"openat",
                                                                               realCall::openat};
  // renameat2: `flags` 0 or RENAME_NOREPLACE.
  SystemCall<int(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)>
      rename{"rename", ::renameat2};
  SystemCall<int(int fd, off_t size)> ftruncate{"ftruncate", ::ftruncate};
  SystemCall<int(int folder, const char* name, int flags)> unlinkat{"unlinkat", ::unlinkat};
  SystemCall<int(int fd, int operation)> flock{"flock", ::flock};
  SystemCall<ssize_t(int fd, void* buffer, size_t size, off_t at)> pread{"pread", ::pread};
  SystemCall<int(int fd, struct stat* info)> fstat{"fstat", ::fstat};
  SystemCall<off_t(int fd, off_t offset, int whence)> lseek{"lseek", ::lseek};
  // fcntl with F_OFD_SETLK: the POSIX record lock of the whole file.
  SystemCall<int(int fd, int command, struct flock* lock)> recordLock{"recordLock",
                                                                      realCall::recordLock};
  SystemCall<int(int fd, uid_t owner, gid_t group)> fchown{"fchown", ::fchown};
  SystemCall<int(int fd, mode_t mode)> fchmod{"fchmod", ::fchmod};
  SystemCall<int(int fd, const char* name, const void* value, size_t size, int flags)> fsetxattr{
      "fsetxattr", ::fsetxattr};
  SystemCall<int(int fd, const char* name)> fremovexattr{"fremovexattr", ::fremovexattr};
  SystemCall<int(int fromFolder, const char* from, int toFolder, const char* to, int flags)> linkat{
      "linkat", ::linkat};
  SystemCall<int(int folder, const char* name, struct stat* info, int flags)> fstatat{"fstatat",
                                                                                      ::fstatat};
  SystemCall<ssize_t(int fd, const char* name, void* value, size_t size)> fgetxattr{"fgetxattr",
                                                                                    ::fgetxattr};
  // ioctl with FS_IOC_GETFLAGS or FS_IOC_SETFLAGS: the file's flags (chattr).
  SystemCall<int(int fd, unsigned long request, int* flags)> fileFlags{"fileFlags",
                                                                       realCall::fileFlags};
  // fcntl with F_SETLEASE (F_WRLCK or F_UNLCK); a broken lease signals
  // SIGURG, which does nothing unless a program asks for it.
  SystemCall<int(int fd, int type)> lease{"lease", realCall::lease};
};

extern SystemCalls systemCalls;

// Calls `visit(row)` for each row, `row` a constant that holds its member
// pointer (&SystemCalls::fsync): `systemCalls.*row()` is the row, and `row()`
// may be a template argument. A row left out here stops the build.
template <auto Row>
using SystemCallRow = std::integral_constant<decltype(Row), Row>;

template <typename Visit>
constexpr void forEachSystemCall(Visit visit) {
  visit(SystemCallRow<&SystemCalls::read>());
  visit(SystemCallRow<&SystemCalls::pwrite>());
  visit(SystemCallRow<&SystemCalls::write>());
  visit(SystemCallRow<&SystemCalls::fsync>());
  visit(SystemCallRow<&SystemCalls::close>());
  visit(SystemCallRow<&SystemCalls::openat>());
  visit(SystemCallRow<&SystemCalls::rename>());
  visit(SystemCallRow<&SystemCalls::ftruncate>());
  visit(SystemCallRow<&SystemCalls::unlinkat>());
  visit(SystemCallRow<&SystemCalls::flock>());
  visit(SystemCallRow<&SystemCalls::pread>());
  visit(SystemCallRow<&SystemCalls::fstat>());
  visit(SystemCallRow<&SystemCalls::lseek>());
  visit(SystemCallRow<&SystemCalls::recordLock>());
  visit(SystemCallRow<&SystemCalls::fchown>());
  visit(SystemCallRow<&SystemCalls::fchmod>());
  visit(SystemCallRow<&SystemCalls::fsetxattr>());
  visit(SystemCallRow<&SystemCalls::fremovexattr>());
  visit(SystemCallRow<&SystemCalls::linkat>());
  visit(SystemCallRow<&SystemCalls::fstatat>());
  visit(SystemCallRow<&SystemCalls::fgetxattr>());
  visit(SystemCallRow<&SystemCalls::fileFlags>());
  visit(SystemCallRow<&SystemCalls::lease>());
}

// Throws std::invalid_argument unless a row is named `name`.
void checkSystemCallName(const char* name);

// For tests: the row named `name` ("fsync") runs `call` from now on, a
// function or a lambda without captures of the row's type, until
// restoreSystemCalls(). A name that no row has, or a call of another type,
// throws std::invalid_argument: the test fails rather than fail nothing.
template <typename Function>
void replaceSystemCall(const char* name, Function call) {
  checkSystemCallName(name);
  forEachSystemCall([&](auto row) {
    auto& named = systemCalls.*row();
    if (std::strcmp(named.name, name) != 0) return;
    if constexpr (std::is_convertible_v<Function, decltype(named.current)>)
      named.current = call;
    else
      throw std::invalid_argument(std::string(name) + " takes a call of another type");
  });
}

// Every row back to the real call.
void restoreSystemCalls();

// Makes a call again for as long as a signal interrupts it (EINTR).
template <typename Function, typename... Args>
auto retried(Function call, Args... args) {
  for (;;) {
    auto result = call(args...);
    if (result != -1 || errno != EINTR) return result;
  }
}
