/*
 * Puts a wrapper in front of the system calls that asks the test's hook first, then forwards to
 * the real call or fails in its place. One template makes the wrappers, and they share one global
 * hook. With no hook set, the table only forwards.
 */
#include "profile_call_hooks.h"

#include <cerrno>

bool (*callHook)(Call call) = nullptr;

namespace {

template <auto Field, Call Which>
struct Hooked;

// Takes the result and argument types from the field's own type, so call fits that field of the
// table.
template <typename R, typename... A, R (*SystemCalls::*Field)(A...), Call Which>
struct Hooked<Field, Which> {
  static R call(A... args) {
    // Goes through realSystemCalls: once the hooked table is installed, systemCalls would lead
    // back here without end.
    if (callHook == nullptr || !callHook(Which)) return (realSystemCalls.*Field)(args...);
    // The real close may change errno, so the hook's value is kept across it.
    int error = errno;
    if constexpr (Which == Call::close) (realSystemCalls.*Field)(args...);
    errno = error;
    if constexpr (Which == Call::write || Which == Call::pwrite)
      if (error == 0) return 0;
    return static_cast<R>(-1);
  }
};

// Indexed by Call, so the order must follow the enum: Call::write is 2 and gives "write".
const char* const callNames[callKinds] = {
    "read",   "pwrite",     "write",     "fsync",     "close",     "openat",
    "rename", "ftruncate",  "unlinkat",  "flock",     "pread",     "fstat",
    "lseek",  "recordLock", "fchown",    "fchmod",    "fsetxattr", "fremovexattr",
    "linkat", "fstatat",    "fgetxattr", "fileFlags", "lease"};

}  // namespace

const char* nameOf(Call call) {
  return callNames[static_cast<int>(call)];
}

// Filled by position: swapping two entries with the same signature would still compile.
const SystemCalls hookedCalls = {
    Hooked<&SystemCalls::read, Call::read>::call,
    Hooked<&SystemCalls::pwrite, Call::pwrite>::call,
    Hooked<&SystemCalls::write, Call::write>::call,
    Hooked<&SystemCalls::fsync, Call::fsync>::call,
    Hooked<&SystemCalls::close, Call::close>::call,
    Hooked<&SystemCalls::openat, Call::openat>::call,
    Hooked<&SystemCalls::rename, Call::rename>::call,
    Hooked<&SystemCalls::ftruncate, Call::ftruncate>::call,
    Hooked<&SystemCalls::unlinkat, Call::unlinkat>::call,
    Hooked<&SystemCalls::flock, Call::flock>::call,
    Hooked<&SystemCalls::pread, Call::pread>::call,
    Hooked<&SystemCalls::fstat, Call::fstat>::call,
    Hooked<&SystemCalls::lseek, Call::lseek>::call,
    Hooked<&SystemCalls::recordLock, Call::recordLock>::call,
    Hooked<&SystemCalls::fchown, Call::fchown>::call,
    Hooked<&SystemCalls::fchmod, Call::fchmod>::call,
    Hooked<&SystemCalls::fsetxattr, Call::fsetxattr>::call,
    Hooked<&SystemCalls::fremovexattr, Call::fremovexattr>::call,
    Hooked<&SystemCalls::linkat, Call::linkat>::call,
    Hooked<&SystemCalls::fstatat, Call::fstatat>::call,
    Hooked<&SystemCalls::fgetxattr, Call::fgetxattr>::call,
    Hooked<&SystemCalls::fileFlags, Call::fileFlags>::call,
    Hooked<&SystemCalls::lease, Call::lease>::call,
};
