// The system's error code for what a POSIX call failed with, for the last
// error of the calls that write.
#pragma once

#include <windows.h>

// ERROR_WRITE_FAULT for a reason the system has no code of its own for.
DWORD errorFromErrno(int error);
