// The browser commands that read: File, the section and page steps, Refresh,
// Reset and Load, pressed through the main dialog as a user does; and the
// profile wrappers.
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

// ---- Browsing: File, then a run of presses ------------------------------------

struct BrowseCase {
  const char* name;
  const char* fixture;
  std::vector<int> presses;       // after File has chosen the fixture
  const char* section;            // the section box
  std::vector<std::string> rows;  // rows 0 ...; rows not given are empty
  int32_t sectionIndex;           // the anchor's, afterwards
  int32_t keyIndex;
};

void PrintTo(const BrowseCase& c, std::ostream* out) {
  *out << c.name;
}

const BrowseCase browseCases[] = {
    // The first section: row 0 blank, its 3 lines (a comment shows empty), and
    // row 4 on the header of [b].
    {"FirstSection", "three_lines_then_b.ini", {}, "a", {"", "k1=v1", "", "k3=v3"}, 1, 0},
    // Next section; row 3 is the empty final read.
    {"NextSection", "three_lines_then_b.ini", {IDC_SECTION_NEXT}, "b", {"", "b1=x", "b2=y"}, 2, 0},
    // Past the last section to index 0; the file starts with a header, so
    // nothing lies before it.
    {"NextPastLastWraps",
     "three_lines_then_b.ini",
     {IDC_SECTION_NEXT, IDC_SECTION_NEXT},
     "",
     {},
     0,
     0},
    // From index 0 forward lands on section 1 again.
    {"NextAfterWrapIsFirst",
     "three_lines_then_b.ini",
     {IDC_SECTION_NEXT, IDC_SECTION_NEXT, IDC_SECTION_NEXT},
     "a",
     {"", "k1=v1", "", "k3=v3"},
     1,
     0},
    // Previous from section 1 goes to index 0.
    {"PrevFromFirst", "three_lines_then_b.ini", {IDC_SECTION_PREV}, "", {}, 0, 0},
    // Previous at index 0 stays there.
    {"PrevClampsAtZero",
     "three_lines_then_b.ini",
     {IDC_SECTION_PREV, IDC_SECTION_PREV},
     "",
     {},
     0,
     0},
    // Previous from section 1 on a file whose first line is no header: the
    // name comes from that line ("top]=1" gives "op"), and the rows show the
    // lines after it up to the first header (row 2 lands on the header).
    {"PrevShowsLinesBeforeFirstHeader",
     "lines_before_first_header.ini",
     {IDC_SECTION_PREV},
     "op",
     {"", "second=2"},
     0,
     0},
    // Next past the last section: the section box is empty, the rows show the
    // lines before the first header.
    {"NextPastLastShowsLinesBeforeFirstHeader",
     "lines_before_first_header.ini",
     {IDC_SECTION_NEXT},
     "",
     {"", "second=2"},
     0,
     0},
    // The first page of a long section: lines 1 ... 12.
    {"FirstPage", "thirty_lines_then_header.ini", {}, "long", numbered({""}, 1, 12), 1, 0},
    // Next page: row 0 shows line 13, the rows 14 ... 25.
    {"SecondPage",
     "thirty_lines_then_header.ini",
     {IDC_PAGE_NEXT},
     "long",
     numbered({}, 13, 25),
     1,
     13},
    // Line 26 in row 0, then the last four, then the header of [next] (empty).
    {"LastPage",
     "thirty_lines_then_header.ini",
     {IDC_PAGE_NEXT, IDC_PAGE_NEXT},
     "long",
     numbered({}, 26, 30),
     1,
     26},
    // Past the section's end: back to the first page.
    {"PagingPastTheEndReturnsToFirstPage",
     "thirty_lines_then_header.ini",
     {IDC_PAGE_NEXT, IDC_PAGE_NEXT, IDC_PAGE_NEXT},
     "long",
     numbered({""}, 1, 12),
     1,
     0},
    // A section step starts the new section at its first page.
    {"SectionStepAfterPaging",
     "thirty_lines_then_header.ini",
     {IDC_PAGE_NEXT, IDC_SECTION_NEXT},
     "next",
     {"", "z=1"},
     2,
     0},
    // 12 lines, then a header: row 0 lands on that header (found, no '=') and
    // every row is empty, the anchor staying on line 13.
    {"PageOntoNextHeader", "twelve_lines_then_header.ini", {IDC_PAGE_NEXT}, "a", {}, 1, 13},
    // ... and the next page is the first page again.
    {"PageAfterHeaderReturnsToFirstPage",
     "twelve_lines_then_header.ini",
     {IDC_PAGE_NEXT, IDC_PAGE_NEXT},
     "a",
     numbered({""}, 1, 12),
     1,
     0},
};

class Browse : public DialogTest, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(Browse, ShowsRowsAndMovesTheAnchor) {
  const BrowseCase& c = GetParam();
  openFile(fixturePath(c.fixture));
  for (int command : c.presses) press(command);
  EXPECT_EQ(box(IDC_SECTION), c.section);
  EXPECT_EQ(rows(), padRows(c.rows));
  EXPECT_EQ(entryRecords[0].sectionIndex, c.sectionIndex);
  EXPECT_EQ(entryRecords[0].keyIndex, c.keyIndex);
  for (int r = 1; r < entryCount; ++r)
    EXPECT_EQ(entryRecords[r].sectionIndex, c.sectionIndex) << "record " << r;
}

INSTANTIATE_TEST_SUITE_P(Commands, Browse, ::testing::ValuesIn(browseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- File ---------------------------------------------------------------------

using FileCommand = DialogTest;

TEST_F(FileCommand, ChosenPathGoesToEveryRecordAndThePathBox) {
  std::string path = fixturePath("three_lines_then_b.ini");
  openFile(path);
  for (int r = 0; r < entryCount; ++r) EXPECT_EQ(entryRecords[r].path, path) << "record " << r;
  ASSERT_EQ(ui.fileQuestions.size(), 1u);
  EXPECT_EQ(ui.fileQuestions[0].settings.hwndOwner, dialog);
  EXPECT_EQ(ui.fileQuestions[0].initialFile, "");
}

TEST_F(FileCommand, CancelRereadsTheSameFileFromItsFirstSection) {
  std::string path = fixturePath("thirty_lines_then_header.ini");
  openFile(path);
  press(IDC_SECTION_NEXT);
  press(IDC_PAGE_NEXT);
  entryRecords[7].keyIndex = 99;
  ui.cancelFileChoice();
  press(IDC_FILE);
  // The chooser offered the current file.
  ASSERT_EQ(ui.fileQuestions.size(), 2u);
  EXPECT_EQ(ui.fileQuestions[1].initialFile, path);
  EXPECT_EQ(box(IDC_PATH), path);
  EXPECT_EQ(box(IDC_SECTION), "long");
  EXPECT_EQ(rows(), padRows(numbered({""}, 1, 12)));
  EXPECT_EQ(entryRecords[0].sectionIndex, 1);
  EXPECT_EQ(entryRecords[7].keyIndex, 7);  // reset, then refreshed
}

TEST_F(FileCommand, NameNotYetThereKeepsWhatTheRowsShowed) {
  openFile(fixturePath("three_lines_then_b.ini"));
  std::vector<std::string> shown = rows();
  std::string fresh = dir.file("fresh.ini");
  openFile(fresh);
  EXPECT_EQ(entryRecords[5].path, fresh);
  EXPECT_EQ(box(IDC_SECTION), "a");
  EXPECT_EQ(rows(), shown);
}

TEST_F(FileCommand, FirstChoiceOfANameNotYetThereShowsNothing) {
  openFile(dir.file("fresh.ini"));
  EXPECT_EQ(box(IDC_SECTION), "");
  EXPECT_EQ(rows(), padRows({}));
}

// A chosen file that cannot be read is named in an error box with the
// system's reason; the rows keep what they showed.
struct UnreadFileCase {
  const char* name;
  // Makes the fault in `dir` and chooses through File (`first` was chosen
  // and read before); returns the path the box names.
  std::function<std::string(DialogTest& test, const TempDir& dir, const std::string& first)> choose;
  const char* reason;  // UTF-8
  const char* advice;  // UTF-8: what to do
};

void PrintTo(const UnreadFileCase& c, std::ostream* out) {
  *out << c.name;
}

class UnreadFile : public DialogTest, public ::testing::WithParamInterface<UnreadFileCase> {
 public:
  void choose(const std::string& path) { openFile(path); }
  void cancel() {
    ui.cancelFileChoice();
    press(IDC_FILE);
  }
};

const UnreadFileCase unreadFileCases[] = {
    {"Folder",
     [](DialogTest&, const TempDir& dir, const std::string&) {
       std::filesystem::create_directory(dir.file("folder.ini"));
       return dir.file("folder.ini");
     },
     "アクセスが拒否されました。",
     "読み取りの権限があるファイルを選ぶか、ファイルのアクセス許可を確かめてください。"},
    // A pipe opens, but is no file on a disk: nothing waits for a writer.
    {"Pipe",
     [](DialogTest&, const TempDir& dir, const std::string&) {
       EXPECT_EQ(mkfifo(dir.file("pipe.ini").c_str(), 0600), 0);
       return dir.file("pipe.ini");
     },
     "パイプやデバイスなど、普通のファイルではないものです。", "普通のファイルを選んでください。"},
    // Read once, then removed: a cancelled choice rereads it and finds nothing.
    {"GoneSinceItWasRead",
     [](DialogTest&, const TempDir&, const std::string& first) {
       std::filesystem::remove(first);
       return first;
     },
     "ファイルが見つかりません。", "ファイルの場所と名前を確かめてから、もう一度選んでください。"},
};

TEST_P(UnreadFile, SaysSoWithThePathAndKeepsTheRows) {
  const UnreadFileCase& c = GetParam();
  std::filesystem::create_directory(dir.file("sub"));
  std::string first = dir.write("sub/p.ini", readBytes(fixturePath("three_lines_then_b.ini")));
  choose(first);
  std::vector<std::string> shown = rows();
  std::string path = c.choose(*this, dir, first);
  ui.answerMessageBox(IDOK);
  if (path == first) {
    cancel();
  } else {
    choose(path);
  }
  ASSERT_EQ(ui.messageQuestions.size(), 1u);
  const MessageQuestion& report = ui.messageQuestions[0];
  EXPECT_EQ(report.owner, dialog);
  EXPECT_EQ(report.type, MB_ICONERROR | MB_OK);
  EXPECT_EQ(report.caption, errorCaption);
  EXPECT_EQ(report.text, cp932("ファイルを読み込めませんでした。行の表示は前のままです。\n") +
                             cp932("ファイル: ") + path + "\n" + cp932(c.reason) + "\n" +
                             cp932(c.advice));
  EXPECT_EQ(box(IDC_PATH), path);
  EXPECT_EQ(box(IDC_SECTION), "a");
  EXPECT_EQ(rows(), shown);
}

INSTANTIATE_TEST_SUITE_P(Commands, UnreadFile, ::testing::ValuesIn(unreadFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that is no one's to read is reported too; root reads every file.
TEST_F(FileCommand, AFileWithoutReadPermissionIsReported) {
  if (geteuid() == 0) GTEST_SKIP() << "root may read any file";
  std::string path = dir.write("private.ini", "[a]\nk=v\n");
  chmod(path.c_str(), 0200);
  ui.answerMessageBox(IDOK);
  openFile(path);
  ASSERT_EQ(ui.messageQuestions.size(), 1u);
  EXPECT_NE(ui.messageQuestions[0].text.find(cp932("アクセスが拒否されました。\n読み取りの権限")),
            std::string::npos);
}

// A new name the user agreed to create is no error, chosen or chosen again
// by a cancel, until a read has found the file.
TEST_F(FileCommand, ANewNameIsNoErrorUntilItsFileWasRead) {
  std::string fresh = dir.file("fresh.ini");
  openFile(fresh);
  ui.cancelFileChoice();
  press(IDC_FILE);
  EXPECT_TRUE(ui.messageQuestions.empty());
  // Saved, read, removed: now it is gone.
  type(IDC_SECTION, "s");
  type(IDC_KEY0, "k");
  type(IDC_VALUE0, "v");
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0);
  ui.cancelFileChoice();
  press(IDC_FILE);
  EXPECT_EQ(box(IDC_SECTION), "s");
  std::filesystem::remove(fresh);
  ui.cancelFileChoice();
  ui.answerMessageBox(IDOK);
  press(IDC_FILE);
  ASSERT_EQ(ui.messageQuestions.size(), 2u);
  EXPECT_EQ(ui.messageQuestions[1].caption, errorCaption);
}

// ---- Refresh and Reset -----------------------------------------------------------

using RefreshCommand = DialogTest;

// Row 0 and the section box show the anchor record as it stands; the list
// rows are scanned afresh.
TEST_F(RefreshCommand, RescansTheListRowsOnly) {
  std::string path = dir.write("p.ini", "[a]\nx=1\ny=2\n");
  openFile(path);
  type(IDC_SECTION, "typed");
  type(IDC_KEY0 + 1, "typed");
  dir.write("p.ini", "[a]\nx=changed\ny=2\n");
  press(IDC_REFRESH);
  EXPECT_EQ(box(IDC_SECTION), "a");
  EXPECT_EQ(rows(), padRows({"", "x=changed", "y=2"}));
}

using ResetCommand = DialogTest;

TEST_F(ResetCommand, ClearsSectionAndListRowsButNotRowZeroOrPath) {
  std::string path = fixturePath("thirty_lines_then_header.ini");
  openFile(path);
  press(IDC_PAGE_NEXT);
  EntryRecord before[entryCount];
  std::memcpy(before, entryRecords, sizeof before);
  press(IDC_RESET);
  EXPECT_EQ(box(IDC_SECTION), "");
  EXPECT_EQ(rows(), padRows({"k13=v13"}));
  EXPECT_EQ(box(IDC_PATH), path);
  EXPECT_EQ(std::memcmp(before, entryRecords, sizeof before), 0) << "no record changes";
}

// ---- Load ---------------------------------------------------------------------

struct LoadCase {
  const char* name;
  const char* section;  // typed into the section box
  const char* key;      // typed into row 0's key box
  const char* value;    // row 0's value box afterwards
};

void PrintTo(const LoadCase& c, std::ostream* out) {
  *out << c.name;
}

const LoadCase loadCases[] = {
    // A key the file holds.
    {"Found", "b", "b2", "y"},
    // Section box and key box say what is looked up, not the scanned rows.
    {"AnyTypedSection", "a", "k3", "v3"},
    // A key the section lacks empties the box.
    {"MissingKey", "a", "b2", ""},
    // So does a section the file lacks.
    {"MissingSection", "zz", "k1", ""},
};

class Load : public DialogTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(Load, LooksUpRowZerosKeyInTheSectionBox) {
  const LoadCase& c = GetParam();
  openFile(fixturePath("three_lines_then_b.ini"));
  type(IDC_VALUE0, "old");
  type(IDC_SECTION, c.section);
  type(IDC_KEY0, c.key);
  ui.boxWrites.clear();
  press(IDC_LOAD);
  EXPECT_EQ(box(IDC_VALUE0), c.value);
  EXPECT_EQ(std::string(valueBuffer), c.value);
  EXPECT_EQ(std::string(entryRecords[0].section), c.section);
  EXPECT_EQ(std::string(entryRecords[0].key), c.key);
  // No refresh: only the value box is written, and the indices stay.
  ASSERT_EQ(ui.boxWrites.size(), 1u);
  EXPECT_EQ(ui.boxWrites[0].first, IDC_VALUE0);
  EXPECT_EQ(entryRecords[0].sectionIndex, 1);
  EXPECT_EQ(entryRecords[0].keyIndex, 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, Load, ::testing::ValuesIn(loadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that another program holds by a lease: Load and File wait for it
// under the busy cursor and show what it holds once given up, or say why
// they could not read it; never the empty default as the file's value.
TEST_F(DialogTest, AHeldFileIsReadOnceGivenUpOrReported) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW), busy = LoadCursorA(nullptr, IDC_WAIT);
  const std::string held =
      cp932("ほかのプログラムがファイルを使用しています。\n") +
      cp932("ファイルを使っているプログラムを閉じてから、もう一度選んでください。");
  for (LeaseAnswer answer : {LeaseAnswer::letsGo, LeaseAnswer::keeps}) {
    bool kept = answer == LeaseAnswer::keeps;
    SCOPED_TRACE(kept ? "kept" : "given up");
    for (int command : {IDC_LOAD, IDC_FILE}) {
      SCOPED_TRACE(command == IDC_LOAD ? "Load" : "File");
      std::string path =
          dir.write(command == IDC_LOAD ? "load.ini" : "file.ini", "[a]\r\nk=old\r\n");
      openFile(path);
      type(IDC_VALUE0, "shown");
      type(IDC_KEY0, "k");
      ui.cursors.clear();
      ui.messageQuestions.clear();
      if (kept) ui.answerMessageBox(IDOK);
      {
        LeaseHolder lease(path, answer, "[a]\r\nk=new\r\n");
        if (command == IDC_LOAD) {
          press(IDC_LOAD);
        } else {
          ui.chooseFile(path);
          press(IDC_FILE);
        }
        EXPECT_TRUE(lease.told());
      }
      EXPECT_EQ(ui.cursors, (std::vector<HCURSOR>{busy, arrow}));
      if (kept) {
        ASSERT_EQ(ui.messageQuestions.size(), 1u);
        EXPECT_EQ(ui.messageQuestions[0].caption, errorCaption);
        EXPECT_NE(ui.messageQuestions[0].text.find(held), std::string::npos)
            << ui.messageQuestions[0].text;
        EXPECT_EQ(command == IDC_LOAD ? box(IDC_VALUE0) : row(1),
                  command == IDC_LOAD ? "shown" : "k=old");
      } else {
        EXPECT_TRUE(ui.messageQuestions.empty());
        EXPECT_EQ(command == IDC_LOAD ? box(IDC_VALUE0) : row(1),
                  command == IDC_LOAD ? "new" : "k=new");
      }
    }
  }
}

// Load of a file gone since it was read says so; one the user agreed to
// create is no error.
TEST_F(DialogTest, LoadOfAFileThatIsGoneSaysSo) {
  std::string path = dir.write("p.ini", "[a]\r\nk=old\r\n");
  openFile(path);
  std::filesystem::remove(path);
  type(IDC_VALUE0, "shown");
  type(IDC_KEY0, "k");
  ui.answerMessageBox(IDOK);
  press(IDC_LOAD);
  ASSERT_EQ(ui.messageQuestions.size(), 1u);
  EXPECT_NE(ui.messageQuestions[0].text.find(cp932("ファイルが見つかりません。")),
            std::string::npos);
  EXPECT_EQ(box(IDC_VALUE0), "shown");
  openFile(dir.file("fresh.ini"));
  type(IDC_KEY0, "k");
  press(IDC_LOAD);
  EXPECT_EQ(ui.messageQuestions.size(), 1u);
  EXPECT_EQ(box(IDC_VALUE0), "");
}
// ---- Before any file ----------------------------------------------------------

using BeforeAnyFile = DialogTest;

TEST_F(BeforeAnyFile, StepsMoveIndicesButShowNothing) {
  press(IDC_SECTION_NEXT);
  press(IDC_PAGE_NEXT);
  EXPECT_EQ(entryRecords[0].sectionIndex, 1);
  EXPECT_EQ(entryRecords[0].keyIndex, 13);
  EXPECT_EQ(entryRecords[4].keyIndex, 17);
  EXPECT_EQ(box(IDC_SECTION), "");
  EXPECT_EQ(rows(), padRows({}));
}

// ---- The profile wrappers -----------------------------------------------------------

TEST(ProfileValue, ReadUsesTheRecordsNamesAndEmptyDefault) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[s]\nk=v\n");
  EntryRecord record{};
  std::strcpy(record.section, "s");
  std::strcpy(record.key, "k");
  char buffer[textSize] = "old";
  readProfileValue(path.c_str(), record, buffer);
  EXPECT_EQ(std::string(buffer), "v");
  std::strcpy(record.key, "missing");
  readProfileValue(path.c_str(), record, buffer);
  EXPECT_EQ(std::string(buffer), "");
}

TEST(ProfileValue, WriteUsesTheRecordsNames) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[s]\nk=v\n");
  EntryRecord record{};
  std::strcpy(record.section, "s");
  std::strcpy(record.key, "n");
  std::strcpy(record.path, "/not/this/one.ini");  // the path argument wins
  writeProfileValue(path.c_str(), record, "new");
  EXPECT_EQ(profileValue(path, "s", "n"), "new");
  EXPECT_EQ(profileValue(path, "s", "k"), "v");
}

}  // namespace
