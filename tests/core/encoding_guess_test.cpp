// The guess at a chosen file's encoding, and the notice the File command
// gives when the file looks written in the other code page.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/code_page_guard.h"
#include "tests/support/dialog_fixture.h"
#include "core/encoding_guess.h"
#include "resources/resource.h"
#include "tests/support/scripted_interaction.h"
#include "tests/support/test_files.h"

namespace {

// A UTF-8 text of the test's source in the running code page.
std::string ansi(const char* utf8) {
  WCHAR wide[256];
  int units = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 256);
  char bytes[512];
  int size = WideCharToMultiByte(CP_ACP, 0, wide, units, bytes, sizeof bytes, nullptr, nullptr);
  return std::string(bytes, size > 0 ? static_cast<size_t>(size - 1) : 0);
}

const char* guessName(EncodingGuess guess) {
  return guess == EncodingGuess::utf8 ? "utf8" : guess == EncodingGuess::cp932 ? "cp932" : "none";
}

struct FileCase {
  const char* name;
  const char* fixture;  // under fixtures/encoding; "" for no such file
  EncodingGuess guess;
};

void PrintTo(const FileCase& c, std::ostream* out) {
  *out << c.name;
}

// The Japanese files say the same (kanji, kana, full- and half-width, a
// trail byte 0x5C); the Shift-JIS ones are made from the UTF-8 one by iconv.
const FileCase fileCases[] = {
    {"Utf8Japanese", "japanese_utf8.ini", EncodingGuess::utf8},
    {"ShiftJisJapanese", "japanese_sjis.ini", EncodingGuess::cp932},
    {"Ascii", "ascii.ini", EncodingGuess::none},
    // French and German in ISO 8859-1: no UTF-8, and "é" before a blank is
    // no character of 932.
    {"Latin1", "latin1.ini", EncodingGuess::none},
    {"MarkThenAscii", "ascii_bom.ini", EncodingGuess::none},
    {"MarkThenUtf8Japanese", "japanese_utf8_bom.ini", EncodingGuess::utf8},
    // The start of a PNG: NUL and other control bytes.
    {"BinaryJunk", "binary.png", EncodingGuess::none},
    {"Empty", "empty.ini", EncodingGuess::none},
    // A new name the user agreed to create.
    {"Missing", "", EncodingGuess::none},
};

class ChosenFile : public DialogTest,
                   public ::testing::WithParamInterface<std::tuple<FileCase, UINT>> {};

// Through the File button: a notice only for the other code page's files,
// over the main dialog, and the choice and the last error as they were.
TEST_P(ChosenFile, NoticeOnlyForTheOtherCodePage) {
  const FileCase& c = std::get<0>(GetParam());
  UINT codePage = std::get<1>(GetParam());
  ScopedCodePage scoped(codePage);
  std::string path = c.fixture[0] != '\0' ? fixturePath(std::string("encoding/") + c.fixture)
                                          : dir.file("new.ini");
  EXPECT_EQ(guessFileEncoding(path.c_str()), c.guess) << guessName(guessFileEncoding(path.c_str()));
  SetLastError(12345);
  EXPECT_EQ(guessFileEncoding(path.c_str()), c.guess);
  EXPECT_EQ(GetLastError(), 12345u);

  bool notice = (c.guess == EncodingGuess::utf8 && codePage == 932) ||
                (c.guess == EncodingGuess::cp932 && codePage == CP_UTF8);
  EXPECT_EQ(looksLikeOtherEncoding(path.c_str()), notice);
  if (notice) ui.answerMessageBox(IDOK);
  openFile(path);
  EXPECT_EQ(box(IDC_PATH), path);
  ASSERT_EQ(ui.messageQuestions.size(), notice ? 1u : 0u);
  if (!notice) return;
  const MessageQuestion& shown = ui.messageQuestions[0];
  EXPECT_EQ(shown.owner, dialog);
  EXPECT_EQ(shown.type, MB_ICONINFORMATION | MB_OK);
  EXPECT_EQ(shown.caption, ansi("ファイルの文字コード"));
  // The path, what the file looks like, and the two ways to open it as such.
  EXPECT_EQ(shown.text.rfind(path + "\n", 0), 0u) << shown.text;
  if (codePage == 932) {
    EXPECT_NE(shown.text.find(ansi("UTF-8 で書かれているようです")), std::string::npos);
    EXPECT_NE(shown.text.find(ansi("「UTF-8 のファイルを開く」")), std::string::npos);
    EXPECT_NE(shown.text.find("--codepage 65001"), std::string::npos);
  } else {
    EXPECT_NE(shown.text.find(ansi("Shift_JIS (コード ページ 932) で書かれているようです")),
              std::string::npos);
    EXPECT_NE(shown.text.find(ansi("「vantrel INI エディター」")), std::string::npos);
    EXPECT_NE(shown.text.find("--codepage 932"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(EncodingGuess, ChosenFile,
                         ::testing::Combine(::testing::ValuesIn(fileCases),
                                            ::testing::Values(932u, CP_UTF8)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param));
                         });

struct BytesCase {
  const char* name;
  std::string bytes;
  bool more;  // the file goes on after them
  EncodingGuess guess;
};

void PrintTo(const BytesCase& c, std::ostream* out) {
  *out << c.name;
}

const BytesCase bytesCases[] = {
    // The controls a text file may hold.
    {"TabCrLfFormFeedCtrlZ", "a=\t値\r\n\f\x1A", false, EncodingGuess::utf8},
    {"EscapeIsNoText", "a=\x1B[1m値", false, EncodingGuess::none},
    {"NulIsNoText", std::string("\x93\xFA\0", 3), false, EncodingGuess::none},
    // A character cut by the sample's end is whole when the file goes on.
    {"Utf8CutBySample", "値=日本\xE8\xAA", true, EncodingGuess::utf8},
    {"Utf8CutAtFileEnd", "設定\xE6\x97", false, EncodingGuess::none},
    {"LeadCutBySample", "\x93\xFA\x96\x7B\x8C", true, EncodingGuess::cp932},
    {"LeadAtFileEnd", "\x93\xFA\x96\x7B\x8C", false, EncodingGuess::none},
    // ASCII but for a cut UTF-8 character is still no UTF-8 file.
    {"AsciiThenCutUtf8", "key=\xE6\x97", true, EncodingGuess::none},
    {"HalfWidthKanaOnly", "\xB6\xC5=\xB1", false, EncodingGuess::cp932},
    // Our 932 tables, strictly: an empty row, a lead before a blank, an
    // NEC-selected IBM pair (it converts back to other bytes) and a
    // user-defined character are no 932 text.
    {"UndefinedPair", "\x93\xFA\x85\x40", false, EncodingGuess::none},
    {"LeadThenBlank", "\x93\xFA\x81 ", false, EncodingGuess::none},
    {"NecSelectedPair", "\x93\xFA\xED\x40", false, EncodingGuess::none},
    {"UserDefined",
     "Gr\xF6\xDF"
     "e",
     false, EncodingGuess::none},
    // A mark says UTF-8: 932 is not tried after one.
    {"MarkThenShiftJis", "\xEF\xBB\xBF\x93\xFA\x96\x7B", false, EncodingGuess::none},
    // A surrogate written as UTF-8 is neither.
    {"Utf8Surrogate", "a\xED\xA0\x80", false, EncodingGuess::none},
};

class GuessedBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(GuessedBytes, FollowTheRule) {
  const BytesCase& c = GetParam();
  EncodingGuess guess = guessEncoding(c.bytes.data(), c.bytes.size(), c.more);
  EXPECT_EQ(guess, c.guess) << guessName(guess);
}

INSTANTIATE_TEST_SUITE_P(EncodingGuess, GuessedBytes, ::testing::ValuesIn(bytesCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The file reader's sample: a character that the sample's end cuts counts
// as whole, one cut by the file's real end does not.
TEST(EncodingGuess, SampleEndCutsACharacterOnlyInLongerFiles) {
  TempDir dir;
  // 日 starts at the sample's last byte.
  std::string utf8 = "値" + std::string(encodingSampleBytes - 4, 'a') + "日本";
  EXPECT_EQ(guessFileEncoding(dir.write("long_utf8.ini", utf8).c_str()), EncodingGuess::utf8);
  std::string cp932 = "\x93\xFA" + std::string(encodingSampleBytes - 3, 'a') + "\x96\x7B";
  EXPECT_EQ(guessFileEncoding(dir.write("long_sjis.ini", cp932).c_str()), EncodingGuess::cp932);
  // The same lead byte as the very last one of a file of the sample's size.
  cp932.resize(encodingSampleBytes);
  EXPECT_EQ(guessFileEncoding(dir.write("cut_sjis.ini", cp932).c_str()), EncodingGuess::none);
  // Only the sample is read: what follows it does not count.
  std::string junkAfter = "\x93\xFA" + std::string(encodingSampleBytes, 'a') + std::string(1, '\0');
  EXPECT_EQ(guessFileEncoding(dir.write("junk_after.ini", junkAfter).c_str()),
            EncodingGuess::cp932);
  EXPECT_EQ(guessFileEncoding(dir.path().c_str()), EncodingGuess::none);
  // A pipe with no writer has no start to look at, and must not stall.
  std::string pipe = dir.file("pipe.ini");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(guessFileEncoding(pipe.c_str()), EncodingGuess::none);
}

// Through the program's File button: one notice per choice, over the main
// dialog, and the dialog shows the file as it does without the notice.
TEST_F(DialogTest, EncodingNoticeComesOncePerChoiceAndChangesNothing) {
  std::string path = fixturePath("encoding/japanese_utf8.ini");
  struct Shown {
    std::string section;
    std::vector<std::string> rows;
  };
  auto choose = [&] {
    openFile(path);
    return Shown{box(IDC_SECTION), rows()};
  };
  ui.answerMessageBox(IDOK);
  Shown first = choose();
  ASSERT_EQ(ui.messageQuestions.size(), 1u);
  EXPECT_EQ(ui.messageQuestions[0].owner, dialog);
  EXPECT_EQ(ui.messageQuestions[0].type, MB_ICONINFORMATION | MB_OK);
  ui.answerMessageBox(IDCANCEL);  // the answer does not matter either
  Shown again = choose();
  EXPECT_EQ(ui.messageQuestions.size(), 2u);
  ui.cancelFileChoice();
  press(IDC_FILE);
  EXPECT_EQ(ui.messageQuestions.size(), 2u);

  // Its first section reads the same under UTF-8, where it gives no notice.
  ScopedCodePage utf8(CP_UTF8);
  Shown fitting = choose();
  EXPECT_EQ(ui.messageQuestions.size(), 2u);
  for (const Shown* shown : {&first, &again}) {
    EXPECT_EQ(shown->section, fitting.section);
    EXPECT_EQ(shown->rows, fitting.rows);
  }
  EXPECT_EQ(fitting.section, "表示");
  EXPECT_EQ(fitting.rows[1], "文字色=黒");
}

}  // namespace
