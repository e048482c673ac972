// Saves under the system's own profile functions, on files that they read
// otherwise than the browser's scanner: UTF-8 read as code page 932, headers
// they name otherwise, a byte-order mark, layouts their writer rewrites. A
// save changes only what was edited, or asks first, or is refused with a
// reason; an untouched row changes no byte.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_settings.h"
#include "remote_window.h"
#include "resources/resource.h"
#include "vantrel_run.h"

namespace {

// "エラー" in code page 932.
const std::string errorCaption = "\x83\x47\x83\x89\x81\x5B";

struct Outcome {
  std::vector<std::string> boxes;  // the texts of the boxes after the first question
  bool refused = false;            // one of them was an error box
};

// Dismisses what a file choice may show (the other-encoding notice).
void choose(VantrelRun& run, const std::string& path) {
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  while (HWND box = findDialog(run.processId(), run.dialog(), nullptr)) {
    std::string caption, shown;
    ASSERT_NO_FATAL_FAILURE(run.answerBox(box, Answer::ok, &caption, &shown));
  }
}

// Save of row `r` with OK to the value question, then `further` to every
// question after it (an error box has only OK).
Outcome save(VantrelRun& run, int r, Answer further) {
  Outcome outcome;
  std::string caption, shown;
  run.save(r, Answer::ok, &caption, &shown);
  while (HWND box = findDialog(run.processId(), run.dialog(), nullptr)) {
    bool error = GetDlgItem(box, IDCANCEL) == nullptr || windowText(box) == errorCaption;
    outcome.refused = outcome.refused || error;
    run.answerBox(box, error ? Answer::ok : further, &caption, &shown);
    outcome.boxes.push_back(shown);
  }
  return outcome;
}

std::vector<std::string> linesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < bytes.size()) {
    size_t end = bytes.find('\n', begin);
    end = end == std::string::npos ? bytes.size() : end + 1;
    lines.push_back(bytes.substr(begin, end - begin));
    begin = end;
  }
  return lines;
}

// `after` is `before` with at most its line `line` (1-based) changed.
::testing::AssertionResult onlyLineChanged(const std::string& before, const std::string& after,
                                           size_t line) {
  std::vector<std::string> a = linesOf(before), b = linesOf(after);
  if (a.size() != b.size())
    return ::testing::AssertionFailure()
           << a.size() << " lines became " << b.size() << ": " << hex(after);
  for (size_t i = 0; i < a.size(); ++i)
    if (i + 1 != line && a[i] != b[i])
      return ::testing::AssertionFailure() << "line " << i + 1 << " changed: " << hex(after);
  return ::testing::AssertionSuccess();
}

enum class Expect { unchanged, refused, onlyTheLine, asked };

struct WriterCase {
  const char* name;
  std::string file;
  int row;
  int line;           // the row's line of the file
  const char* typed;  // into the row's value box; nullptr: untouched
  Expect expect;
};

const std::string bom = "\xEF\xBB\xBF";
// UTF-8 as a settings file holds it.
const std::string nihongo = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語, ends in 9E
const std::string atai = "\xE5\x80\xA4";                             // 値
const std::string settei = "\xE8\xA8\xAD\xE5\xAE\x9A";               // 設定, ends in 9A
const std::string hyouji = "\xE8\xA1\xA8\xE7\xA4\xBA";               // 表示
const std::string iro = "\xE8\x89\xB2";                              // 色
const std::string ao = "\xE9\x9D\x92";                               // 青

const WriterCase writerCases[] = {
    // Its key's last byte takes the '=' into a character for the system.
    {"Utf8KeyUntouched", "[app]\r\n" + nihongo + "=" + atai + "\r\nname=x\r\n", 1, 2, nullptr,
     Expect::refused},
    {"Utf8KeyEdited", "[app]\r\n" + nihongo + "=" + atai + "\r\nname=x\r\n", 1, 2, "y",
     Expect::refused},
    // A plain row of the same file is saved as on any other.
    {"PlainRowOfAUtf8File", "[app]\r\n" + nihongo + "=" + atai + "\r\nname=x\r\n", 2, 3, "y",
     Expect::asked},
    // The system names the header a]b, the scanner a.
    {"HeaderWithTwoBrackets", "[a]b]\r\nk=1\r\n", 1, 2, "2", Expect::refused},
    // For the system this is no header at all.
    {"Utf8HeaderUntouched", "[" + settei + "]\r\nk=1\r\n", 1, 2, nullptr, Expect::refused},
    {"Utf8HeaderEdited", "[" + settei + "]\r\nk=1\r\n", 1, 2, "2", Expect::refused},
    // Lines before the first header are the system's section "".
    {"EmptyHeaderFirst", "[]\r\nk=1\r\n", 1, 2, "2", Expect::refused},
    // The system reads a file with a byte-order mark as UTF-8.
    {"Utf8WithMark", bom + "[" + hyouji + "]\r\n" + iro + " = " + ao + "\r\n", 1, 2, nullptr,
     Expect::refused},
    {"Utf8WithMarkEdited", bom + "[" + hyouji + "]\r\n" + iro + " = " + ao + "\r\n", 1, 2, "x",
     Expect::refused},
    {"ShiftJisWithMark", bom + "[\x95\x5C\x8E\xA6]\r\n\x90\x46 = \x90\xC2\r\n", 1, 2, "x",
     Expect::refused},
    // An ASCII file with a mark is read alike by both.
    {"AsciiWithMark", bom + "[a]\r\nk=v\r\nz=1\r\n", 1, 2, "w", Expect::onlyTheLine},
    // The writer would rewrite every line for this: not called at all.
    {"TrailingBlankUntouched", "[a]\nk = v \n\nz = 1\n", 1, 2, nullptr, Expect::unchanged},
    // An edit of a file the writer rewrites: asked first.
    {"SpacedEdited", "[a]\nk = v \n\nz = 1\n", 1, 2, "w", Expect::asked},
    // A file as the system's writer writes it: only the line.
    {"PlainEdited", "[a]\r\nk=v\r\nz=1\r\n", 1, 2, "w", Expect::onlyTheLine},
    {"PlainUntouched", "[a]\r\nk=v\r\nz=1\r\n", 2, 3, nullptr, Expect::unchanged},
};

void PrintTo(const WriterCase& c, std::ostream* out) {
  *out << c.name;
}

class SystemWriter : public ::testing::TestWithParam<WriterCase> {};

// Cancel to every further question, then OK to every one: refused and
// untouched saves change no byte either way, asked ones only on OK.
TEST_P(SystemWriter, ChangesWhatWasEditedOrAsksOrRefuses) {
  const WriterCase& c = GetParam();
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  for (Answer further : {Answer::cancel, Answer::ok}) {
    SCOPED_TRACE(further == Answer::ok ? "OK" : "Cancel");
    std::string path = freshFile("f.ini", c.file);
    ASSERT_NO_FATAL_FAILURE(choose(run, path));
    if (c.typed != nullptr) run.type(IDC_VALUE0 + c.row, c.typed);
    Outcome outcome = save(run, c.row, further);
    std::string after = fileBytes(path);
    switch (c.expect) {
      case Expect::unchanged:
        EXPECT_TRUE(outcome.boxes.empty()) << outcome.boxes[0];
        EXPECT_EQ(hex(after), hex(c.file));
        break;
      case Expect::refused:
        EXPECT_TRUE(outcome.refused);
        EXPECT_EQ(hex(after), hex(c.file));
        break;
      case Expect::onlyTheLine:
        EXPECT_TRUE(outcome.boxes.empty()) << outcome.boxes[0];
        EXPECT_NE(hex(after), hex(c.file));
        EXPECT_TRUE(onlyLineChanged(c.file, after, static_cast<size_t>(c.line)));
        break;
      case Expect::asked:
        ASSERT_EQ(outcome.boxes.size(), 1u);
        EXPECT_FALSE(outcome.refused) << outcome.boxes[0];
        if (further == Answer::cancel) {
          EXPECT_EQ(hex(after), hex(c.file));
        } else {
          EXPECT_NE(hex(after), hex(c.file));
        }
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SystemWriter, ::testing::ValuesIn(writerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// UTF-8 Japanese ending in each kind of byte, before '=', ']', a blank, a
// digit and the line end: untouched, no byte changes; edited, only the
// line changes or the user is asked first.
TEST(SystemWriterUtf8, EveryLastByteBeforeEveryNeighbour) {
  const std::string characters[] = {
      "\xE8\xAA\x9E",  // 語: a lead byte of 932 (81-9F)
      "\xE5\xAE\x9A",  // 定
      "\xE9\x9D\x92",  // 青
      "\xE5\x80\xA4",  // 値: a katakana byte of 932 (A1-DF)
      "\xE8\x89\xB2",  // 色
      "\xE3\x83\xBC",  // ー
      "\xE3\x81\x82",  // あ: 82, a lead byte
      "\xE8\xA1\xA8",  // 表: A8
      "\xE6\x9C\xAC",  // 本: AC
      "\xE5\x90\x8D",  // 名: 8D
  };
  struct Shape {
    const char* name;
    std::string (*file)(const std::string& x);
  };
  const Shape shapes[] = {
      {"key before =", [](const std::string& x) { return "[s]\r\nA" + x + "=1\r\nz=2\r\n"; }},
      {"key before a blank",
       [](const std::string& x) { return "[s]\r\nA" + x + " =1\r\nz=2\r\n"; }},
      {"key before a digit",
       [](const std::string& x) { return "[s]\r\nA" + x + "1=1\r\nz=2\r\n"; }},
      {"value at the line end",
       [](const std::string& x) { return "[s]\r\nk=A" + x + "\r\nz=2\r\n"; }},
      {"value before a blank",
       [](const std::string& x) { return "[s]\r\nk=A" + x + " 1\r\nz=2\r\n"; }},
      {"section before ]", [](const std::string& x) { return "[S" + x + "]\r\nk=1\r\nz=2\r\n"; }},
  };
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  for (const Shape& shape : shapes) {
    for (const std::string& x : characters) {
      std::string file = shape.file(x);
      SCOPED_TRACE(std::string(shape.name) + ": " + hex(file));
      std::string path = freshFile("u.ini", file);
      ASSERT_NO_FATAL_FAILURE(choose(run, path));
      Outcome untouched = save(run, 1, Answer::cancel);
      EXPECT_EQ(hex(fileBytes(path)), hex(file));

      run.type(IDC_VALUE0 + 1, "9");
      Outcome edited = save(run, 1, Answer::cancel);
      std::string after = fileBytes(path);
      if (edited.boxes.empty()) {
        EXPECT_TRUE(onlyLineChanged(file, after, 2));
      } else {
        EXPECT_EQ(hex(after), hex(file)) << edited.boxes[0];
      }
    }
  }
}

}  // namespace
