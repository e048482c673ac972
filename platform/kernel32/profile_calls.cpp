#include "profile_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// openat takes its mode through "...", which a pointer cannot carry.
int openAt(int folder, const char* name, int flags, mode_t mode) {
  return ::openat(folder, name, flags, mode);
}

}  // namespace

// Both constant-initialised, so no static constructor can see them unset.
constexpr ProfileCalls realProfileCalls = {::read, ::pwrite,    ::write,     ::fsync,    ::close,
                                           openAt, ::renameat2, ::ftruncate, ::unlinkat, ::flock};

ProfileCalls profileCalls = realProfileCalls;
