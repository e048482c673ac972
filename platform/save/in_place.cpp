// Saving by writing the file where it is, for files a new file could not
// stand in for. The old content is on disk in a backup first; a failure puts
// the old bytes back. Another program may append meanwhile: its bytes land
// past the old end, which no write below it touches, and follow the new
// content.
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vector>

#include "platform/system/read_fully.h"
#include "platform/system/system_calls.h"
#include "attributes.h"
#include "backup.h"
#include "check.h"
#include "job.h"

namespace {

// What another program appended to the file during the save: it is to
// follow whatever content the file is left with.
struct Appended {
  std::string bytes;  // read so far, in order
  off_t rest;         // where those not read yet begin in the file
};

// Moves the appended bytes down to `at` and ends the file after them. What
// is appended meanwhile goes with them, until a look at the size finds
// nothing new (or 100 ms have passed). A line appended between that look and
// the truncate is cut: no call shortens a file only if it did not grow.
int keepAppendedAt(int file, off_t at, Appended* appended) {
  const SaveClock::time_point until = SaveClock::now() + followLimit;
  size_t written = 0;
  for (;;) {
    struct stat now;
    if (retried(systemCalls.fstat, file, &now) != 0) return errno;
    bool grew = now.st_size > appended->rest;
    if (grew) {
      if (int error = readRange(file, appended->rest, now.st_size, &appended->bytes)) return error;
      appended->rest = now.st_size;
    }
    // Below the bytes not read yet: at + bytes never passes rest.
    if (written < appended->bytes.size()) {
      if (int error =
              writeFully(file, appended->bytes.data() + written, appended->bytes.size() - written,
                         at + static_cast<off_t>(written)))
        return error;
      written = appended->bytes.size();
    }
    if (!grew || SaveClock::now() >= until) break;
  }
  off_t end = at + static_cast<off_t>(written);
  if (end != appended->rest && retried(systemCalls.ftruncate, file, end) != 0) return errno;
  return 0;
}

// Where the one append of the tail ended; -1 when that cannot be told.
off_t appendEnd(int tail, int file, const std::string& bytes) {
  off_t after = retried(systemCalls.lseek, tail, 0, SEEK_CUR);
  if (after >= 0) return after;
  // The file's end, when the tail is what ends it.
  struct stat now;
  std::string found;
  if (retried(systemCalls.fstat, file, &now) != 0 || now.st_size < static_cast<off_t>(bytes.size()))
    return -1;
  after = now.st_size;
  if (readRange(file, after - static_cast<off_t>(bytes.size()), after, &found) != 0 ||
      found != bytes)
    return -1;
  return after;
}

// Puts `tail`, the new content past the old end `end`, in place by one
// append: no other program's append can split it, and where it lands tells
// what was appended before it, which is then moved after it. What is
// appended after it is in place already. The append goes through a
// descriptor of its own, so that no write of the restore can append.
int placeTail(SaveJob& job, int file, off_t end, const std::string& tail, Appended* appended) {
  Fd append(retried(systemCalls.openat, job.folder.get(), job.name.c_str(),
                    O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!append.valid()) return errno;
  struct stat opened, own;
  if (retried(systemCalls.fstat, append.get(), &opened) != 0 ||
      retried(systemCalls.fstat, file, &own) != 0)
    return errno;
  if (!sameFile(opened, own)) return EIO;  // the name went to another file
  if (int error = pastSizeLimit(append.get(), -1)) return error;
  ssize_t n = retried(systemCalls.write, append.get(), tail.data(), tail.size());
  if (n <= 0) return n < 0 ? errno : EIO;  // nothing appended
  off_t after = appendEnd(append.get(), file, tail.substr(0, static_cast<size_t>(n)));
  if (after < 0) {
    // Somewhere past the old end: cut there, whatever else came after it.
    appended->rest = end;
    return retried(systemCalls.ftruncate, file, end) == 0 ? EIO : errno;
  }
  appended->rest = after;
  off_t landed = after - n;
  if (landed < end) return EIO;  // someone cut the file short
  if (int error = readRange(file, end, landed, &appended->bytes)) return error;
  // A regular file's write stops short only when the disk or quota is full.
  if (static_cast<size_t>(n) < tail.size()) return ENOSPC;
  if (landed == end) return 0;
  if (int error = writeFully(file, tail.data(), tail.size(), end)) return error;
  return writeFully(file, appended->bytes.data(), appended->bytes.size(),
                    end + static_cast<off_t>(tail.size()));
}

// Puts the old bytes back from `from` on, and what was appended after them;
// true once they are on disk.
bool restore(int file, int backup, uint64_t from, off_t size, Appended* appended,
             std::vector<char>& block) {
  for (off_t at = static_cast<off_t>(from); at < size;) {
    size_t got = 0;
    if (readFully(backup, block.data(), block.size(), at, &got) != 0 || got == 0) return false;
    if (writeFully(file, block.data(), got, at) != 0) return false;
    at += static_cast<off_t>(got);
  }
  return keepAppendedAt(file, size, appended) == 0 && retried(systemCalls.fsync, file) == 0;
}

// Writes the new content over the old from its first change on. 0 or an
// errno.
int rewrite(SaveJob& job, int file, int backup, off_t oldSize, SaveOutput& out,
            Appended* appended) {
  int error = job.content.write(backup, static_cast<uint64_t>(oldSize), out);
  if (error == 0 && !out.flush()) error = out.error();
  if (error == 0 && !out.held().empty())
    error = placeTail(job, file, oldSize, out.held(), appended);
  else if (error == 0 && out.size() < static_cast<uint64_t>(oldSize))
    error = keepAppendedAt(file, static_cast<off_t>(out.size()), appended);
  return error;
}

}  // namespace

Step writeInPlace(SaveJob& job, int file, const struct stat& old) {
  Privileges privileges;
  if (!privilegesOf(file, old.st_mode, &privileges)) return job.failErrno(errno);
  Backup backup;
  if (Step step = makeBackup(job, file, &backup); step != Step::done) return step;
  // The old content is safe from here on; a failure puts it back.
  struct stat now;
  if (retried(systemCalls.fstat, file, &now) != 0) return job.failErrno(errno);
  // Appended to since it was copied, and only that: the appended bytes stay
  // after the new content.
  const off_t end = static_cast<off_t>(backup.size);
  if ((!sameVersion(old, now) || end != old.st_size) &&
      !(mayOnlyHaveGrown(old, now, backup.size) &&
        samePrefix(file, backup.file.fd.get(), backup.size)))
    return Step::again;
  if (!job.stillNames(old)) return Step::again;
  // Made before the first write, so that no allocation fails once the file
  // is being written but the old bytes could not be put back.
  SaveOutput out(file, true, backup.size);
  std::vector<char> block(saveBlockSize);
  Appended appended{{}, end};
  int error = 0;
  try {
    error = rewrite(job, file, backup.file.fd.get(), end, out, &appended);
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  // The writes took them away; where the saver may not set them, they stay
  // away, as after any other program's write. Another user's bytes written
  // meanwhile get none: the old bytes go back and the save starts again.
  const int backupFd = backup.file.fd.get();
  uint64_t made = 0;
  if (error == 0) {
    int privilegeError = restorePrivileges(file, privileges, [&] {
      return beginsWithNewContent(job, backupFd, static_cast<uint64_t>(end), file, &made);
    });
    // EPERM: bits that the saver may not set stay away, as after any write.
    if (privilegeError != EPERM) error = privilegeError;
  }
  if (error == 0 && retried(systemCalls.fsync, file) != 0) error = errno;
  // Written into a file that the name no longer names: it gets its old
  // bytes back, and the save starts again with the file named now.
  if (error == 0 && !job.stillNames(old)) error = fileChanged;
  if (error == 0) error = removeBackup(backup);
  if (error == 0) return Step::done;
  bool back = false;
  try {
    back = restore(file, backup.file.fd.get(), out.firstChange(), end, &appended, block);
  } catch (const std::bad_alloc&) {
  }
  if (back) {
    restorePrivileges(file, privileges,
                      [&] { return samePrefix(file, backupFd, static_cast<uint64_t>(end)); });
    removeBackup(backup);
  } else {
    backup.file.keep();  // beside a torn file: what a crash would leave
  }
  return error == fileChanged ? Step::again : job.failErrno(error);
}
