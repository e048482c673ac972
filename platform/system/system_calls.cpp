#include "system_calls.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <stdexcept>
#include <string>

// openat and fcntl take their last argument through "...", which a pointer
// cannot carry.
int realCall::openat(int folder, const char* name, int flags, mode_t mode) {
  return ::openat(folder, name, flags, mode);
}

int realCall::recordLock(int fd, int command, struct flock* lock) {
  return ::fcntl(fd, command, lock);
}

int realCall::fileFlags(int fd, unsigned long request, int* flags) {
  return ::ioctl(fd, request, flags);
}

int realCall::lease(int fd, int type) {
  if (type != F_UNLCK && ::fcntl(fd, F_SETSIG, SIGURG) != 0) return -1;
  return ::fcntl(fd, F_SETLEASE, type);
}

namespace {

constexpr int rowsVisited() {
  int rows = 0;
  forEachSystemCall([&rows](auto) { ++rows; });
  return rows;
}

// Every row is three pointers, whatever its call.
static_assert(sizeof(SystemCalls) == rowsVisited() * sizeof(SystemCall<int()>),
              "a row of SystemCalls is missing from forEachSystemCall");

}  // namespace

// Constant-initialised, so no static constructor can see it unset.
SystemCalls systemCalls;
static_assert(SystemCalls().fsync.current == ::fsync, "the table is not constant-initialised");

void checkSystemCallName(const char* name) {
  bool found = false;
  forEachSystemCall(
      [&](auto row) { found = found || std::strcmp((systemCalls.*row()).name, name) == 0; });
  if (!found) throw std::invalid_argument(std::string("no system call is named ") + name);
}

void restoreSystemCalls() {
  forEachSystemCall([](auto row) {
    auto& call = systemCalls.*row();
    call.current = call.real;
  });
}
