/*
 * Compares files by metadata and by bytes, to tell whether they still hold what a save read or
 * made. New content is not kept for this: it is made a second time from the source and compared
 * with the target. A failed read counts as a difference.
 */
#include "check.h"

#include <cerrno>
#include <algorithm>
#include <new>
#include <unistd.h>
#include <vector>

#include "platform/system/read_fully.h"
#include "platform/system/system_calls.h"

bool mayOnlyHaveGrown(const struct stat& old, const struct stat& now, uint64_t read) {
  // Times are left out, as an append changes them: after 100 bytes read, a size of 120 passes, 99
  // does not.
  return sameFile(old, now) && now.st_mode == old.st_mode && now.st_uid == old.st_uid &&
         now.st_gid == old.st_gid && static_cast<uint64_t>(now.st_size) >= read;
}

bool samePrefix(int file, int backup, uint64_t size) {
  std::vector<char> a(saveBlockSize), b(saveBlockSize);
  for (uint64_t at = 0; at < size;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(size - at, a.size())), gotA = 0, gotB = 0;
    if (readFully(file, a.data(), want, static_cast<off_t>(at), &gotA) != 0 ||
        readFully(backup, b.data(), want, static_cast<off_t>(at), &gotB) != 0 || gotA != want ||
        gotB != want || std::equal(a.begin(), a.begin() + want, b.begin()) == false)
      return false;
    at += want;
  }
  return true;
}

bool beginsWithNewContent(SaveJob& job, int source, uint64_t size, int target, uint64_t* made) {
  // The content's writer expects `source` at its start.
  if (retried(systemCalls.lseek, source, 0, SEEK_SET) != 0) return false;
  try {
    SaveOutput again(target, false);
    again.compareOnly();
    if (job.content.write(source, size, again) != 0 || !again.flush()) return false;
    *made = again.size();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool sameNewContent(SaveJob& job, int file, uint64_t read, int temp) {
  struct stat made;
  uint64_t size = 0;
  // Bytes in `temp` after the new content would pass the comparison; only the size shows them.
  return retried(systemCalls.fstat, temp, &made) == 0 &&
         beginsWithNewContent(job, file, read, temp, &size) &&
         size == static_cast<uint64_t>(made.st_size);
}
