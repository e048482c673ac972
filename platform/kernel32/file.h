// What the rest of kernel32 shares of the file functions.
#pragma once

#include <windows.h>

// Opens `name` for reading, shared-locked against our saves; the one open
// behind every read of the layer. A FIFO or device cannot stall the open,
// and a regular file then reads without O_NONBLOCK. A folder is refused
// with ERROR_ACCESS_DENIED, as the system answers; so is anything but a
// regular file when `regularOnly`. A file that another program holds by a
// lease is waited for until it gives it up, 3 s at most, and then fails with
// ERROR_SHARING_VIOLATION. The descriptor, or -1 with `*code`.
int openForReading(const char* name, bool regularOnly, DWORD* code);
