// The calls of system_calls.h with a hook before each: tests fail one of
// them, count them or stop the process at one.
#pragma once

#include "platform/system/system_calls.h"

// Runs before each call, with the row's name ("fsync"); true fails it with
// the errno the hook set (a write or pwrite with errno 0 returns 0, a
// failed close still releases the fd).
extern bool (*callHook)(const char* call);

// Puts the hook before every row's real call, until restoreSystemCalls().
void hookEveryCall();

// A row's hooked call, for a replacement that passes calls on to the hook:
// Hooked<&SystemCalls::openat>::call(folder, name, flags, mode).
template <auto Row>
struct Hooked;

template <typename R, typename... A, SystemCall<R(A...)> SystemCalls::*Row>
struct Hooked<Row> {
  static R call(A... args) {
    const SystemCall<R(A...)>& row = systemCalls.*Row;
    if (callHook == nullptr || !callHook(row.name)) return row.real(args...);
    int error = errno;
    if (std::strcmp(row.name, "close") == 0) row.real(args...);
    errno = error;
    bool write = std::strcmp(row.name, "write") == 0 || std::strcmp(row.name, "pwrite") == 0;
    if (write && error == 0) return 0;
    return static_cast<R>(-1);
  }
};
