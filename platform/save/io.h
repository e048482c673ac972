// The pieces every part of a save shares: an owned descriptor, and the one
// loop that reads or writes all of a range.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t saveBlockSize = 64 * 1024;

// The save's own reason, not an errno (the kernel's are below 4096), so that
// no failed call can pass for it: the file no longer holds what the save
// read or wrote, and the save starts again.
constexpr int fileChanged = 4096;

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// EFBIG when a write to `fd` at `at` (-1: at its end) would begin at or past
// the file-size limit (RLIMIT_FSIZE), where the kernel ends the process with
// SIGXFSZ; else 0.
int pastSizeLimit(int fd, off_t at);
// Writes all of `data` at `at`, or appends it when `at` is -1 (the fd has
// O_APPEND). 0 or an errno; a write that makes no progress is EIO, one that
// the file-size limit stops is EFBIG.
int writeFully(int fd, const char* data, size_t size, off_t at);
// Adds the bytes from `at` to `end` to `to`: all of them, or none and an
// errno (EIO when the file was cut short meanwhile).
int readRange(int fd, off_t at, off_t end, std::string* to);

// Some file systems report a failed write only when the file is closed. A
// copy of the descriptor is closed to learn it, so that the file itself
// stays open (and locked) until its rename. 0 or an errno.
int closeCopy(int fd);

bool sameFile(const struct stat& a, const struct stat& b);
// Nothing wrote to the file, nor changed its mode or owner (which move its
// ctime), since `a` was taken.
bool sameVersion(const struct stat& a, const struct stat& b);
