// Another program that holds a write lease (F_SETLEASE) on a file, as a file
// server or a client that caches the file does, for tests of readers.
#pragma once

#include <sys/types.h>

#include <string>

#include "save_users.h"

// What the holder does once the kernel tells it that another program opens
// the file: nothing (the kernel takes the lease away after its
// lease-break-time, 45 s by default), write its cached bytes and let go, or
// write them and keep a read lease.
enum class LeaseAnswer { keeps, letsGo, downgrades };

class LeaseHolder {
 public:
  // Opens `path` for reading and writing and takes the lease, as `user`
  // when one is given (the lease is the file owner's). `cached` is written
  // over the file's start before the lease goes.
  LeaseHolder(const std::string& path, LeaseAnswer answer, const std::string& cached,
              const User* user = nullptr);
  ~LeaseHolder();
  LeaseHolder(const LeaseHolder&) = delete;
  LeaseHolder& operator=(const LeaseHolder&) = delete;

  // Whether the kernel told the holder to give the file up; waits for the
  // holder's word, 30 s at most.
  bool told() const;

 private:
  pid_t child_;
  int told_;  // the holder writes one byte once told
};
