// Ctrl+A in the dialog's edit boxes selects the box's whole text, as in
// today's programs; the system's single-line box of a dialog has no such key.
// The Windows program only: the native window's boxes have it already.
#pragma once

#include <windows.h>

// Every edit box of `dialog` takes the key from now on.
void selectAllOnCtrlA(HWND dialog);
