/*
 * Answers code page questions with fixed values for 932.
 */
#include <windows.h>

UINT WINAPI GetACP() {
  return 932;
}

BOOL WINAPI IsDBCSLeadByte(BYTE c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
