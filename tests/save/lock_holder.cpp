/*
 * Forks a child that takes the lock and reports over a pipe before the constructor returns.
 */
#include "lock_holder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

LockHolder::LockHolder(const std::string& path, int openFlags, bool (*lock)(int fd), int holdMs) {
  int ready[2];
  EXPECT_EQ(pipe(ready), 0);
  child_ = fork();
  if (child_ == 0) {
    int fd = open(path.c_str(), openFlags);
    bool locked = fd >= 0 && lock(fd);
    if (write(ready[1], &locked, 1) != 1) _exit(1);
    if (holdMs >= 0) {
      usleep(static_cast<useconds_t>(holdMs) * 1000);
      _exit(0);
    }
    for (;;) pause();
  }
  // Otherwise the read below would hang if the child died before writing.
  close(ready[1]);
  bool locked = false;
  EXPECT_EQ(read(ready[0], &locked, 1), 1);
  EXPECT_TRUE(locked) << "the child could not lock " << path;
  close(ready[0]);
}

LockHolder::~LockHolder() {
  letGo();
}

void LockHolder::letGo() {
  // After a failed fork or an earlier call this is -1, which kill takes as every process it may
  // signal.
  if (child_ <= 0) return;
  kill(child_, SIGKILL);
  waitpid(child_, nullptr, 0);
  child_ = -1;
}
