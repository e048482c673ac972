// How a long path is shown in a box: its middle cut out, never a character.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/code_page_guard.h"
#include "core/file_reports.h"

namespace {

std::string times(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

struct ShortPathCase {
  const char* name;
  UINT codePage;
  std::string path;
  std::string shown;
};

void PrintTo(const ShortPathCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string a = "\x82\xA0";       // あ in code page 932
const std::string a8 = "\xE3\x81\x82";  // あ in UTF-8

const ShortPathCase shortPathCases[] = {
    {"FitsAsItIs", 932, "/" + times("x", 79), "/" + times("x", 79)},
    {"OneByteMoreIsCut", 932, "/" + times("x", 80), "/" + times("x", 37) + "..." + times("x", 39)},
    // The cut falls between double-byte characters, before and after "...".
    {"DoubleByteEvenStart", 932, times(a, 50), times(a, 19) + "..." + times(a, 19)},
    {"DoubleByteOddStart", 932, "/" + times(a, 50), "/" + times(a, 18) + "..." + times(a, 20)},
    // A path of the box's full 259 bytes.
    {"FullField", 932, "/" + times("y", 258), "/" + times("y", 37) + "..." + times("y", 39)},
    {"Utf8", CP_UTF8, times(a8, 30), times(a8, 12) + "..." + times(a8, 13)},
};

class ShortPath : public ::testing::TestWithParam<ShortPathCase> {};

TEST_P(ShortPath, CutsTheMiddleBetweenCharacters) {
  const ShortPathCase& c = GetParam();
  ScopedCodePage codePage(c.codePage);
  char shown[textSize];
  shortenPath(c.path.c_str(), shown);
  EXPECT_EQ(std::string(shown), c.shown);
  EXPECT_LE(std::string(shown).size(), static_cast<size_t>(pathShown));
}

INSTANTIATE_TEST_SUITE_P(FileReports, ShortPath, ::testing::ValuesIn(shortPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file's line quoted in a question is followed by the box's line break:
// a lead byte left alone at its end would take that break as its second
// byte (the system's box shows "・" and runs the next line on).
struct TextStartCase {
  const char* name;
  std::string text;
  std::string shown;
};

void PrintTo(const TextStartCase& c, std::ostream* out) {
  *out << c.name;
}

const TextStartCase textStartCases[] = {
    {"Short", "k=v", "k=v"},
    {"WholeCharacters", "k=" + a, "k=" + a},
    {"LoneLeadByteAtTheEnd", "k=v\x81", "k=v..."},
    {"LoneLeadByteAfterACharacter", "k=" + a + "\x82", "k=" + a + "..."},
    {"CutBeforeADoubleByteCharacter", times("x", 39) + a, times("x", 39) + "..."},
};

class TextStart : public ::testing::TestWithParam<TextStartCase> {};

TEST_P(TextStart, EndsOnAWholeCharacter) {
  const TextStartCase& c = GetParam();
  ScopedCodePage codePage(932);
  char shown[textSize];
  textStart(c.text.c_str(), shown);
  EXPECT_EQ(std::string(shown), c.shown);
}

INSTANTIATE_TEST_SUITE_P(FileReports, TextStart, ::testing::ValuesIn(textStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
