// The boxes that say a chosen file was not read or a value not saved: which
// file, the system's reason and, for the common causes, what to do.
#pragma once

#include <windows.h>

#include "entry_record.h"
#include "own_text.h"

// A box's text as it is put together, in the active code page.
struct BoxText {
  char text[2 * ownTextSize] = "";
  size_t length = 0;

  void addOther(const char* active);
  // One of the program's own texts (code page 932).
  void addOwn(const char* cp932);
  // The same, with the values (active code page) put in.
  void addOwnFormat(const char* cp932, ...);
};

// A path longer than this many bytes is shown with its middle cut out.
constexpr int pathShown = 80;

// Application-defined (bit 29): the file opened, but is a device or a pipe.
constexpr DWORD notOnDiskError = 0x20000001;

// Application-defined: the Windows program does not give a file of
// writerSizeLimit bytes or more to the system's writer, which has been seen
// to write nothing, or only the new key, for such files.
constexpr DWORD tooLargeError = 0x20000002;
constexpr DWORD writerSizeLimit = 32u << 20;

// The system's text for `error` (or the program's own for its own codes),
// without a line end.
void addReason(BoxText& box, DWORD error);

// `path` (active code page) as it is, or its start, "..." and its end in
// pathShown bytes at most, cut between characters.
void shortenPath(const char* path, char (&out)[textSize]);

// A file's or a user's text (active code page) for a line of a box: its
// start, whole characters up to about half a line, and "..." when cut.
void textStart(const char* text, char (&out)[textSize]);

// Opens `path` as the scanner does: ERROR_SUCCESS when it can be read, else
// the system's reason, or notOnDiskError.
DWORD readError(const char* path);

// The error box of a file at `path` that could not be read (`error` as
// readError gives it).
void reportUnreadFile(HWND dialog, const char* path, DWORD error);

// The notice for a chosen file at `path` that looks written in another
// encoding than the program reads it in; nothing for any other file.
void tellOtherEncoding(HWND dialog, const char* path);

// A question before a save that changes more than the user may think (code
// page 932 `text`): the warning sign, and Cancel as the button Enter
// presses. True only for OK.
bool askBeforeLoss(HWND dialog, const char* ownText, const char* otherText = nullptr);

// The error box of a save into `path` that failed with `error` (0 when the
// writer gave no reason).
void reportFailedSave(HWND dialog, const char* path, DWORD error);
// The same for a save whose look at a copy of the file failed in the
// temporary folder `folder`.
void reportFailedCopy(HWND dialog, const char* folder, DWORD error);
