// The layer's interaction as real windows drawn by FLTK: the dialogs of the
// program's templates, its questions and the open-file dialog.
#pragma once

#include "platform/user32/interaction.h"

// The one instance; install it with setInteraction.
Interaction& fltkInteraction();
