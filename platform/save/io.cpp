/*
 * Reads and writes whole ranges through a descriptor, and compares stat results to tell whether a
 * file is the same. Both transfers loop until done and return an errno. Each write round asks
 * pastSizeLimit first, so a limit reached midway becomes an error instead of a signal.
 */
#include "io.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "platform/system/read_fully.h"
#include "platform/system/system_calls.h"

void Fd::reset(int fd) {
  // Closed before the new one is stored, so passing the descriptor already held would leave a dead
  // number.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int pastSizeLimit(int fd, off_t at) {
  rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  struct stat info;
  if (at < 0 && retried(systemCalls.fstat, fd, &info) == 0) at = info.st_size;
  // With a limit of 4096, offset 4095 passes and 4096 gives EFBIG.
  return at >= 0 && static_cast<rlim_t>(at) >= limit.rlim_cur ? EFBIG : 0;
}

int writeFully(int fd, const char* data, size_t size, off_t at) {
  while (size > 0) {
    // The kernel cuts a write short at the limit; the rest would be fatal.
    if (int error = pastSizeLimit(fd, at)) return error;
    ssize_t n = at < 0 ? systemCalls.write(fd, data, size) : systemCalls.pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // would repeat for ever
    data += n;
    size -= static_cast<size_t>(n);
    // An append stays at -1, so the next limit check takes the file's new end.
    if (at >= 0) at += n;
  }
  return 0;
}

int readRange(int fd, off_t at, off_t end, std::string* to) {
  size_t had = to->size();
  std::vector<char> block(saveBlockSize);
  while (at < end) {
    size_t want = static_cast<size_t>(std::min<off_t>(end - at, static_cast<off_t>(block.size())));
    size_t got = 0;
    int error = readFully(fd, block.data(), want, at, &got);
    if (error == 0 && got < want) error = EIO;
    if (error != 0) {
      // Drops blocks from earlier rounds, keeping what the caller had.
      to->resize(had);
      return error;
    }
    to->append(block.data(), got);
    at += static_cast<off_t>(got);
  }
  return 0;
}

int closeCopy(int fd) {
  int copy = dup(fd);
  if (copy < 0) return errno;
  // EINTR: the descriptor is gone all the same, and the file was synced.
  return systemCalls.close(copy) == 0 || errno == EINTR ? 0 : errno;
}

namespace {

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool sameVersion(const struct stat& a, const struct stat& b) {
  // A same-length overwrite shows only in the times.
  return sameFile(a, b) && a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim) &&
         sameTime(a.st_ctim, b.st_ctim);
}
