// Another program that holds a lock on a file, for tests of saves and reads.
#pragma once

#include <sys/types.h>

#include <string>

// A child process that opens `path` with `openFlags`, takes a lock on it with
// `lock` (false when it could not), and holds it until the holder goes, or
// for `holdMs` milliseconds when that is 0 or more.
class LockHolder {
 public:
  LockHolder(const std::string& path, int openFlags, bool (*lock)(int fd), int holdMs = -1);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  // Ends the holder, and with it the lock.
  void letGo();

 private:
  pid_t child_;
};
