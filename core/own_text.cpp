#include "own_text.h"

void toActiveCodePage(const char* cp932, char (&out)[ownTextSize]) {
  WCHAR wide[ownTextSize];
  int units = MultiByteToWideChar(932, 0, cp932, -1, wide, ownTextSize);
  // With the zero counted in `units`, a converted text comes out terminated.
  if (units == 0 ||
      WideCharToMultiByte(CP_ACP, 0, wide, units, out, ownTextSize, nullptr, nullptr) == 0)
    out[0] = '\0';
}
