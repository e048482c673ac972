// The backup of a save in place: a whole copy of the old content, on disk
// under its name before the file's first byte is written.
#pragma once

#include <cstdint>
#include <string>

#include "job.h"
#include "names.h"

// Removed when it goes out of scope unless kept (file.keep()): only a save
// that could not put the old bytes back leaves it.
struct Backup {
  Fd ownFolder;       // the state folder, when it is there
  TempFile file;      // under its backup name once made
  uint64_t size = 0;  // of the old content it holds
};

// Beside the file when its folder takes new files, else in the state folder.
// Step::done, or failed with nothing left.
Step makeBackup(SaveJob& job, int file, Backup* backup);
// 0 or an errno. A failed unlink is tried once more: only a crash may leave
// a backup.
int removeBackup(Backup& backup);

// For a reader that finds the file at `fd` (`file` its stat) locked: the
// backup that a live save of ours in place keeps of it, open for reading,
// so that the reader gets the old content whole. Not valid when there is
// none; `*unreadable` then tells that a backup of it is there which this
// process may not open, and which may be a live save's.
Fd liveBackupOf(int fd, const struct stat& file, bool* unreadable);
