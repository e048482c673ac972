// The display edge: code page 932 bytes to UTF-8 and back, exactly.
#include <gtest/gtest.h>

#include <string>

#include "code_page_guard.h"
#include "platform/fltk/code_page_text.h"

namespace {

// Well-formed UTF-8 without surrogates or overlong forms: what FLTK needs.
bool isWellFormedUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80                ? 1
                    : c >= 0xC2 && c < 0xE0 ? 2
                    : c >= 0xE0 && c < 0xF0 ? 3
                    : c >= 0xF0 && c < 0xF5 ? 4
                                            : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t value = length == 1 ? c : c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || (value >= 0xD800 && value <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string repeated(const std::string& unit, size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += unit;
  return text.substr(0, bytes);
}

struct TextCase {
  const char* name;
  std::string ansi;
  // What the display shows; empty where only the round trip matters.
  std::string display;
  UINT codePage = 932;
};

void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.name;
}

const TextCase textCases[] = {
    {"Empty", "", ""},
    {"Ascii", "key=value [a] ;", "key=value [a] ;"},
    // Backslash and tilde are themselves in code page 932, not yen and overline.
    {"BackslashTilde", "C:\\a~b", "C:\\a~b"},
    // "保存します": double-byte characters.
    {"DoubleByte", "\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82\xB7", "保存します"},
    // Half-width katakana are single bytes 0xA1-0xDF.
    {"HalfWidthKana", "\xB1\xB2\xDF", "ｱｲﾟ"},
    // Trail bytes 0x40-0x7E are ASCII on their own: "ソ" is 0x83 0x5C.
    {"TrailByteIsBackslash", "\x83\x5C", "ソ"},
    // A lead byte followed by a byte that cannot trail: the lead is kept as
    // U+F700 + byte, the blank stays a blank.
    {"LeadThenBlank", "\x81\x20", "\uF781 "},
    // A well-formed pair that names no character (row 0x85 is empty).
    {"UnassignedPair", "\x85\x40", "\uF785@"},
    // A pair whose character converts back to other bytes (an NEC-selected
    // IBM extension, also at 0xFA5C) must not cross as that character.
    {"DuplicateCharacter", "\xED\x40", ""},
    {"LoneLeadAtEnd", "abc\x82", "abc\uF782"},
    {"Byte80", "\x80", ""},
    {"ByteA0", "\xA0", ""},
    {"BytesFDtoFF", "\xFD\xFE\xFF", ""},
    {"LeadLead", "\x81\x81\x81", ""},
    // The longest text a field holds, ending in a lead byte cut off from its trail.
    {"FullFieldOfKanjiCut", repeated("\x93\xFA", 259), ""},
    {"FullFieldOfHighBytes", repeated("\x80\x81\x9F\xA0\xE0\xEF\xFC\xFD\xFE\xFF", 259), ""},
    {"FullFieldMixed", repeated("k=\x95\xDB\xB1\x85\x40\xED\x40\x82", 259), ""},
};

class DisplayText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DisplayText, ComesBackByteForByte) {
  const TextCase& c = GetParam();
  ScopedCodePage codePage(c.codePage);
  std::string display = displayTextFromAnsi(c.ansi);
  EXPECT_TRUE(isWellFormedUtf8(display));
  if (!c.display.empty()) {
    EXPECT_EQ(display, c.display);
  }
  EXPECT_EQ(ansiFromDisplayText(display), c.ansi);
}

INSTANTIATE_TEST_SUITE_P(CodepageText, DisplayText, ::testing::ValuesIn(textCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every text of one or two bytes, whatever they are.
TEST(CodepageText, EveryPairOfBytesComesBack) {
  for (int first = 1; first <= 0xFF; ++first) {
    for (int second = 0; second <= 0xFF; ++second) {
      std::string ansi(1, static_cast<char>(first));
      if (second != 0) ansi += static_cast<char>(second);
      std::string display = displayTextFromAnsi(ansi);
      ASSERT_TRUE(isWellFormedUtf8(display)) << first << " " << second;
      ASSERT_EQ(ansiFromDisplayText(display), ansi) << first << " " << second;
    }
  }
}

struct TypedCase {
  const char* name;
  std::string display;
  std::string ansi;
};

void PrintTo(const TypedCase& c, std::ostream* out) {
  *out << c.name;
}

const TypedCase typedCases[] = {
    {"Japanese", "値 ｶﾅ", "\x92\x6C \xB6\xC5"},
    // A character code page 932 lacks becomes '?', as on the system.
    {"MissingCharacter", "a\u00E9b\U0001F600c", "a?b?c"},
    // Bytes that are not UTF-8 at all.
    {"MalformedUtf8", "a\xC3(\xFF", "a?(?"},
    // Typed U+301C (an IME's wave dash) is stored as the system stores it:
    // as the bytes 81 60, which read back as U+FF5E.
    {"WaveDash", "\u301C", "\x81\x60"},
    // The kept form of a byte is that byte, typed or not.
    {"KeptByte", "\uF7FF\uF780", "\xFF\x80"},
};

class TypedText : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedText, BecomesCodePageBytes) {
  EXPECT_EQ(ansiFromDisplayText(GetParam().display), GetParam().ansi);
}

INSTANTIATE_TEST_SUITE_P(CodepageText, TypedText, ::testing::ValuesIn(typedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Under UTF-8 the program's bytes are the display's, but for bytes that are
// no UTF-8, which must still come back exactly.
const TextCase utf8Cases[] = {
    {"Japanese", "保存します", "保存します", CP_UTF8},
    {"Emoji", "a\U0001F600b", "a\U0001F600b", CP_UTF8},
    {"InvalidByte",
     "a\xFF"
     "b",
     "a\uF7FF"
     "b",
     CP_UTF8},
    // 保存 in code page 932: DB 91 happens to be UTF-8 (U+06D1), the rest is not.
    {"Cp932Bytes", "\x95\xDB\x91\xB6", "\uF795\u06D1\uF7B6", CP_UTF8},
    {"TruncatedCharacter", "\xE6\x97", "\uF7E6\uF797", CP_UTF8},
    // A kept-byte character in the text itself crosses as its three bytes.
    {"EscapeCharacterItself", "\uF7FF", "\uF7EF\uF79F\uF7BF", CP_UTF8},
    {"FullFieldOfKanjiCut", repeated("日", 259), "", CP_UTF8},
};

INSTANTIATE_TEST_SUITE_P(Utf8, DisplayText, ::testing::ValuesIn(utf8Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CodepageText, TypedUtf8IsStoredAsUtf8) {
  ScopedCodePage codePage(CP_UTF8);
  EXPECT_EQ(ansiFromDisplayText("値 ｶﾅ \u00E9"), "値 ｶﾅ \u00E9");
  EXPECT_EQ(ansiFromDisplayText("a\xC3("), "a?(");
}

}  // namespace
