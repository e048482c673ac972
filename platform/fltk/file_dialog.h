// GetOpenFileNameA as an FLTK file chooser.
#pragma once

#include <windows.h>

#include "message_box.h"

class Fl_Window;

// Offers settings.lpstrFile as the initial name and the filter list of the
// settings; a name that does not exist is confirmed after a question when
// OFN_CREATEPROMPT asks for one. Paths are the file system's bytes, as the
// layer's file functions open them.
BOOL runOpenFileDialog(OPENFILENAMEA& settings, Fl_Window* owner, MessageFont font);
