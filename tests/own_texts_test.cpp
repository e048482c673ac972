// The program's own texts, written in UTF-8 and compiled as code page 932:
// the bytes each build holds, and what it shows under code page 932. Runs
// natively and, in the Windows build, under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/own_text.h"
#include "tests/own_texts_golden.h"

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

TEST(OwnTexts, HoldTheirCodePage932Bytes) {
  ASSERT_GT(ownTextGoldenCount, 40);
  for (int i = 0; i < ownTextGoldenCount; ++i) {
    const OwnTextGolden& golden = ownTextGoldens[i];
    EXPECT_EQ(hex(golden.text), hex(golden.cp932)) << golden.name;
  }
}

// Under 932 the way out to the A-calls gives each text back byte for byte.
TEST(OwnTexts, LeaveUnchangedUnderCodePage932) {
  ASSERT_EQ(GetACP(), 932u);
  for (int i = 0; i < ownTextGoldenCount; ++i) {
    const OwnTextGolden& golden = ownTextGoldens[i];
    char shown[ownTextSize];
    toActiveCodePage(golden.text, shown);
    EXPECT_EQ(hex(shown), hex(golden.cp932)) << golden.name;
  }
}

}  // namespace
