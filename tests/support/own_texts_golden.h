// Each of the program's own texts with the code page 932 bytes it must hold.
#pragma once

struct OwnTextGolden {
  const char* name;
  const char* text;   // the program's
  const char* cp932;  // the bytes it must be
};

extern const OwnTextGolden ownTextGoldens[];
extern const int ownTextGoldenCount;

// The native layer's error texts, by the error code FormatMessageA gives
// each for (natively only: under Wine the system's own texts come).
struct ErrorTextGolden {
  unsigned long code;
  const char* cp932;
};

extern const ErrorTextGolden errorTextGoldens[];
extern const int errorTextGoldenCount;
