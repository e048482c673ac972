// Whether the file is still the one a save read. Another program may only
// have appended to it: the save then goes on, and what was appended follows
// the new content. Any other change starts the save again.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "job.h"

// The file `now` is the file `old` with, at most, bytes added after the
// first `read` (the save's, not its owner, group or mode changed).
bool mayOnlyHaveGrown(const struct stat& old, const struct stat& now, uint64_t read);

// In place: the first `size` bytes of `file` are still those of `backup`.
bool samePrefix(int file, int backup, uint64_t size);

// `target` begins with the new content made again from the first `size`
// bytes of `source`, `*made` bytes of it.
bool beginsWithNewContent(SaveJob& job, int source, uint64_t size, int target, uint64_t* made);

// Replaced: the new content made again from the first `read` bytes of `file`
// is the one `temp` holds.
bool sameNewContent(SaveJob& job, int file, uint64_t read, int temp);
