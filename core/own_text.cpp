/*
 * Carries the program's texts through UTF-16 into the active code page and joins them with text
 * already in it for a message box.
 */
#include "own_text.h"

#include <cstdio>

const UINT ownTextCodePage = VANTREL_OWN_TEXT_CODE_PAGE;

void toActiveCodePage(const char* own, char (&out)[ownTextSize]) {
  WCHAR wide[ownTextSize];
  // A text of over 1024 units with its zero yields 0 here, which empties the result.
  int units = MultiByteToWideChar(ownTextCodePage, 0, own, -1, wide, ownTextSize);
  // With the zero counted in `units`, a converted text comes out terminated.
  if (units == 0 ||
      WideCharToMultiByte(CP_ACP, 0, wide, units, out, ownTextSize, nullptr, nullptr) == 0)
    out[0] = '\0';
}

int showMessage(HWND owner, const char* ownText, const char* otherText, const char* caption,
                UINT type) {
  char own[ownTextSize] = "";
  if (ownText != nullptr) toActiveCodePage(ownText, own);
  // The converted part takes at most 1023 bytes, so otherText has room for 1024 before snprintf
  // cuts it.
  char text[2 * ownTextSize];
  std::snprintf(text, sizeof text, "%s%s", own, otherText != nullptr ? otherText : "");
  char ownCaption[ownTextSize];
  toActiveCodePage(caption, ownCaption);
  return MessageBoxA(owner, text, ownCaption, type);
}
