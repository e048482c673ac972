// One save under way, as its parts see it: the folder and name of the file,
// the new content's maker, and where the save stands. save.cpp decides the
// way; replace.cpp and in_place.cpp go it.
#pragma once

#include <cerrno>
#include <chrono>
#include <string>

#include "save.h"
#include "io.h"
#include "lock.h"

// How long a file is followed for another program's appends, once the new
// content is in place.
constexpr std::chrono::milliseconds followLimit{100};

// Whether a failure to make a file (errno `error`) says that the folder takes
// no new files from us: a temp file cannot go there, nor a backup.
bool refusesNewFiles(int error);

// again: the file changed after it was read; reopen: the name went to
// another file before the save could start; inPlace: it cannot be replaced.
enum class Step { done, failed, again, reopen, inPlace };

struct SaveJob {
  NewContent& content;
  SaveClock::time_point deadline;
  Fd folder;
  bool listable = true;  // folder is open for reading, not only as a path
  // chattr +a: new names stay for good, so no temp file may be made there.
  bool appendOnly = false;
  std::string name;      // in folder
  std::string absolute;  // the file's full path, for its backup's name
  SaveOutcome result{0, SaveStage::write};

  Step failErrno(int error) {
    result = {error, SaveStage::write};
    return Step::failed;
  }
  // Whether the name still names `file` (whose stat is `info`): another
  // program's save by rename may have given it to a file of its own.
  bool stillNames(const struct stat& info) const;
  // A folder open only as a path cannot be synced or listed.
  int syncFolder(int at) const;
  void cleanUp(int at) const;
};

// A missing file: made new, from the content alone.
Step createFile(SaveJob& job);
// `file` (open, locked, read from its start) is replaced by a new file.
Step replaceFile(SaveJob& job, int file, const struct stat& old);
// The file is rewritten where it is, after a backup of it.
Step writeInPlace(SaveJob& job, int file, const struct stat& old);
