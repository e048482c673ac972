// The mouse cursor: the system's arrow and its busy sign, for the front end
// to show.
#include <windows.h>

#include "interaction.h"

namespace {

constexpr uintptr_t arrowNumber = 32512;
constexpr uintptr_t waitNumber = 32514;

HCURSOR handleOf(uintptr_t number) {
  return reinterpret_cast<HCURSOR>(number);
}

HCURSOR shown = handleOf(arrowNumber);

}  // namespace

HCURSOR WINAPI LoadCursorA(HINSTANCE module, LPCSTR name) {
  uintptr_t number = reinterpret_cast<uintptr_t>(name);
  if (module != nullptr || (number != arrowNumber && number != waitNumber)) return nullptr;
  return handleOf(number);
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  HCURSOR old = shown;
  shown = cursor;
  if (cursor != old) currentInteraction().cursorChanged(cursor);
  return old;
}

HCURSOR currentCursor() {
  return shown;
}
