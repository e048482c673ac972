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
  error = copyWhole(file, backup->file.fd.get(), &backup->size);
  if (error == 0 && retried(profileCalls.fsync, backup->file.fd.get()) != 0) error = errno;
  if (error == 0) error = nameBackup(&backup->file, inState ? job.absolute : job.name, inState);
  if (error == 0 && job.syncFolder(backup->file.folder) != 0) error = errno;
  return error == 0 ? Step::done : job.failErrno(error);
}

int removeBackup(Backup& backup) {
  int error = backup.file.remove();
  return error == 0 ? 0 : backup.file.remove();
}
