// The program's own texts, written in UTF-8 and compiled as code page 932
// (or, for vantrel-utf8.exe, as UTF-8): the bytes each build holds, and what
// it shows in its own code page. Runs natively and, in the Windows build,
// under Wine for both programs' texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/own_text.h"
#include "tests/support/own_texts_golden.h"

namespace {

std::string hex(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02X ", *p);
    out += byte;
  }
  return out;
}

// The golden code page 932 bytes in the texts' own code page.
std::string expected(const char* cp932) {
  if (ownTextCodePage == 932) return cp932;
  WCHAR wide[ownTextSize];
  int units = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cp932, -1, wide, ownTextSize);
  char out[3 * ownTextSize];
  int length =
      WideCharToMultiByte(ownTextCodePage, 0, wide, units, out, sizeof out, nullptr, nullptr);
  return units > 0 && length > 0 ? out : "<not code page 932>";
}

TEST(OwnTexts, HoldTheirGoldenBytes) {
  ASSERT_GT(ownTextGoldenCount, 40);
  for (int i = 0; i < ownTextGoldenCount; ++i) {
    const OwnTextGolden& golden = ownTextGoldens[i];
    EXPECT_EQ(hex(golden.text), hex(expected(golden.cp932).c_str())) << golden.name;
  }
}

// In the texts' code page the way out to the A-calls gives each text back
// byte for byte.
TEST(OwnTexts, LeaveUnchangedInTheirCodePage) {
  ASSERT_EQ(GetACP(), ownTextCodePage);
  for (int i = 0; i < ownTextGoldenCount; ++i) {
    const OwnTextGolden& golden = ownTextGoldens[i];
    char shown[ownTextSize];
    toActiveCodePage(golden.text, shown);
    EXPECT_EQ(hex(shown), hex(expected(golden.cp932).c_str())) << golden.name;
  }
}

}  // namespace
