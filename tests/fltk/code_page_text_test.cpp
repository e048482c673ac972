// The display edge: the program's bytes, in code page 932 or UTF-8, to the
// window's UTF-8 and back, exactly.
#include <gtest/gtest.h>

#if VANTREL_FLTK_BOX
#include <FL/Fl_Input.H>
#endif

#include <string>
#include <tuple>

#include "tests/support/code_page_guard.h"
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

// What a box the program filled and the user left alone hands to
// typeBoxText: in a build with the window, the text of a real FLTK edit box
// filled as the window fills it.
std::string throughEditBox(const std::string& display) {
#if VANTREL_FLTK_BOX
  static Fl_Input box(0, 0, 200, 20);
  box.value(display.c_str());
  box.position(0, 0);
  return box.value();
#else
  return display;
#endif
}

std::string everyByte() {
  std::string bytes;
  for (int b = 0x01; b <= 0xFF; ++b) bytes += static_cast<char>(b);
  return bytes;
}

struct TextCase {
  const char* name;
  std::string ansi;
  // What the display shows under `codePage`; empty where only the round
  // trip matters. Every case comes back under both code pages.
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
    // The same before control bytes, DEL included.
    {"LeadThenControl", "\x81\t\x9F\x1F\xE0\x01\xFC\x7F\x82\r\x83\n",
     "\uF781\t\uF79F\x1F\uF7E0\x01\uF7FC\x7F\uF782\r\uF783\n"},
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
    // "[設定]" in UTF-8: its last byte 0x9A takes the "]" as its trail.
    {"Utf8ReadAs932", "[\xE8\xA8\xAD\xE5\xAE\x9A]", ""},
    {"EveryByte", everyByte(), ""},
    // The longest text a field holds, ending in a lead byte cut off from its trail.
    {"FullFieldOfKanjiCut", repeated("\x93\xFA", 259), ""},
    {"FullFieldOfHighBytes", repeated("\x80\x81\x9F\xA0\xE0\xEF\xFC\xFD\xFE\xFF", 259), ""},
    {"FullFieldMixed", repeated("k=\x95\xDB\xB1\x85\x40\xED\x40\x82", 259), ""},
    // Under UTF-8 the program's bytes are the display's, but for bytes that
    // are no UTF-8, which must still come back exactly.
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
    // "[表示]" and a line of Shift-JIS, read as UTF-8.
    {"ShiftJisReadAsUtf8", "[\x95\x5C\x8E\xA6]\r\n\x95\xB6\x8E\x9A\x90\x46=\x8D\x95", "", CP_UTF8},
    {"TruncatedCharacter", "\xE6\x97", "\uF7E6\uF797", CP_UTF8},
    {"LeadAtEndUtf8", "abc\xE6", "abc\uF7E6", CP_UTF8},
    {"LeadThenControlUtf8", "\xE6\t\xC3\x01\xF0\x9F\n", "\uF7E6\t\uF7C3\x01\uF7F0\uF79F\n",
     CP_UTF8},
    // Forms a strict decoder refuses: overlong, a surrogate, beyond U+10FFFF.
    {"MalformedForms", "\xC0\xAF\xE0\x80\xAF\xED\xA0\x80\xF4\x90\x80\x80\xF5\xFE", "", CP_UTF8},
    // A kept-byte character in the text itself crosses as its three bytes;
    // one just below the kept range is an ordinary character.
    {"EscapeCharacterItself", "\uF7FF\uF780", "\uF7EF\uF79F\uF7BF\uF7EF\uF79E\uF780", CP_UTF8},
    {"BelowTheKeptRange", "\uF77F", "\uF77F", CP_UTF8},
    {"FullFieldOfKanjiCutUtf8", repeated("日", 259), "", CP_UTF8},
};

class DisplayText : public ::testing::TestWithParam<std::tuple<TextCase, UINT>> {};

TEST_P(DisplayText, ComesBackByteForByte) {
  const TextCase& c = std::get<0>(GetParam());
  UINT running = std::get<1>(GetParam());
  ScopedCodePage codePage(running);
  std::string display = displayTextFromAnsi(c.ansi);
  EXPECT_TRUE(isWellFormedUtf8(display));
  if (!c.display.empty() && c.codePage == running) {
    EXPECT_EQ(display, c.display);
  }
  EXPECT_EQ(ansiFromDisplayText(throughEditBox(display)), c.ansi);
}

INSTANTIATE_TEST_SUITE_P(CodepageText, DisplayText,
                         ::testing::Combine(::testing::ValuesIn(textCases),
                                            ::testing::Values(932u, CP_UTF8)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

// Every text of one or two bytes, whatever they are, under both code pages.
TEST(CodepageText, EveryPairOfBytesComesBack) {
  for (UINT running : {932u, CP_UTF8}) {
    ScopedCodePage codePage(running);
    for (int first = 1; first <= 0xFF; ++first) {
      for (int second = 0; second <= 0xFF; ++second) {
        std::string ansi(1, static_cast<char>(first));
        if (second != 0) ansi += static_cast<char>(second);
        std::string display = displayTextFromAnsi(ansi);
        ASSERT_TRUE(isWellFormedUtf8(display)) << running << ": " << first << " " << second;
        ASSERT_EQ(ansiFromDisplayText(display), ansi) << running << ": " << first << " " << second;
      }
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

TEST(CodepageText, TypedUtf8IsStoredAsUtf8) {
  ScopedCodePage codePage(CP_UTF8);
  EXPECT_EQ(ansiFromDisplayText("値 ｶﾅ \u00E9"), "値 ｶﾅ \u00E9");
  EXPECT_EQ(ansiFromDisplayText("a\xC3("), "a?(");
}

}  // namespace
