// A file's lock, both kinds: flock and the POSIX record lock (fcntl, lockf),
// so that programs that use either see ours and we see theirs. The wait is
// a try every few milliseconds, which changes nothing of the process's
// (no signal, no timer).
#pragma once

#include <chrono>

using SaveClock = std::chrono::steady_clock;

// Exclusive for a save (the fd open for writing), shared for a reader.
// True once held; also true on a file system without locks. False, with
// errno EWOULDBLOCK, when another program holds a lock until `deadline`.
bool lockUntil(int fd, bool exclusive, SaveClock::time_point deadline);

// A reader's shared lock on `fd` (a regular file open for reading), held
// until it is closed, so that no reader sees a file half-written by one of
// our saves. Saves hold their lock for a moment; one held for a second is
// another program's, and the file is read all the same. That file is then
// tried only once for 2 s more, so that a command that opens it again and
// again waits once.
void lockForReading(int fd);
