// The save engine's header for the profile writer: a file's new content
// saved durably while the file stays itself. The rest of the layer needs
// only lock.h, for the reader's lock. What a save promises
// (owner, mode, ACL and links kept, locks, backups, appends by other
// programs, failures) is written out once, in docs/saving.md; save.cpp
// decides the way, replace.cpp and in_place.cpp go it, with backup.cpp,
// lock.cpp, names.cpp and io.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "output.h"

// Makes the new content out of the old.
class NewContent {
 public:
  // `source` reads the old content from its start, `size` bytes of it or to
  // its end (UINT64_MAX); -1 for a new file. Returns 0 or the errno of a
  // failure. May throw std::bad_alloc: the save then fails with ENOMEM and
  // the file stays as it was.
  virtual int write(int source, uint64_t size, SaveOutput& out) = 0;

 protected:
  ~NewContent() = default;
};

// Where a save failed: finding the file its path names, or saving it.
enum class SaveStage { path, write };

// Not an errno (the kernel's are below 4096): a link of /proc that stands
// for a file its text does not name (a removed file, a path of another
// process's root), which the save neither follows by its text nor writes.
constexpr int unnamedLink = 4097;

// `error` 0 once the file holds the new content, else the errno of the
// reason (EWOULDBLOCK: another program's lock or lease, or it keeps
// changing the file; EACCES: a link not followed, or no regular file we may
// write) or unnamedLink.
struct SaveOutcome {
  int error;
  SaveStage stage;
};

// Saves the file named `path`.
SaveOutcome saveFile(const std::string& path, NewContent& content);
