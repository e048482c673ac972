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
// our saves. Saves hold their lock for a moment. One held for a second is
// another program's, and the file is read all the same (and tried only once
// for 2 s more, so that a command that opens it again and again waits once)
// unless a save of ours in place holds it: `fd` then reads the whole old
// content from that save's backup instead. False when the backup is there
// but may not be read, and the save still holds the file after 5 s: the
// read fails rather than read a torn file.
bool lockForReading(int fd);
