// The system's error codes for the errno values of the calls behind this layer.
#pragma once

#include <windows.h>

// `otherwise` for an errno that names no reason of its own (EIO and the like).
DWORD errorFromErrno(int error, DWORD otherwise);
