// The calls of system_calls.h with a hook before each: tests fail one of
// them, count them or stop the process at one.
#pragma once

#include "platform/system/system_calls.h"

enum class Call {
  read,
  pwrite,
  write,
  fsync,
  close,
  openat,
  rename,
  ftruncate,
  unlinkat,
  flock,
  pread,
  fstat,
  lseek,
  recordLock,
  fchown,
  fchmod,
  fsetxattr,
  fremovexattr,
  linkat,
  fstatat,
  fgetxattr,
  fileFlags,
  lease,
};
constexpr int callKinds = static_cast<int>(Call::lease) + 1;
const char* nameOf(Call call);

// Runs before each call; true fails it with the errno the hook set (a write
// or pwrite with errno 0 returns 0, a failed close still releases the fd).
extern bool (*callHook)(Call call);
// The calls with the hook; install with `systemCalls = hookedCalls`.
extern const SystemCalls hookedCalls;
