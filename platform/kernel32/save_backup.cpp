#include "save_backup.h"

#include <cerrno>
#include <new>
#include <unistd.h>
#include <vector>

#include "profile_calls.h"
#include "save_names.h"

namespace {

// A folder that takes no new files from us.
bool refusesNewFiles(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

// Copies all of `from` to the start of `to`. 0 or an errno.
int copyWhole(int from, int to) {
  std::vector<char> block(saveBlockSize);
  for (off_t at = 0;;) {
    size_t got = 0;
    if (int error = readFully(from, block.data(), block.size(), at, &got)) return error;
    if (got == 0) return 0;
    if (int error = writeFully(to, block.data(), got, at)) return error;
    at += static_cast<off_t>(got);
  }
}

// Gives the synced copy its backup name, one that no other file's backup
// has; the random part makes a name taken beforehand unlikely, and it is
// tried again when taken. 0 or an errno.
int nameBackup(Backup* backup, const std::string& base, bool fullPath, const std::string& temp) {
  for (int tries = 0; tries < 16; ++tries) {
    std::string name = backupName(base, fullPath);
    if (renameNoReplace(backup->folder, temp.c_str(), backup->folder, name.c_str()) == 0) {
      backup->name = name;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

}  // namespace

Step makeBackup(SaveJob& job, int file, Backup* backup) {
  job.cleanUp(job.folder.get());
  std::string tempName;
  int error = 0;
  backup->folder = job.folder.get();
  backup->fd = makeTemp(job.folder.get(), 0600, &tempName, &error);
  bool inState = !backup->fd.valid() && refusesNewFiles(error);
  if (inState) {
    backup->ownFolder = openStateFolder();
    if (!backup->ownFolder.valid()) return job.failErrno(error);
    backup->folder = backup->ownFolder.get();
    job.cleanUp(backup->folder);
    backup->fd = makeTemp(backup->folder, 0600, &tempName, &error);
  }
  if (!backup->fd.valid()) return job.failErrno(error);
  error = copyWhole(file, backup->fd.get());
  if (error == 0 && profileCalls.fsync(backup->fd.get()) != 0) error = errno;
  try {
    if (error == 0)
      error = nameBackup(backup, inState ? job.absolute : job.name, inState, tempName);
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  if (error == 0 && job.syncFolder(backup->folder) != 0) error = errno;
  if (error != 0) {
    if (backup->name.empty())
      profileCalls.unlinkat(backup->folder, tempName.c_str(), 0);
    else
      removeBackup(*backup);
    return job.failErrno(error);
  }
  return Step::done;
}

int removeBackup(const Backup& backup) {
  for (int tries = 0; tries < 2; ++tries)
    if (profileCalls.unlinkat(backup.folder, backup.name.c_str(), 0) == 0 || errno == ENOENT)
      return 0;
  return errno;
}
