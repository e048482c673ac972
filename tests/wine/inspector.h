// Questions the e2e driver asks inside the program under test. Some facts of a
// dialog can only be read in its own process (the class icon, the dialog's
// base units for MapDialogRect), so the driver hooks the dialog's thread with
// inspector.dll, fills an InspectRequest in shared memory and sends the
// registered message; the hook answers in the same memory before the send
// returns.
#pragma once

#include <windows.h>

// The message and, with the driver's process id, the shared memory's name.
#define INSPECT_MESSAGE "vantrel.inspect"
#define INSPECT_HOOK_NAME "inspectHook"

enum InspectKind : LONG {
  inspectMapDialogRect = 1,  // rect in dialog units -> rect in pixels
  inspectClassIcon = 2,      // the icon of the dialog's window class
  inspectBoxIcon = 3,        // which of the system's icons control `controlId` shows
  inspectAnsiText = 4,       // the program's code page, and control `controlId`'s text in it
};

struct InspectRequest {
  LONG kind;
  LONG answered;  // set by the hook
  RECT rect;
  // inspectClassIcon
  LONG hasIcon;
  LONG isProgramMainIcon;  // the same icon as LoadIconA(program, "main")
  LONG iconWidth;
  LONG iconHeight;
  // inspectBoxIcon
  LONG controlId;
  LONG isErrorIcon;        // MB_ICONERROR's
  LONG isWarningIcon;      // MB_ICONWARNING's
  LONG isInformationIcon;  // MB_ICONINFORMATION's
  // inspectAnsiText: GetACP() and GetWindowTextA as the program sees them
  // (the dialog's own text for control 0).
  UINT codePage;
  char text[1024];
};

// The driver's side: `hook` stays set for the life of the object.
class Inspector {
 public:
  Inspector(const char* dllPath, DWORD threadId);
  ~Inspector();
  bool ready() const { return request_ != nullptr && hook_ != nullptr; }
  // Asks `dialog` (in the hooked thread); false when no answer came.
  bool ask(HWND dialog, InspectRequest* request);

 private:
  HMODULE dll_ = nullptr;
  HHOOK hook_ = nullptr;
  HANDLE mapping_ = nullptr;
  InspectRequest* request_ = nullptr;
};
