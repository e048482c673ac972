// The commands behind every button of the main dialog, and the internal
// refresh. Each runs to completion against the dialog's boxes and the
// entryRecords; a command that needs another sends it to the dialog as a
// further WM_COMMAND, so it goes through the dialog's own handler.
#pragma once

#include <windows.h>

#include "entry_record.h"

// The path the File command last gave names a file not there yet, which
// the user agreed to create: not finding it is no error.
extern bool chosenFileIsNew;

// A new dialog's boxes are empty: whatever earlier boxes were filled with is
// forgotten. The dialog calls it as it starts.
void startBoxes();

// Runs the command `command` (an IDC_ identifier or IDCANCEL); any other
// identifier does nothing. IDCANCEL asks first when a box holds a text the
// user typed that no save took.
void runCommand(HWND dialog, int command);

// The open-file dialog that the File command runs on the path field: the
// shell's chooseFile, set when the dialog starts, so that the commands need
// nothing above them.
extern BOOL (*fileChooser)(HWND dialog, char* path);

// The profile functions with the record's section and key (and, for the
// read, its always empty default). The read's result is not examined; the
// write's is the writer's, FALSE with the reason in GetLastError.
void readProfileValue(const char* path, const EntryRecord& record, char* buffer);
BOOL writeProfileValue(const char* path, const EntryRecord& record, const char* text);
