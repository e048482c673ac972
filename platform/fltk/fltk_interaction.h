// The layer's interaction as real windows drawn by FLTK: the dialogs of the
// program's templates, its questions and the open-file dialog.
#pragma once

#include "platform/user32/interaction.h"

#include <string>

// The one instance; install it with setInteraction.
Interaction& fltkInteraction();

// The first dialog, once shown, runs `command` as if its button were
// pressed, and the first open-file dialog asked for then answers `path` as
// if the user had typed it there and confirmed (answerOpenFile): a file named
// on the command line.
void startWithFile(int command, const std::string& path);
