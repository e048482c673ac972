// The open-file dialog of the File command. Its settings are filled once when
// the main dialog starts and completed on every use.
#pragma once

#include <windows.h>

extern OPENFILENAMEA openFileSettings;

// Fills every setting but the file-name buffer and the flags.
void initFileChooser(HWND dialog);
// Runs the open-file dialog owned by `dialog` on `path` (a field of
// textSize bytes; its text is offered as the initial name). Nonzero when a file was chosen.
// When the choice fails `path` keeps its old text, and it is always
// zero-terminated within its textSize bytes.
BOOL chooseFile(HWND dialog, char* path);
