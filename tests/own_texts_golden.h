// Each of the program's own texts with the code page 932 bytes it must hold.
#pragma once

struct OwnTextGolden {
  const char* name;
  const char* text;   // the program's
  const char* cp932;  // the bytes it must be
};

extern const OwnTextGolden ownTextGoldens[];
extern const int ownTextGoldenCount;
