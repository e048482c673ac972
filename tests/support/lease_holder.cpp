#include "lease_holder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t breaking = 0;

void onBreak(int) {
  breaking = 1;
}

}  // namespace

LeaseHolder::LeaseHolder(const std::string& path, LeaseAnswer answer, const std::string& cached,
                         const User* user) {
  int ready[2], told[2];
  EXPECT_EQ(pipe(ready), 0);
  EXPECT_EQ(pipe(told), 0);
  child_ = fork();
  if (child_ == 0) {
    // The kernel tells a holder by SIGIO; blocked until the holder waits
    // for it, so that none is lost.
    sigset_t io, before;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    sigprocmask(SIG_BLOCK, &io, &before);
    signal(SIGIO, onBreak);
    bool held = (user == nullptr || become(*user));
    int fd = held ? open(path.c_str(), O_RDWR | O_CLOEXEC) : -1;
    held = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (write(ready[1], &held, 1) != 1 || !held) _exit(1);
    while (!breaking) sigsuspend(&before);
    if (write(told[1], "t", 1) != 1) _exit(4);
    if (answer != LeaseAnswer::keeps) {
      if (pwrite(fd, cached.data(), cached.size(), 0) != static_cast<ssize_t>(cached.size()))
        _exit(2);
      if (fcntl(fd, F_SETLEASE, answer == LeaseAnswer::letsGo ? F_UNLCK : F_RDLCK) != 0) _exit(3);
    }
    for (;;) pause();
  }
  close(ready[1]);
  close(told[1]);
  told_ = told[0];
  bool held = false;
  EXPECT_EQ(read(ready[0], &held, 1), 1);
  EXPECT_TRUE(held) << "the holder could not take a lease on " << path;
  close(ready[0]);
}

LeaseHolder::~LeaseHolder() {
  kill(child_, SIGKILL);
  waitpid(child_, nullptr, 0);
  close(told_);
}

bool LeaseHolder::told() const {
  // Told before the reader that asked was answered; the wait is for a
  // holder that has not run since.
  pollfd ready{told_, POLLIN, 0};
  return poll(&ready, 1, 30 * 1000) == 1;
}
