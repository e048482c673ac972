#include "own_text.h"

const UINT ownTextCodePage = VANTREL_OWN_TEXT_CODE_PAGE;

void toActiveCodePage(const char* own, char (&out)[ownTextSize]) {
  WCHAR wide[ownTextSize];
  int units = MultiByteToWideChar(ownTextCodePage, 0, own, -1, wide, ownTextSize);
  // With the zero counted in `units`, a converted text comes out terminated.
  if (units == 0 ||
      WideCharToMultiByte(CP_ACP, 0, wide, units, out, ownTextSize, nullptr, nullptr) == 0)
    out[0] = '\0';
}
