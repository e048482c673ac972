// Save through the main dialog: an untouched row changes no byte, a failed
// write is reported, and what the row stands for afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/browser_commands.h"
#include "core/entry_record.h"
#include "platform/system/system_calls.h"
#include "resources/resource.h"
#include "tests/core/command_cases.h"
#include "tests/support/code_page_guard.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/lease_holder.h"
#include "tests/support/profile_call_hooks.h"

namespace {

using SaveCommand = DialogTest;

// ---- Save: an untouched row changes no byte ----------------------------------------

// Files written by other programs, in every shape a row can come from.
struct UntouchedFixture {
  const char* name;
  int rows;     // rows with text, over every section and page
  int written;  // of those, saved without a further question or error
};

// Files written by other programs, in every shape a row can come from.
const UntouchedFixture untouchedFixtures[] = {
    // `key = value` with tabs; the line before the first header has no section.
    {"real_files/spaced_equals.cnf", 8, 7},
    // Two After= lines: the second is asked about.
    {"real_files/duplicate_after.service", 8, 7},
    {"real_files/tab_indented.gitconfig", 7, 7},
    // UTF-8 texts and keys with brackets.
    {"real_files/utf8_desktop_entry.desktop", 9, 9},
    // Indented continuation lines.
    {"real_files/continued_values.cfg", 8, 8},
    {"real_files/crlf_win.ini", 3, 3},
    // [設定] in UTF-8 ends in a byte that code page 932 takes as a lead byte.
    {"real_files/utf8_bom_no_final_line_end.ini", 3, 3},
    {"real_files/invalid_cp932_bytes.ini", 4, 4},
    // No header at all: nothing can be saved.
    {"real_files/no_sections.conf", 3, 0},
    // A value longer than a row, and the pieces after it.
    {"real_files/long_lines.ini", 4, 2},
    // A lone CR stays in the row and cannot be written.
    {"real_files/mixed_line_ends.ini", 4, 3},
    {"real_files/quotes_and_empty_values.ini", 4, 4},
    {"japanese_cp932_crlf.ini", 7, 7},
};

struct UntouchedCase {
  UntouchedFixture fixture;
  UINT codePage;
};

void PrintTo(const UntouchedCase& c, std::ostream* out) {
  *out << c.fixture.name << " in " << c.codePage;
}

std::vector<UntouchedCase> untouchedCases() {
  std::vector<UntouchedCase> cases;
  for (const UntouchedFixture& fixture : untouchedFixtures)
    for (UINT codePage : {932u, static_cast<UINT>(CP_UTF8)}) cases.push_back({fixture, codePage});
  return cases;
}

class UntouchedSave : public DialogTest, public ::testing::WithParamInterface<UntouchedCase> {};

// Every row of every section and page, saved as it is shown with OK to the
// value; a further question is answered Cancel, an error box OK.
TEST_P(UntouchedSave, ChangesNoByte) {
  const UntouchedCase& c = GetParam();
  ScopedCodePage codePage(c.codePage);
  const std::string original = readBytes(fixturePath(c.fixture.name));
  std::string path = dir.write("f.ini", original);
  ui.answerOthersWith([](const MessageQuestion& asked) {
    return (asked.type & MB_OKCANCEL) != 0 ? IDCANCEL : IDOK;
  });
  openFile(path);
  int written = 0;
  int saves = 0;
  int firstSection = entryRecords[0].sectionIndex;
  do {
    int32_t firstPage = entryRecords[0].keyIndex;
    do {
      for (int r = 0; r < entryCount; ++r) {
        if (box(IDC_KEY0 + r).empty() && box(IDC_VALUE0 + r).empty()) continue;
        ui.messageQuestions.clear();
        ui.answerMessageBox(IDOK);
        press(IDC_SAVE0 + r);
        ++saves;
        // Written: the value question was the only box.
        if (ui.messageQuestions.size() == 1 && ui.messageQuestions[0].type == MB_OKCANCEL)
          ++written;
        ASSERT_EQ(readBytes(path), original)
            << "row " << r << ", section " << entryRecords[0].sectionIndex << ", line "
            << entryRecords[r].keyIndex;
      }
      press(IDC_PAGE_NEXT);
    } while (entryRecords[0].keyIndex != firstPage && saves < 1000);
    press(IDC_SECTION_NEXT);
  } while (entryRecords[0].sectionIndex != firstSection && saves < 1000);
  EXPECT_EQ(saves, c.fixture.rows);
  EXPECT_EQ(written, c.fixture.written);
}

INSTANTIATE_TEST_SUITE_P(Commands, UntouchedSave, ::testing::ValuesIn(untouchedCases()));

// Files made of the bytes that matter to the line rules, in random order:
// every row of each, saved as shown, changes no byte.
TEST_F(DialogTest, UntouchedRowsOfRandomFilesChangeNoByte) {
  const std::string pieces[] = {"[", "]", "=", " ", "\t", "\n", "\r\n", "\r", "a", "B", "b", "\x81",
                                ";", "\"", "[a]\n", "[b]\n", "k=", "\x83\x5D", "\xEF\xBB\xBF",
                                "\x1A",
                                // A NUL, and runs that make lines longer than a row.
                                std::string(1, '\0'), std::string(120, 'x')};
  std::mt19937 random(16);
  ui.answerOthersWith([](const MessageQuestion& asked) {
    return (asked.type & MB_OKCANCEL) != 0 ? IDCANCEL : IDOK;
  });
  for (UINT codePage : {932u, static_cast<UINT>(CP_UTF8)}) {
    ScopedCodePage scoped(codePage);
    for (int n = 0; n < 700; ++n) {
      std::string original;
      size_t length = random() % 40;
      for (size_t i = 0; i < length; ++i) original += pieces[random() % std::size(pieces)];
      std::string path = dir.write("r.ini", original);
      openFile(path);
      for (int section = 0; section < 6; ++section) {
        for (int r = 0; r < entryCount; ++r) {
          if (box(IDC_KEY0 + r).empty() && box(IDC_VALUE0 + r).empty()) continue;
          ui.answerMessageBox(IDOK);
          press(IDC_SAVE0 + r);
          ASSERT_EQ(readBytes(path), original)
              << "code page " << codePage << ", row " << r << " of section "
              << entryRecords[0].sectionIndex << " line " << entryRecords[r].keyIndex;
        }
        press(IDC_SECTION_NEXT);
      }
    }
  }
}

// ---- Save: a write that fails is reported ------------------------------------------

struct FailedSaveCase {
  const char* name;
  // Makes the failure in `dir`; returns the path to type into the path box,
  // which row 0's save makes the anchor's ("" keeps the chosen file).
  std::function<std::string(const TempDir& dir, const std::string& chosen)> prepare;
  const char* key;     // row 0's key
  const char* value;   // row 0's value
  const char* reason;  // the system's text (UTF-8)
  const char* advice;  // the line of what to do, or null
};

void PrintTo(const FailedSaveCase& c, std::ostream* out) {
  *out << c.name;
}

const char* const accessDenied = "アクセスが拒否されました。";
const char* const refusedText =
    "ファイルに書き込めない名前か値です (改行を含む値、= を含むキーなど)。";

ssize_t diskFullWrite(int, const void*, size_t, off_t) {
  errno = ENOSPC;
  return -1;
}

// Another program holds the file's lock for as long as the save waits.
int heldLock(int, int) {
  errno = EWOULDBLOCK;
  return -1;
}

// The native program's: the permission bits, not Windows' read-only flag.
const char* const accessAdvice =
    "ファイルとフォルダーに書き込みの権限があるか確かめる (chmod u+w などで付けられます) "
    "か、書き込める場所のファイルを選んでから、もう一度保存してください。";
const char* const folderReason =
    "このパスはフォルダーです。ファイルのパスを入力してから、もう一度保存してください。";
const char* const diskFullAdvice = "ディスクの空きを増やしてから、もう一度保存してください。";
const char* const lockAdvice =
    "ファイルを使っているプログラムを閉じてから、もう一度保存してください。";

// A path longer than the box shows: its middle gives way to "...".
std::string shownPath(const std::string& path) {
  return path.size() <= 80 ? path : path.substr(0, 38) + "..." + path.substr(path.size() - 39);
}

const FailedSaveCase failedSaveCases[] = {
    // No write bits: read-only for every user, root included.
    {"ReadOnlyFile",
     [](const TempDir&, const std::string& chosen) {
       chmod(chosen.c_str(), 0444);
       return std::string();
     },
     "k1", "new", accessDenied, accessAdvice},
    {"FolderNamedAsTheFile",
     [](const TempDir& dir, const std::string&) {
       std::filesystem::create_directory(dir.file("folder.ini"));
       return dir.file("folder.ini");
     },
     "k1", "new", folderReason, nullptr},
    // A folder's own name, as a user types it with its slash.
    {"FolderWithItsSlash",
     [](const TempDir& dir, const std::string&) {
       std::filesystem::create_directory(dir.file("conf"));
       return dir.file("conf") + "/";
     },
     "k1", "new", folderReason, nullptr},
    {"MissingFolder",
     [](const TempDir& dir, const std::string&) { return dir.file("missing/p.ini"); }, "k1", "new",
     "パスにあるフォルダーが見つかりません。", nullptr},
    {"LongPathIsCutInTheMiddle",
     [](const TempDir& dir, const std::string&) {
       return dir.file(std::string(60, 'd') + "/" + std::string(40, 'e') + ".ini");
     },
     "k1", "new", "パスにあるフォルダーが見つかりません。", nullptr},
    // A CR would end the line; the writer refuses it.
    {"LineBreakInValue", [](const TempDir&, const std::string&) { return std::string(); }, "k1",
     "a\rb", refusedText, nullptr},
    {"DiskFull",
     [](const TempDir&, const std::string&) {
       replaceSystemCall("pwrite", diskFullWrite);
       return std::string();
     },
     "k1", "new", "ディスクの空き領域が足りません。", diskFullAdvice},
    {"LockHeldByAnotherProgram",
     [](const TempDir&, const std::string&) {
       replaceSystemCall("flock", heldLock);
       return std::string();
     },
     "k1", "new", "ほかのプログラムがファイルを使用しています。", lockAdvice},
};

class SaveFailure : public DialogTest, public ::testing::WithParamInterface<FailedSaveCase> {
 protected:
  void TearDown() override {
    restoreSystemCalls();
    DialogTest::TearDown();
  }
};

TEST_P(SaveFailure, ShowsTheReasonAndLeavesTheFile) {
  const FailedSaveCase& c = GetParam();
  std::string original = readBytes(fixturePath("three_lines_then_b.ini"));
  std::string chosen = dir.write("p.ini", original);
  openFile(chosen);
  std::string typedPath = c.prepare(dir, chosen);
  if (!typedPath.empty()) type(IDC_PATH, typedPath);
  type(IDC_KEY0, c.key);
  type(IDC_VALUE0, c.value);
  ui.answerMessageBox(IDOK);
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0);
  restoreSystemCalls();
  ASSERT_EQ(ui.messageQuestions.size(), 2u);
  EXPECT_EQ(ui.messageQuestions[0].type, MB_OKCANCEL);
  const MessageQuestion& report = ui.messageQuestions[1];
  EXPECT_EQ(report.owner, dialog);
  EXPECT_EQ(report.type, MB_ICONERROR | MB_OK);
  EXPECT_EQ(report.caption, errorCaption);
  std::string path = typedPath.empty() ? chosen : typedPath;
  EXPECT_EQ(report.text, notSaved + cp932("ファイル: ") + shownPath(path) + "\n" + cp932(c.reason) +
                             (c.advice != nullptr ? "\n" + cp932(c.advice) : ""));
  EXPECT_EQ(readBytes(chosen), original);
  // The box keeps what the user typed, to try again.
  EXPECT_EQ(box(IDC_VALUE0), c.value);
}

INSTANTIATE_TEST_SUITE_P(Commands, SaveFailure, ::testing::ValuesIn(failedSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A key the writer must refuse is named before the question; nothing is
// written and the boxes keep their text.
struct MissingKeyCase {
  const char* name;
  int row;
  const char* key;  // typed into the row's key box, or null for the file's
  const char* text;
};

void PrintTo(const MissingKeyCase& c, std::ostream* out) {
  *out << c.name;
}

const MissingKeyCase missingKeyCases[] = {
    {"EmptyKeyBox", 0, "",
     "キーが入力されていません。キーを入力してから、もう一度保存してください。"},
    {"BlankKeyBox", 0, " \t ",
     "キーが空白だけです。キーを入力してから、もう一度保存してください。"},
    // Row 2 shows the section's comment line: no '=', so no key.
    {"RowWithoutKey", 2, nullptr,
     "キーが入力されていません。キーを入力してから、もう一度保存してください。"},
};

class SaveMissingKey : public DialogTest, public ::testing::WithParamInterface<MissingKeyCase> {};

TEST_P(SaveMissingKey, SaysSoBeforeTheQuestion) {
  const MissingKeyCase& c = GetParam();
  std::string path = dir.write("p.ini", readBytes(fixturePath("three_lines_then_b.ini")));
  openFile(path);
  if (c.key != nullptr) type(IDC_KEY0 + c.row, c.key);
  type(IDC_VALUE0 + c.row, "typed");
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0 + c.row);
  ASSERT_EQ(ui.messageQuestions.size(), 1u);
  EXPECT_EQ(ui.messageQuestions[0].caption, errorCaption);
  EXPECT_EQ(ui.messageQuestions[0].type, MB_ICONWARNING | MB_OK);
  EXPECT_EQ(ui.messageQuestions[0].text, cp932(c.text));
  EXPECT_EQ(readBytes(path), readBytes(fixturePath("three_lines_then_b.ini")));
  EXPECT_EQ(box(IDC_VALUE0 + c.row), "typed");
}

INSTANTIATE_TEST_SUITE_P(Commands, SaveMissingKey, ::testing::ValuesIn(missingKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Before any file is chosen the path is empty: there is nothing to write to.
TEST_F(SaveCommand, WithoutAFileSaysSo) {
  type(IDC_SECTION, "s");
  type(IDC_KEY0, "k");
  type(IDC_VALUE0, "v");
  ui.answerMessageBox(IDOK);
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0);
  ASSERT_EQ(ui.messageQuestions.size(), 2u);
  EXPECT_EQ(ui.messageQuestions[1].text, notSaved + cp932("ファイルが見つかりません。"));
}

// Under the UTF-8 code page the program's text and the system's reason both
// come in UTF-8.
TEST_F(SaveCommand, Utf8CodePageReportsInUtf8) {
  ScopedCodePage codePage(CP_UTF8);
  std::string path = dir.write("p.ini", "[a]\nk=v\n");
  chmod(path.c_str(), 0444);
  openFile(path);
  type(IDC_VALUE0 + 1, "新しい値");
  ui.answerMessageBox(IDOK);
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0 + 1);
  ASSERT_EQ(ui.messageQuestions.size(), 2u);
  EXPECT_EQ(ui.messageQuestions[1].caption, "エラー");
  EXPECT_EQ(ui.messageQuestions[1].text, std::string("値を保存できませんでした。\nファイル: ") +
                                             path + "\n" + accessDenied + "\n" + accessAdvice);
  EXPECT_EQ(readBytes(path), "[a]\nk=v\n");
}

// A path typed into the path box and saved through row 0 becomes the anchor's:
// every later Save writes there and the anchor scans it, while the list
// records keep the chosen file until their own row is saved.
TEST_F(SaveCommand, PathTypedAndSavedThroughRowZeroBecomesTheAnchors) {
  std::string chosen = dir.write("chosen.ini", readBytes(fixturePath("three_keys.ini")));
  std::string typed = dir.write("typed.ini", "[s]\nx=B1\ny=B2\nz=B3\n");
  openFile(chosen);
  type(IDC_PATH, typed);
  type(IDC_KEY0, "x");
  type(IDC_VALUE0, "typed");
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0);
  EXPECT_EQ(entryRecords[0].path, typed);
  EXPECT_EQ(entryRecords[1].path, chosen);
  EXPECT_EQ(profileValue(typed, "s", "x"), "typed");

  type(IDC_VALUE0 + 2, "two");  // row 2 shows y=2 from the chosen file
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0 + 2);
  EXPECT_EQ(profileValue(typed, "s", "y"), "two");
  EXPECT_EQ(readBytes(chosen), readBytes(fixturePath("three_keys.ini")));

  press(IDC_SECTION_PREV);
  press(IDC_SECTION_NEXT);
  EXPECT_EQ(box(IDC_SECTION), "s");
  // Rows 1 and 3 still read the chosen file; row 2 reads the typed one.
  EXPECT_EQ(rows(), padRows({"", "x=1", "y=two", "z=3"}));
}

// A row saved as it is shown needs no write, so not even a read-only file
// gives an error; an edit of it does.
TEST_F(SaveCommand, AnUntouchedRowCallsNoWriter) {
  std::string original = "[a]\nk = v \n\nz=1\n";
  std::string path = dir.write("ro.ini", original);
  chmod(path.c_str(), 0444);
  openFile(path);
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0 + 1);
  ASSERT_EQ(ui.messageQuestions.size(), 1u);
  EXPECT_EQ(readBytes(path), original);

  type(IDC_VALUE0 + 1, "w");
  ui.answerMessageBox(IDOK);
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0 + 1);
  ASSERT_EQ(ui.messageQuestions.size(), 3u);
  EXPECT_EQ(ui.messageQuestions[2].type, MB_ICONERROR | MB_OK);
  EXPECT_EQ(readBytes(path), original);
}

// After a save the row stands for what it wrote: saving it again is no
// change by another program, and asks nothing more than the value.
TEST_F(SaveCommand, ARowSavedTwiceAsksOnlyTheValueEachTime) {
  std::string path = dir.write("p.ini", "[a]\nwidth=640\nz=1\n");
  openFile(path);
  for (const char* value : {"700", "800"}) {
    SCOPED_TRACE(value);
    ui.messageQuestions.clear();
    type(IDC_VALUE0 + 1, value);
    ui.answerMessageBox(IDOK);
    press(IDC_SAVE0 + 1);
    ASSERT_EQ(ui.messageQuestions.size(), 1u);
    EXPECT_EQ(readBytes(path), std::string("[a]\nwidth=") + value + "\nz=1\n");
  }
}

// Another program changed the value since it was shown: the question names
// both values, and says nothing of a hidden part there is not.
TEST_F(SaveCommand, AValueChangedMeanwhileIsNamedNotCalledHidden) {
  const std::string on = cp932("有効"), off = cp932("無効");
  std::string path = dir.write("p.ini", "[a]\nmode=" + on + "\n");
  openFile(path);
  dir.write("p.ini", "[a]\nmode=" + off + "\n");
  type(IDC_VALUE0 + 1, "ON");
  ui.answerMessageBox(IDOK);
  ui.answerMessageBox(IDCANCEL);
  press(IDC_SAVE0 + 1);
  ASSERT_EQ(ui.messageQuestions.size(), 2u);
  EXPECT_EQ(ui.messageQuestions[1].text,
            cp932("ファイルにあるこのキーの値は、この行の表示とは違います。\nファイルの値: ") +
                off + cp932("\n書き込む値: ON\nこのまま保存しますか？"));
  EXPECT_EQ(readBytes(path), "[a]\nmode=" + off + "\n");
}

// A typed value that the file already holds, as it is stored: nothing is
// written, and the box says so.
TEST_F(SaveCommand, ATypedValueStoredAsTheFileHoldsItIsTold) {
  // The row shows " abc"; the writer keeps the file's blank before a value
  // typed without one.
  std::string path = dir.write("p.ini", "[a]\nk = abc\n");
  openFile(path);
  type(IDC_VALUE0 + 1, "abc");
  ui.answerMessageBox(IDOK);
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0 + 1);
  ASSERT_EQ(ui.messageQuestions.size(), 2u);
  EXPECT_EQ(ui.messageQuestions[1].type, UINT{MB_ICONINFORMATION | MB_OK});
  EXPECT_EQ(ui.messageQuestions[1].text,
            cp932("ファイルは変わりません。書き込む値「abc」は、保存すると「abc」となり、ファイル"
                  "にある値と同じです。"));
  EXPECT_EQ(readBytes(path), "[a]\nk = abc\n");
}

// In a file of CR line ends a typed key that the reader does not find has
// no stored value, whatever the reader's default was.
TEST_F(SaveCommand, AKeyNotFoundHasNoStoredValueToLose) {
  std::string path = dir.write("p.ini", "[h]\rA_B\r");
  openFile(path);
  type(IDC_KEY0 + 1, std::string(259, 'k'));
  type(IDC_VALUE0 + 1, "");
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0 + 1);
  ASSERT_EQ(ui.messageQuestions.size(), 1u) << ui.messageQuestions.back().text;
  EXPECT_EQ(profileValue(path, "h", std::string(259, 'k').c_str()), "");
}

// Without a copy to try the write on, nothing is written and the box says why.
TEST_F(SaveCommand, WithoutATemporaryFolderNothingIsWritten) {
  std::string original = "[a]\nk=v\n";
  std::string path = dir.write("p.ini", original);
  openFile(path);
  // The copies' folder cannot be made: its place is a file.
  setenv("XDG_STATE_HOME", dir.write("plain", "x").c_str(), 1);
  type(IDC_VALUE0 + 1, "w");
  ui.answerMessageBox(IDOK);
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0 + 1);
  ASSERT_EQ(ui.messageQuestions.size(), 2u);
  EXPECT_EQ(ui.messageQuestions[1].type, MB_ICONERROR | MB_OK);
  EXPECT_EQ(ui.messageQuestions[1].text.substr(0, notSaved.size()), notSaved);
  EXPECT_EQ(readBytes(path), original);
}

}  // namespace
