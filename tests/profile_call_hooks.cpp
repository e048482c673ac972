#include "profile_call_hooks.h"

#include <cerrno>

bool (*callHook)(Call call) = nullptr;

namespace {

template <auto Field, Call Which>
struct Hooked;

template <typename R, typename... A, R (*ProfileCalls::*Field)(A...), Call Which>
struct Hooked<Field, Which> {
  static R call(A... args) {
    if (callHook == nullptr || !callHook(Which)) return (realProfileCalls.*Field)(args...);
    int error = errno;
    if constexpr (Which == Call::close) (realProfileCalls.*Field)(args...);
    errno = error;
    if constexpr (Which == Call::write || Which == Call::pwrite)
      if (error == 0) return 0;
    return static_cast<R>(-1);
  }
};

const char* const callNames[callKinds] = {
    "read",   "pwrite",     "write",     "fsync",     "close",     "openat",
    "rename", "ftruncate",  "unlinkat",  "flock",     "pread",     "fstat",
    "lseek",  "recordLock", "fchown",    "fchmod",    "fsetxattr", "fremovexattr",
    "linkat", "fstatat",    "fgetxattr", "fileFlags", "lease"};

}  // namespace

const char* nameOf(Call call) {
  return callNames[static_cast<int>(call)];
}

const ProfileCalls hookedCalls = {
    Hooked<&ProfileCalls::read, Call::read>::call,
    Hooked<&ProfileCalls::pwrite, Call::pwrite>::call,
    Hooked<&ProfileCalls::write, Call::write>::call,
    Hooked<&ProfileCalls::fsync, Call::fsync>::call,
    Hooked<&ProfileCalls::close, Call::close>::call,
    Hooked<&ProfileCalls::openat, Call::openat>::call,
    Hooked<&ProfileCalls::rename, Call::rename>::call,
    Hooked<&ProfileCalls::ftruncate, Call::ftruncate>::call,
    Hooked<&ProfileCalls::unlinkat, Call::unlinkat>::call,
    Hooked<&ProfileCalls::flock, Call::flock>::call,
    Hooked<&ProfileCalls::pread, Call::pread>::call,
    Hooked<&ProfileCalls::fstat, Call::fstat>::call,
    Hooked<&ProfileCalls::lseek, Call::lseek>::call,
    Hooked<&ProfileCalls::recordLock, Call::recordLock>::call,
    Hooked<&ProfileCalls::fchown, Call::fchown>::call,
    Hooked<&ProfileCalls::fchmod, Call::fchmod>::call,
    Hooked<&ProfileCalls::fsetxattr, Call::fsetxattr>::call,
    Hooked<&ProfileCalls::fremovexattr, Call::fremovexattr>::call,
    Hooked<&ProfileCalls::linkat, Call::linkat>::call,
    Hooked<&ProfileCalls::fstatat, Call::fstatat>::call,
    Hooked<&ProfileCalls::fgetxattr, Call::fgetxattr>::call,
    Hooked<&ProfileCalls::fileFlags, Call::fileFlags>::call,
    Hooked<&ProfileCalls::lease, Call::lease>::call,
};
