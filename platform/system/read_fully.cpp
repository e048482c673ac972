/*
 * Repeats short reads, with the count so far placing the next one in both buffer and file.
 */
#include "read_fully.h"

#include <cerrno>

#include "system_calls.h"

int readFully(int fd, char* data, size_t size, off_t at, size_t* got) {
  *got = 0;
  while (*got < size) {
    ssize_t n = at < 0 ? systemCalls.read(fd, data + *got, size - *got)
                       : systemCalls.pread(fd, data + *got, size - *got, at + *got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // The file's end is no error: 10 bytes wanted of 6 gives 0 with *got 6.
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return 0;
}
