// The conversion of a UTF-8 source's literals to code page 932, as the
// compiler then reads them. This file goes through it itself: the literals
// below are written in UTF-8, the expected bytes as hex.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

TEST(Cp932Literals, ConvertWhatTheCompilerMustReadAsBytes) {
  struct Case {
    const char* text;
    const char* bytes;
  };
  const Case cases[] = {
      {"ソ", "83 5C "},                          // a second byte that is a backslash
      {"表\"", "95 5C 22 "},                     // and a quote after it
      {"値A", "92 6C 41 "},                      // a hex digit after an escape
      {"値1f", "92 6C 31 66 "},                  // two of them
      {"\"引用\"", "22 88 F8 97 70 22 "},        // escapes of the source kept
      {"a\n値", "61 0A 92 6C "},                 // a line end before
      {"キー～－", "83 4C 81 5B 81 60 81 7C "},  // full-width forms
      {"%ld 行", "25 6C 64 20 8D 73 "},          // a format stays
  };
  for (const Case& c : cases) EXPECT_EQ(hex(c.text), c.bytes);
  // Quotes outside string literals: a character literal and this comment's "引用".
  EXPECT_EQ('"', 0x22);
}

}  // namespace
