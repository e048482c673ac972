// GetOpenFileNameA as an FLTK file chooser.
#pragma once

#include <windows.h>

#include <string>

#include "message_box.h"

class Fl_Window;

// Offers settings.lpstrFile as the initial name and the filter list of the
// settings; a name that does not exist is confirmed after a question when
// OFN_CREATEPROMPT asks for one. Paths are the file system's bytes, as the
// layer's file functions open them.
BOOL runOpenFileDialog(OPENFILENAMEA& settings, Fl_Window* owner, MessageFont font);

// The answer for `path` (the file system's bytes, from the working folder)
// as if typed into the dialog and confirmed, without showing the dialog: the
// same notice for a name the code page cannot hold, the same question for a
// name not there yet, over `owner`. A folder opens the dialog in it.
BOOL answerOpenFile(OPENFILENAMEA& settings, const std::string& path, Fl_Window* owner,
                    MessageFont font);
