// inspector.dll: loaded by Wine into the program under test when the driver
// hooks its thread. Answers one InspectRequest per registered message.
#include "inspector.h"

#include <cstdio>

namespace {

// Writes straight into the shared request. An unknown kind leaves `answered` as the asker set it.
void answer(HWND dialog, InspectRequest* request) {
  switch (request->kind) {
    case inspectMapDialogRect:
      request->answered = MapDialogRect(dialog, &request->rect);
      break;
    case inspectClassIcon: {
      HICON icon = reinterpret_cast<HICON>(static_cast<LONG_PTR>(GetClassLongA(dialog, GCL_HICON)));
      request->hasIcon = icon != nullptr;
      // LoadIconA returns the same shared handle each time for one resource of one module, so
      // comparing handles is enough to tell the same icon.
      request->isProgramMainIcon =
          icon != nullptr && icon == LoadIconA(GetModuleHandleA(nullptr), "main");
      ICONINFO info;
      if (icon != nullptr && GetIconInfo(icon, &info)) {
        BITMAP bitmap;
        // A monochrome icon has no colour bitmap, so its mask is measured instead.
        if (GetObjectA(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap,
                       &bitmap)) {
          request->iconWidth = bitmap.bmWidth;
          request->iconHeight = bitmap.bmHeight;
        }
        // GetIconInfo makes new bitmaps that belong to the caller; without these deletes each
        // question would leak GDI objects in the program under test.
        if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
        if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
      }
      request->answered = TRUE;
      break;
    }
    case inspectBoxIcon: {
      LRESULT shown = SendMessageA(GetDlgItem(dialog, request->controlId), STM_GETICON, 0, 0);
      HICON icon = shown != 0 ? reinterpret_cast<HICON>(shown) : nullptr;
      request->isErrorIcon = icon != nullptr && icon == LoadIconA(nullptr, IDI_HAND);
      request->isWarningIcon = icon != nullptr && icon == LoadIconA(nullptr, IDI_EXCLAMATION);
      request->isInformationIcon = icon != nullptr && icon == LoadIconA(nullptr, IDI_ASTERISK);
      request->answered = TRUE;
      break;
    }
    case inspectAnsiText: {
      HWND window = request->controlId == 0 ? dialog : GetDlgItem(dialog, request->controlId);
      request->codePage = GetACP();
      // Emptied first, so a control that doesn't exist gives "" and not what the memory held
      // before.
      request->text[0] = '\0';
      GetWindowTextA(window, request->text, sizeof request->text);
      request->answered = TRUE;
      break;
    }
    default:
      break;
  }
}

}  // namespace

// Runs in the hooked thread before the window procedure gets the sent message. The message's
// wParam completes the name of the mapping: 1234 gives "vantrel.inspect.1234". When the mapping
// can't be opened or viewed, nothing is written and the request stays unanswered.
extern "C" __declspec(dllexport) LRESULT CALLBACK
    inspectHook(int code, WPARAM wParam, LPARAM lParam) {
  // Registering the same string gives the same number in every process of the session, so sender
  // and hook agree without sharing it.
  static UINT message = RegisterWindowMessageA(INSPECT_MESSAGE);
  const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  // The code is tested first because lParam is only known to point to a CWPSTRUCT when it is
  // HC_ACTION.
  if (code == HC_ACTION && sent->message == message) {
    char name[64];
    std::snprintf(name, sizeof name, INSPECT_MESSAGE ".%lu",
                  static_cast<unsigned long>(sent->wParam));
    HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (mapping != nullptr) {
      void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(InspectRequest));
      if (view != nullptr) {
        answer(sent->hwnd, static_cast<InspectRequest*>(view));
        UnmapViewOfFile(view);
      }
      CloseHandle(mapping);
    }
  }
  // Reached for every message, answered or not, so that other hooks in the chain still see it.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
