// The one loop that reads all of a range through the system-call table,
// for the profile reader and the save engine alike.
#pragma once

#include <sys/types.h>

#include <cstddef>

// Reads until `size` bytes or the file's end, at `at` or, when it is -1,
// from where the fd stands. 0 or an errno; `*got` says how many came.
int readFully(int fd, char* data, size_t size, off_t at, size_t* got);
