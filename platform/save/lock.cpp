#include "lock.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/system/system_calls.h"
#include "backup.h"

namespace {

constexpr std::chrono::milliseconds lockPoll{4};

// 0 when held, or when such locks do not exist here; EWOULDBLOCK when busy.
int tryFlock(int fd, bool exclusive) {
  if (systemCalls.flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return 0;
  return errno == EWOULDBLOCK || errno == EINTR ? EWOULDBLOCK : 0;
}

int tryRecordLock(int fd, bool exclusive) {
  struct flock whole {};
  whole.l_type = exclusive ? F_WRLCK : F_RDLCK;
  whole.l_whence = SEEK_SET;  // from 0, length 0: the whole file, however it grows
  if (systemCalls.recordLock(fd, F_OFD_SETLK, &whole) == 0) return 0;
  return errno == EAGAIN || errno == EACCES || errno == EINTR ? EWOULDBLOCK : 0;
}

}  // namespace

bool lockUntil(int fd, bool exclusive, SaveClock::time_point deadline) {
  for (;;) {
    if (tryFlock(fd, exclusive) == 0) {
      if (tryRecordLock(fd, exclusive) == 0) return true;
      // Not held while waiting, so that a program waiting for it goes on.
      systemCalls.flock(fd, LOCK_UN);
    }
    if (SaveClock::now() >= deadline) {
      errno = EWOULDBLOCK;
      return false;
    }
    std::this_thread::sleep_for(lockPoll);
  }
}

bool lockForReading(int fd) {
  constexpr std::chrono::milliseconds readerWait{1000}, notAgainFor{2000}, unreadableWait{5000};
  struct Stuck {
    dev_t device;
    ino_t inode;
    timespec changed;  // tells a new file of a reused inode apart
    SaveClock::time_point until;
  };
  static thread_local Stuck stuck{};
  struct stat info;
  if (fstat(fd, &info) != 0) return true;
  SaveClock::time_point now = SaveClock::now();
  bool known = stuck.device == info.st_dev && stuck.inode == info.st_ino &&
               stuck.changed.tv_sec == info.st_ctim.tv_sec &&
               stuck.changed.tv_nsec == info.st_ctim.tv_nsec && now < stuck.until;
  if (lockUntil(fd, false, known ? now : now + readerWait)) return true;
  for (const SaveClock::time_point until = SaveClock::now() + unreadableWait;;) {
    bool unreadable = false;
    Fd backup = liveBackupOf(fd, info, &unreadable);
    if (backup.valid()) return dup3(backup.get(), fd, O_CLOEXEC) == fd;
    if (!unreadable) break;  // another program's lock
    if (lockUntil(fd, false, std::min(until, SaveClock::now() + lockPoll * 25))) return true;
    if (SaveClock::now() >= until) return false;
  }
  stuck = {info.st_dev, info.st_ino, info.st_ctim, SaveClock::now() + notAgainFor};
  return true;
}
