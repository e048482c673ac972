// Saving by a new file renamed over the old name: the file is whole at every
// moment, old or new.
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <unistd.h>
#include <vector>

#include "platform/system/system_calls.h"
#include "attributes.h"
#include "check.h"
#include "job.h"
#include "names.h"

namespace {

// The file is a mount point (a bind-mounted file) or on another file system
// than its name: it can only be written where it is.
bool cannotBeRenamedOver(int error) {
  return error == EBUSY || error == EXDEV;
}

// Writes the whole new content to `temp`. 0 or an errno.
int writeContent(SaveJob& job, int source, int temp) {
  try {
    SaveOutput out(temp, false);
    int error = job.content.write(source, UINT64_MAX, out);
    return error == 0 && !out.flush() ? out.error() : error;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

// The new file gets the old one's owner, group, attributes and mode; false
// where it cannot, and the file is saved in place instead. Owner and group
// come first: a change of owner clears the set-id bits that the mode sets.
bool makeEqual(int file, int temp, const struct stat& old) {
  struct stat made;
  if (retried(systemCalls.fstat, temp, &made) != 0) return false;
  bool same = made.st_uid == old.st_uid && made.st_gid == old.st_gid;
  if (!same && retried(systemCalls.fchown, temp, old.st_uid, old.st_gid) != 0) return false;
  // Set-id bits come with the privileges, once the content is written: a
  // killed save leaves no set-id file of part of a content.
  return copyAttributes(file, temp) && copyFlags(file, temp) &&
         retried(systemCalls.fchmod, temp, old.st_mode & 07777 & ~(S_ISUID | S_ISGID)) == 0;
}

// Bytes that another program appended after the check went to the old file:
// they follow the new content. A program that opened the old file just
// before the rename may still be writing to it, so it is followed until it
// has been quiet for a few milliseconds, for 100 ms at most. They go only
// to `placed`, the new file: its name may have gone to another meanwhile.
// 0, or the errno of a failed copy (the new content is in place without
// those bytes).
int catchUp(SaveJob& job, int file, off_t copied, const struct stat& placed) {
  constexpr int quietChecks = 3;
  const SaveClock::time_point until = SaveClock::now() + followLimit;
  Fd now;
  std::string block;
  for (int quiet = 0; quiet < quietChecks && SaveClock::now() < until;) {
    struct stat after;
    // Without a size, no append is known: nothing to copy.
    if (retried(systemCalls.fstat, file, &after) != 0 || after.st_size <= copied) {
      ++quiet;
      usleep(1000);
      continue;
    }
    quiet = 0;
    if (!now.valid()) {
      now.reset(retried(systemCalls.openat, job.folder.get(), job.name.c_str(),
                        O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
      if (!now.valid()) return errno;
      struct stat opened;
      if (retried(systemCalls.fstat, now.get(), &opened) != 0) return errno;
      if (!sameFile(opened, placed)) return fileChanged;
    }
    while (copied < after.st_size) {
      block.clear();
      off_t end = std::min<off_t>(after.st_size, copied + static_cast<off_t>(saveBlockSize));
      if (int error = readRange(file, copied, end, &block)) return error;
      if (int error = writeFully(now.get(), block.data(), block.size(), -1)) return error;
      copied = end;
    }
  }
  if (now.valid() && retried(systemCalls.fsync, now.get()) != 0) return errno;
  return 0;
}

// Swaps the names of the new file `temp` and of the file `old` that was
// read, and looks at what was swapped out: another program's save may have
// renamed its own file over the name since the last look. That one is
// swapped back, and the save starts again (fileChanged). 0 or an errno.
int putInPlace(SaveJob& job, TempFile& temp, const struct stat& old) {
  const int at = job.folder.get();
  const char* name = job.name.c_str();
  if (retried(systemCalls.rename, at, temp.name.c_str(), at, name, RENAME_EXCHANGE) != 0) {
    if (errno == ENOENT) return fileChanged;  // removed meanwhile
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // No exchange on this file system: a plain rename, as before.
    return retried(systemCalls.rename, at, temp.name.c_str(), at, name, 0) == 0 ? 0 : errno;
  }
  struct stat out;
  bool read = retried(systemCalls.fstatat, at, temp.name.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 &&
              sameFile(out, old);
  // The old file, now under the temp name, goes; where it cannot, it goes
  // back, and the new file with the temp name.
  int error = read ? temp.remove() : fileChanged;
  if (error == 0) return 0;
  if (retried(systemCalls.rename, at, temp.name.c_str(), at, name, RENAME_EXCHANGE) == 0)
    return error;
  if (read) return 0;  // the new content is in place; the old file stays as a leftover
  // Another program's file that cannot go back: it stays, under a name
  // that no cleanup takes.
  std::string kept = backupName(job.name, false);
  if (renameNoReplace(at, temp.name.c_str(), at, kept.c_str()) == 0) temp.keep();
  return EWOULDBLOCK;
}

// In an append-only folder a temp file's name could never be taken back:
// the file is made under its own name, and locked before its first byte.
Step createUnderItsName(SaveJob& job) {
  Fd file(retried(systemCalls.openat, job.folder.get(), job.name.c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!file.valid()) return errno == EEXIST ? Step::reopen : job.failErrno(errno);
  if (!lockUntil(file.get(), true, job.deadline)) return job.failErrno(EWOULDBLOCK);
  int error = writeContent(job, -1, file.get());
  if (error == 0 && retried(systemCalls.fsync, file.get()) != 0) error = errno;
  if (error == 0) error = closeCopy(file.get());
  if (error != 0) {
    // The name stays; what it holds need not.
    retried(systemCalls.ftruncate, file.get(), 0);
    return job.failErrno(error);
  }
  job.syncFolder(job.folder.get());
  return Step::done;
}

}  // namespace

Step createFile(SaveJob& job) {
  if (job.appendOnly) return createUnderItsName(job);
  job.cleanUp(job.folder.get());
  TempFile temp;
  int error = 0;
  // The usual mode less the umask, as for any new file.
  if (!makeTemp(job.folder.get(), 0666, &temp, &error)) return job.failErrno(error);
  error = writeContent(job, -1, temp.fd.get());
  if (error == 0 && retried(systemCalls.fsync, temp.fd.get()) != 0) error = errno;
  if (error == 0) error = closeCopy(temp.fd.get());
  if (error == 0 &&
      renameNoReplace(job.folder.get(), temp.name.c_str(), job.folder.get(), job.name.c_str()) != 0)
    error = errno;
  // EEXIST: someone made the file meanwhile; save into theirs.
  if (error == EEXIST) return Step::reopen;
  if (error != 0) return job.failErrno(error);
  temp.keep();
  systemCalls.close(temp.fd.release());  // its writes were checked by closeCopy
  // The rename lasts through a crash once the folder is synced. Where that
  // fails the new file is there all the same: the save has not failed.
  job.syncFolder(job.folder.get());
  return Step::done;
}

Step replaceFile(SaveJob& job, int file, const struct stat& old) {
  job.cleanUp(job.folder.get());
  TempFile temp;
  int error = 0;
  if (!makeTemp(job.folder.get(), 0600, &temp, &error))
    return refusesNewFiles(error) ? Step::inPlace : job.failErrno(error);
  Privileges privileges;
  if (!privilegesOf(file, old.st_mode, &privileges) || !makeEqual(file, temp.fd.get(), old))
    return Step::inPlace;
  error = writeContent(job, file, temp.fd.get());
  off_t read =
      error == 0 ? retried(systemCalls.lseek, file, 0, SEEK_CUR) : 0;  // to the end it found
  if (read < 0) error = errno;
  // The writes took them away. The new file is the owner's already: bytes of
  // theirs get none back, and the save starts again.
  if (error == 0)
    error = restorePrivileges(temp.fd.get(), privileges, [&] {
      return sameNewContent(job, file, static_cast<uint64_t>(read), temp.fd.get());
    });
  if (error == fileChanged) return Step::again;
  if (error == 0 && retried(systemCalls.fsync, temp.fd.get()) != 0) error = errno;
  if (error != 0) return job.failErrno(error);
  struct stat now;
  if (retried(systemCalls.fstatat, job.folder.get(), job.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) !=
      0)
    return Step::again;
  // Appended to since it was read, and only that: the appended bytes follow.
  if ((!sameVersion(old, now) || read != old.st_size) &&
      !(mayOnlyHaveGrown(old, now, static_cast<uint64_t>(read)) &&
        sameNewContent(job, file, static_cast<uint64_t>(read), temp.fd.get())))
    return Step::again;
  error = closeCopy(temp.fd.get());
  if (error == 0) error = putInPlace(job, temp, old);
  if (error == fileChanged) return Step::again;
  // EPERM: the folder was made append-only meanwhile. The temp file's
  // name cannot be taken back; its content can.
  if (error == EPERM) {
    job.appendOnly = true;
    if (temp.remove() != 0) retried(systemCalls.ftruncate, temp.fd.get(), 0);
    return Step::inPlace;
  }
  if (error != 0) return cannotBeRenamedOver(error) ? Step::inPlace : job.failErrno(error);
  temp.keep();
  struct stat placed;
  if (retried(systemCalls.fstat, temp.fd.get(), &placed) != 0) placed = {};
  systemCalls.close(temp.fd.release());  // its writes were checked by closeCopy
  error = catchUp(job, file, read, placed);
  job.syncFolder(job.folder.get());  // as in createFile
  return error == 0 ? Step::done : job.failErrno(error);
}
