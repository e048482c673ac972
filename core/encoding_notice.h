// Which notice, if any, a chosen file gets for looking written in another
// encoding than the program reads it in. The words differ by program: the
// native one can be started in the other code page, the Windows one reads in
// the system's. CMake picks the program's file.
#pragma once

#include <windows.h>

#include "encoding_guess.h"

// The notice (code page 932 bytes) for `guess` while reading in `codePage`,
// or nullptr.
const char* otherEncodingNotice(EncodingGuess guess, UINT codePage);
