// The open-file dialog of our layer. GetOpenFileNameA (in windows.h) hands
// the question to the installed Interaction of user32/interaction.h; what
// the user confirmed comes back through finishFileChoice.
#pragma once

#include <windows.h>

// For implementations of Interaction::chooseOpenFile: writes the path a
// user confirmed into settings.lpstrFile as the system does and returns what
// GetOpenFileNameA returns: lpstrDefExt is appended to a name without
// extension that does not exist as given (so a name picked from a list never
// gets one); a path that does not fit nMaxFile with its zero leaves the
// needed size in the buffer's first two bytes and fails, as the system's
// does with its "buffer too small" error.
BOOL finishFileChoice(OPENFILENAMEA& settings, LPCSTR path);
