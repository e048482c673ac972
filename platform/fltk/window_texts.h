// The words the system itself shows in its boxes and the open-file dialog,
// all of them here, in UTF-8 as FLTK draws them.
#pragma once

// The open-file dialog: its labels, its Open button and default title.
extern const char placeLabel[];
extern const char fileNameLabel[];
extern const char fileTypeLabel[];
extern const char openLabel[];
// A chosen name that the ANSI code page cannot hold; follows the name.
extern const char unnamableNotice[];
// A name not there yet, under OFN_CREATEPROMPT; follows the name.
extern const char createQuestion[];

// The message boxes' buttons (the open-file dialog's Cancel as well).
extern const char okLabel[];
extern const char cancelLabel[];
extern const char yesLabel[];
extern const char noLabel[];
// The caption of a message box given none.
extern const char defaultCaption[];
