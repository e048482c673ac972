// vantrel-utf8.exe, the program for UTF-8 files: Japanese sections, keys and
// values show as they are, saves keep every byte they do not change (or ask
// first, as the system's writer judges), and names that code page 932 cannot
// hold open and save. Texts are given and read as UTF-8.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e_settings.h"
#include "inspector.h"
#include "remote_window.h"
#include "resources/resource.h"
#include "vantrel_run.h"

namespace {

// A file as the system's writer writes it: CR LF, no blank lines, k=v.
const std::string plainFile =
    "; 設定\r\n"
    "[表示]\r\n"
    "色=青\r\n"
    "名前=山田 太郎\r\n"
    "[接続]\r\n"
    "ホスト=例.jp\r\n";

// Files by Unicode name: the driver's own code page holds no Hangul.
void writeFile(const std::string& path, const std::string& bytes) {
  HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_EQ(written, bytes.size()) << path;
}

std::string readFile(const std::string& path) {
  HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char block[4096];
  DWORD got = 0;
  while (ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) bytes.append(block, got);
  CloseHandle(file);
  return bytes;
}

// The boxes after a save's first question, answered `further` (OK when a
// box has no Cancel).
struct Outcome {
  std::string question;            // the first question's text
  std::vector<std::string> boxes;  // the texts of the boxes after it
};

Outcome save(VantrelRun& run, int r, Answer further) {
  Outcome outcome;
  std::string caption;
  run.save(r, Answer::ok, &caption, &outcome.question);
  EXPECT_EQ(caption, "保存します");
  while (HWND box = findDialog(run.processId(), run.dialog(), nullptr)) {
    std::string shown;
    bool cancel = GetDlgItem(box, IDCANCEL) != nullptr;
    run.answerBox(box, cancel ? further : Answer::ok, &caption, &shown);
    outcome.boxes.push_back(shown);
  }
  return outcome;
}

// `bytes` with line `line` (1-based, its line end kept) made `text`.
std::string withLine(const std::string& bytes, int line, const std::string& text) {
  size_t begin = 0;
  for (int i = 1; i < line; ++i) begin = bytes.find('\n', begin) + 1;
  size_t end = bytes.find("\r\n", begin);
  return bytes.substr(0, begin) + text + bytes.substr(end);
}

class Utf8Program : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(run_.waitForDialog()); }
  // The file `bytes` as `name` in a fresh folder, chosen: no notice shows.
  std::string open(const char* name, const std::string& bytes) {
    std::string path = freshFolder() + "\\" + name;
    writeFile(path, bytes);
    run_.chooseFile(path);
    EXPECT_EQ(findDialog(run_.processId(), run_.dialog(), nullptr), nullptr) << "a notice";
    return path;
  }
  VantrelRun run_{e2eSettings.vantrelUtf8, Texts::utf8};
};

TEST_F(Utf8Program, ShowsJapaneseSectionsKeysAndValues) {
  open("settings.ini", plainFile);
  EXPECT_EQ(run_.text(IDC_SECTION), "表示");
  EXPECT_EQ(run_.row(1).key, "色");
  EXPECT_EQ(run_.row(1).value, "青");
  EXPECT_EQ(run_.row(2).key, "名前");
  EXPECT_EQ(run_.row(2).value, "山田 太郎");
  // The program's own bytes are UTF-8.
  Inspector inspector(e2eSettings.inspector.c_str(), run_.threadId());
  ASSERT_TRUE(inspector.ready()) << "cannot hook the program's thread";
  InspectRequest request = {};
  request.kind = inspectAnsiText;
  request.controlId = IDC_KEY0 + 2;
  ASSERT_TRUE(inspector.ask(run_.dialog(), &request));
  EXPECT_EQ(hex(request.text), hex("名前"));
  run_.click(IDC_SECTION_NEXT);
  EXPECT_EQ(run_.text(IDC_SECTION), "接続");
  EXPECT_EQ(run_.row(1).key, "ホスト");
  EXPECT_EQ(run_.row(1).value, "例.jp");
  // Load looks a Japanese key up through the system's reader.
  run_.type(IDC_SECTION, "表示");
  run_.type(IDC_KEY0, "名前");
  run_.click(IDC_LOAD);
  EXPECT_EQ(run_.text(IDC_VALUE0), "山田 太郎");
}

TEST_F(Utf8Program, AnUntouchedSaveChangesNoByte) {
  const std::string spaced = "[表示]\n色 = 青 \n\n名前 = 山田\n";
  for (const std::string& file : {plainFile, spaced}) {
    SCOPED_TRACE(file);
    std::string path = open("u.ini", file);
    Outcome outcome = save(run_, 1, Answer::ok);
    EXPECT_EQ(outcome.question, run_.row(1).value);
    EXPECT_TRUE(outcome.boxes.empty()) << outcome.boxes[0];
    EXPECT_EQ(hex(readFile(path)), hex(file));
  }
}

// With a byte-order mark too, as Notepad writes UTF-8: the system's writer
// keeps it.
TEST_F(Utf8Program, AnEditedSaveChangesOnlyItsLine) {
  for (const std::string& file : {plainFile, "\xEF\xBB\xBF" + plainFile}) {
    SCOPED_TRACE(hex(file.substr(0, 3)));
    std::string path = open("e.ini", file);
    run_.type(IDC_VALUE0 + 2, "鈴木 花子");
    Outcome outcome = save(run_, 2, Answer::cancel);
    EXPECT_EQ(outcome.question, "鈴木 花子");
    EXPECT_TRUE(outcome.boxes.empty()) << outcome.boxes[0];
    EXPECT_EQ(hex(readFile(path)), hex(withLine(file, 4, "名前=鈴木 花子")));
  }
}

// The system's writer would rewrite the other lines of this file too: the
// save asks, and Cancel leaves every byte.
TEST_F(Utf8Program, AnEditedSaveAsksBeforeOtherLinesChange) {
  const std::string spaced = "[表示]\n色 = 青\n\n名前 = 山田\n";
  for (Answer further : {Answer::cancel, Answer::ok}) {
    SCOPED_TRACE(further == Answer::ok ? "OK" : "Cancel");
    std::string path = open("a.ini", spaced);
    run_.type(IDC_VALUE0 + 1, "緑");
    Outcome outcome = save(run_, 1, further);
    ASSERT_EQ(outcome.boxes.size(), 1u);
    // Every line ends in LF: the writer's CR LF changes the first one too,
    // and the blank line goes.
    EXPECT_EQ(outcome.boxes[0],
              "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
              "3 行目の空行がなくなります。\n"
              "2 行で、空白か改行だけが変わります (最初は 1 行目の「[表示]」)。\n"
              "このまま保存しますか？");
    std::string after = readFile(path);
    if (further == Answer::cancel) {
      EXPECT_EQ(hex(after), hex(spaced));
    } else {
      EXPECT_EQ(after, "[表示]\r\n色=緑\r\n名前=山田\r\n");
    }
  }
}

// A name with characters code page 932 lacks (Hangul) opens and saves.
TEST_F(Utf8Program, AUtf8FileNameOpensAndSaves) {
  std::string path = open("설정-設定.ini", plainFile);
  EXPECT_EQ(run_.text(IDC_PATH), path);
  EXPECT_EQ(run_.row(1).value, "青");
  run_.type(IDC_VALUE0 + 1, "赤");
  Outcome outcome = save(run_, 1, Answer::cancel);
  EXPECT_TRUE(outcome.boxes.empty()) << outcome.boxes[0];
  EXPECT_EQ(hex(readFile(path)), hex(withLine(plainFile, 3, "色=赤")));
}

// A Shift-JIS file gets the notice that names vantrel.exe; it opens as before.
TEST_F(Utf8Program, AShiftJisFileGetsANoticeNamingTheOtherProgram) {
  std::string path = freshFolder() + "\\sjis.ini";
  writeFile(path, "[\x95\x5C\x8E\xA6]\r\ncolor=\x90\xC2\r\n");
  run_.chooseFile(path);
  HWND box = run_.waitForBox();
  ASSERT_NE(box, nullptr) << "no notice for the Shift-JIS file";
  std::string caption, shown;
  ASSERT_NO_FATAL_FAILURE(run_.answerBox(box, Answer::ok, &caption, &shown));
  EXPECT_EQ(caption, "ファイルの文字コード");
  EXPECT_EQ(shown,
            path + "\n" +
                "このファイルは Shift_JIS (コード ページ 932) で書かれているようです。\n"
                "vantrel-utf8.exe はファイルを UTF-8 "
                "で読むため、日本語などの文字は正しく表示されません。\n"
                "保存すると、UTF-8 として読めない行が別の文字に書き換えられることがあります。\n"
                "Shift_JIS のファイルは、同じフォルダーの vantrel.exe で開いてください。");
  EXPECT_EQ(run_.text(IDC_PATH), path);
  EXPECT_EQ(run_.row(1).key, "color");
  // The system's writer would replace what UTF-8 cannot read: a save of the
  // row asks first or refuses, and Cancel keeps every byte.
  run_.type(IDC_VALUE0 + 1, "x");
  Outcome outcome = save(run_, 1, Answer::cancel);
  EXPECT_EQ(outcome.boxes.size(), 1u);
  EXPECT_EQ(hex(readFile(path)), hex("[\x95\x5C\x8E\xA6]\r\ncolor=\x90\xC2\r\n"));
}

}  // namespace
