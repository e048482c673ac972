// The handler of the main dialog: sets the window up, hands every command to
// the browser commands and closes on the system close command.
#pragma once

#include <windows.h>

// The program's module, set by the entry point before the dialog starts;
// the icon is loaded from it.
extern HINSTANCE programInstance;

INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
