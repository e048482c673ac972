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
