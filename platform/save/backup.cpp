#include "backup.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "platform/system/read_fully.h"
#include "platform/system/system_calls.h"
#include "names.h"

namespace {

// Copies all of `from` to the start of `to`, `*size` bytes. 0 or an errno.
int copyWhole(int from, int to, uint64_t* size) {
  std::vector<char> block(saveBlockSize);
  for (*size = 0;;) {
    size_t got = 0;
    off_t at = static_cast<off_t>(*size);
    if (int error = readFully(from, block.data(), block.size(), at, &got)) return error;
    if (got == 0) return 0;
    if (int error = writeFully(to, block.data(), got, at)) return error;
    *size += got;
  }
}

// Gives the synced copy its backup name, one that no other file's backup
// has; the random part makes a name taken beforehand unlikely, and it is
// tried again when taken. 0 or an errno.
int nameBackup(TempFile* file, const std::string& base, bool fullPath) {
  for (int tries = 0; tries < 16; ++tries) {
    std::string name = backupName(base, fullPath);
    if (renameNoReplace(file->folder, file->name.c_str(), file->folder, name.c_str()) == 0) {
      file->name = name;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Beside the file, whoever may read the file may read its backup, which a
// reader reads while the save holds the file. Where the group cannot be the
// file's, or the file has an ACL (whose group bits are its mask, not the
// group's), only the bits for others are given. An ACL the backup took
// from its folder goes first: the bits would open its entries.
void shareWithReaders(int file, int backup) {
  struct stat old, made;
  if (retried(systemCalls.fstat, file, &old) != 0 || retried(systemCalls.fstat, backup, &made) != 0)
    return;
  if (retried(systemCalls.fremovexattr, backup, "system.posix_acl_access") != 0 &&
      errno != ENODATA && errno != ENOTSUP)
    return;
  bool noAcl = retried(systemCalls.fgetxattr, file, "system.posix_acl_access", nullptr, 0) < 0 &&
               (errno == ENODATA || errno == ENOTSUP);
  bool sameGroup =
      noAcl && (made.st_gid == old.st_gid ||
                retried(systemCalls.fchown, backup, static_cast<uid_t>(-1), old.st_gid) == 0);
  retried(systemCalls.fchmod, backup, 0600 | (old.st_mode & (sameGroup ? 044 : 004)));
}

}  // namespace

Step makeBackup(SaveJob& job, int file, Backup* backup) {
  job.cleanUp(job.folder.get());
  int error = job.appendOnly ? EPERM : 0;
  bool inState = job.appendOnly || (!makeTemp(job.folder.get(), 0600, &backup->file, &error) &&
                                    refusesNewFiles(error));
  if (inState) {
    backup->ownFolder = openStateFolder();
    if (!backup->ownFolder.valid()) return job.failErrno(error);
    job.cleanUp(backup->ownFolder.get());
    if (makeTemp(backup->ownFolder.get(), 0600, &backup->file, &error)) error = 0;
  }
  if (error != 0) return job.failErrno(error);
  if (!inState) shareWithReaders(file, backup->file.fd.get());
  error = copyWhole(file, backup->file.fd.get(), &backup->size);
  if (error == 0 && retried(systemCalls.fsync, backup->file.fd.get()) != 0) error = errno;
  if (error == 0) error = nameBackup(&backup->file, inState ? job.absolute : job.name, inState);
  if (error == 0 && job.syncFolder(backup->file.folder) != 0) error = errno;
  return error == 0 ? Step::done : job.failErrno(error);
}

namespace {

// The backup `entry` of `folder` when a live save holds it (its lock is
// taken) and it may be trusted to hold the file's old content: it is the
// reader's, root's or the file owner's, or the group's of a file that its
// group may write anyway.
Fd liveBackup(int folder, const char* entry, const struct stat& file, bool* unreadable) {
  Fd backup(openat(folder, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!backup.valid()) {
    if (errno == EACCES) *unreadable = true;
    return Fd();
  }
  struct stat info;
  if (fstat(backup.get(), &info) != 0 || !S_ISREG(info.st_mode)) return Fd();
  bool trusted = info.st_uid == geteuid() || info.st_uid == 0 || info.st_uid == file.st_uid ||
                 (info.st_gid == file.st_gid && (file.st_mode & S_IWGRP) != 0);
  if (!trusted || flock(backup.get(), LOCK_SH | LOCK_NB) == 0) return Fd();
  if (errno != EWOULDBLOCK) return Fd();
  fcntl(backup.get(), F_SETFL, fcntl(backup.get(), F_GETFL) & ~O_NONBLOCK);
  return backup;
}

Fd liveBackupIn(int folder, const std::string& name, bool fullPath, const struct stat& file,
                bool* unreadable) {
  int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return Fd();
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return Fd();
  }
  Fd found;
  while (dirent* entry = readdir(dir)) {
    if (!isBackupName(entry->d_name, name, fullPath)) continue;
    found = liveBackup(folder, entry->d_name, file, unreadable);
    if (found.valid()) break;
  }
  closedir(dir);
  return found;
}

}  // namespace

Fd liveBackupOf(int fd, const struct stat& file, bool* unreadable) {
  char path[PATH_MAX];
  ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
  if (n <= 0 || path[0] != '/') return Fd();
  std::string whole(path, static_cast<size_t>(n));
  size_t slash = whole.rfind('/');
  Fd folder(
      open(slash == 0 ? "/" : whole.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  Fd found;
  if (folder.valid())
    found = liveBackupIn(folder.get(), whole.substr(slash + 1), false, file, unreadable);
  if (found.valid()) return found;
  Fd state = findStateFolder();
  return state.valid() ? liveBackupIn(state.get(), whole, true, file, unreadable) : Fd();
}

int removeBackup(Backup& backup) {
  int error = backup.file.remove();
  return error == 0 ? 0 : backup.file.remove();
}
