#include "select_all.h"

namespace {

// The system's procedure of the edit class, the same for every box.
WNDPROC editProcedure;

LRESULT CALLBACK selectingEdit(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  bool controlOnly = GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0;
  if (message == WM_KEYDOWN && wParam == 'A' && controlOnly) {
    SendMessageA(box, EM_SETSEL, 0, -1);
    return 0;
  }
  // The character Ctrl+A makes (0x01): the box would beep or take it as text.
  if (message == WM_CHAR && wParam == 0x01) return 0;
  return CallWindowProcA(editProcedure, box, message, wParam, lParam);
}

BOOL CALLBACK takeKey(HWND child, LPARAM) {
  char name[8];
  if (GetClassNameA(child, name, sizeof name) > 0 && lstrcmpiA(name, "Edit") == 0)
    editProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(selectingEdit)));
  return TRUE;
}

}  // namespace

void selectAllOnCtrlA(HWND dialog) {
  EnumChildWindows(dialog, takeKey, 0);
}
