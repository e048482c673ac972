/*
 * Compares the active code page with the one the program's texts are read in; on a mismatch it
 * shows an error box and returns false.
 */
#include "code_page_check.h"

#include <windows.h>

#include <cstdio>

#include "messages.h"
#include "own_text.h"

namespace {

// The box's texts go to MessageBoxW: the active code page cannot hold them.
void toWide(const char* own, WCHAR (&out)[ownTextSize]) {
  // The -1 converts the closing zero too; a failed conversion leaves an empty string.
  if (MultiByteToWideChar(ownTextCodePage, 0, own, -1, out, ownTextSize) == 0) out[0] = L'\0';
}

}  // namespace

bool runsInOwnCodePage() {
  UINT active = GetACP();
  if (active == ownTextCodePage) return true;
  char text[ownTextSize];
  std::snprintf(text, sizeof text,
                ownTextCodePage == CP_UTF8 ? notUtf8AtStartText : not932AtStartText, active,
                active);
  WCHAR wideText[ownTextSize];
  WCHAR wideCaption[ownTextSize];
  toWide(text, wideText);
  toWide(codePageCaption, wideCaption);
  MessageBoxW(nullptr, wideText, wideCaption, MB_ICONERROR | MB_OK);
  return false;
}
