// The browser commands, pressed through the main dialog as a user does.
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
#include "code_page_guard.h"
#include "dialog_fixture.h"
#include "lease_holder.h"
#include "platform/system/system_calls.h"
#include "profile_call_hooks.h"
#include "resources/resource.h"

namespace {

// "kNN=vNN" of lines first ... last of a numbered fixture, after `lead`.
std::vector<std::string> numbered(std::vector<std::string> lead, int first, int last) {
  for (int n = first; n <= last; ++n) {
    char line[16];
    std::snprintf(line, sizeof line, "k%02d=v%02d", n, n);
    lead.push_back(line);
  }
  return lead;
}

std::string profileValue(const std::string& path, const char* section, const char* key) {
  char value[textSize];
  GetPrivateProfileStringA(section, key, "(none)", value, textSize, path.c_str());
  return value;
}

const std::string saveCaption = "\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82\xB7";

// `utf8` in code page 932, for the program's own texts written readably here.
std::string cp932(const std::string& utf8) {
  WCHAR wide[4096];
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, wide, 4096);
  char bytes[8192];
  int size = WideCharToMultiByte(932, 0, wide, units, bytes, sizeof bytes, nullptr, nullptr);
  EXPECT_GT(size, 0) << utf8;
  return size > 0 ? bytes : "";
}

const std::string errorCaption = cp932("エラー");
const std::string notSaved = cp932("値を保存できませんでした。\n");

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

// ---- Save -------------------------------------------------------------------------

using SaveCommand = DialogTest;

// The anchor's file, even when the path box names another one.
TEST_F(SaveCommand, OkWritesTheRowIntoTheAnchorsFile) {
  std::string path = dir.write("p.ini", readBytes(fixturePath("three_lines_then_b.ini")));
  openFile(path);
  type(IDC_PATH, dir.file("other.ini"));
  type(IDC_VALUE0 + 3, "\x82\xA0 new");  // a CP932 character
  ui.boxWrites.clear();
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0 + 3);
  ASSERT_EQ(ui.messageQuestions.size(), 1u);
  const MessageQuestion& asked = ui.messageQuestions[0];
  EXPECT_EQ(asked.owner, dialog);
  EXPECT_EQ(asked.text, "\x82\xA0 new");
  EXPECT_EQ(asked.caption, saveCaption);
  EXPECT_EQ(asked.type, MB_OKCANCEL);
  EXPECT_EQ(profileValue(path, "a", "k3"), "\x82\xA0 new");
  EXPECT_EQ(profileValue(path, "a", "k1"), "v1");
  EXPECT_FALSE(std::ifstream(dir.file("other.ini")).good());
  EXPECT_EQ(entryRecords[3].path, dir.file("other.ini"));
  // No refresh: the boxes keep what the user typed.
  EXPECT_TRUE(ui.boxWrites.empty());
}

// Under the UTF-8 code page the program's own caption is converted; the
// user's texts are UTF-8 bytes from the file and into it.
TEST_F(SaveCommand, Utf8CodePageShowsTheCaptionAndKeepsTheFileUtf8) {
  ScopedCodePage codePage(CP_UTF8);
  std::string path = dir.write("u.ini", "\xEF\xBB\xBF[設定]\n名前=値\n");
  openFile(path);
  EXPECT_EQ(box(IDC_SECTION), "設定");
  EXPECT_EQ(row(1), "名前=値");
  type(IDC_VALUE0 + 1, "新しい値");
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0 + 1);
  ASSERT_EQ(ui.messageQuestions.size(), 1u);
  EXPECT_EQ(ui.messageQuestions[0].caption, "保存します");
  EXPECT_EQ(ui.messageQuestions[0].text, "新しい値");
  EXPECT_EQ(readBytes(path), "\xEF\xBB\xBF[設定]\n名前=新しい値\n");
}

TEST_F(SaveCommand, CancelWritesNothingButTheRecordHoldsTheBoxes) {
  std::string path = dir.write("p.ini", readBytes(fixturePath("three_lines_then_b.ini")));
  openFile(path);
  type(IDC_PATH, dir.file("other.ini"));
  type(IDC_SECTION, "typed section");
  type(IDC_KEY0 + 5, "typed key");
  type(IDC_VALUE0 + 5, "typed value");
  ui.answerMessageBox(IDCANCEL);
  press(IDC_SAVE0 + 5);
  ASSERT_EQ(ui.messageQuestions.size(), 1u);
  EXPECT_EQ(ui.messageQuestions[0].text, "typed value");
  EXPECT_EQ(readBytes(path), readBytes(fixturePath("three_lines_then_b.ini")));
  EXPECT_FALSE(std::ifstream(dir.file("other.ini")).good());
  EXPECT_EQ(entryRecords[5].path, dir.file("other.ini"));
  EXPECT_EQ(std::string(entryRecords[5].section), "typed section");
  EXPECT_EQ(std::string(entryRecords[5].key), "typed key");
  EXPECT_EQ(std::string(valueBuffer), "typed value");
  EXPECT_EQ(entryRecords[0].path, path);
}

// ---- Save: texts the field would cut ----------------------------------------------

std::string repeated(const std::string& unit, size_t times) {
  std::string text;
  while (times-- > 0) text += unit;
  return text;
}

const std::string hiragana = "\x82\xA0";  // one double-byte character of code page 932

struct BoxLengthCase {
  const char* name;
  int row;
  int box;            // IDC_PATH, IDC_SECTION, or an offset of row's key or value box
  std::string text;   // typed into the box
  const char* named;  // the box the error names; nullptr: the text fits
};

void PrintTo(const BoxLengthCase& c, std::ostream* out) {
  *out << c.name;
}

constexpr int keyBox = -1, valueBox = -2;

const BoxLengthCase boxLengthCases[] = {
    // One byte past the field, in each box Save reads.
    {"PathOf260", 0, IDC_PATH, "/" + std::string(259, 'p'), "パス"},
    {"SectionOf260", 3, IDC_SECTION, std::string(260, 's'), "セクション"},
    {"KeyOf260", 5, keyBox, std::string(260, 'k'), "キー"},
    {"ValueOf260", 1, valueBox, std::string(260, 'v'), "値"},
    // 130 characters, 260 bytes.
    {"DoubleByteValueOf260", 12, valueBox, repeated(hiragana, 130), "値"},
    // Far beyond what Save reads in to measure.
    {"ValueOf5000", 1, valueBox, std::string(5000, 'v'), "値"},
    // The longest texts the field holds are saved.
    {"ValueOf259", 1, valueBox, std::string(259, 'v'), nullptr},
    {"DoubleByteValueOf259", 3, valueBox, repeated(hiragana, 129) + "x", nullptr},
    // Into the lookup row: a key typed into a row of a line adds a line, which is asked about.
    {"KeyOf259", 0, keyBox, std::string(259, 'k'), nullptr},
};

class SaveBoxLength : public DialogTest, public ::testing::WithParamInterface<BoxLengthCase> {};

TEST_P(SaveBoxLength, ATextBeyondTheFieldChangesNothing) {
  const BoxLengthCase& c = GetParam();
  std::string original = readBytes(fixturePath("three_lines_then_b.ini"));
  std::string path = dir.write("p.ini", original);
  openFile(path);
  int box = c.box == keyBox ? IDC_KEY0 + c.row : c.box == valueBox ? IDC_VALUE0 + c.row : c.box;
  type(box, c.text);
  EntryRecord before[entryCount];
  std::memcpy(before, entryRecords, sizeof before);
  std::string bufferBefore = valueBuffer;
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0 + c.row);
  ASSERT_EQ(ui.messageQuestions.size(), 1u);
  const MessageQuestion& shown = ui.messageQuestions[0];
  EXPECT_EQ(shown.owner, dialog);
  if (c.named == nullptr) {
    // The save question, then the write.
    EXPECT_EQ(shown.type, MB_OKCANCEL);
    EXPECT_NE(readBytes(path), original);
    std::string key = c.box == keyBox ? c.text : entryRecords[c.row].key;
    EXPECT_EQ(profileValue(path, "a", key.c_str()),
              c.box == valueBox ? c.text : std::string(entryRecords[c.row].value));
    return;
  }
  EXPECT_EQ(shown.type, MB_ICONERROR | MB_OK);
  EXPECT_EQ(shown.caption, errorCaption);
  EXPECT_EQ(shown.text,
            cp932(std::string(c.named) + "が 259 バイトを超えているため、保存しませんでした。"));
  // No record changed, no question was asked, nothing was written anywhere.
  EXPECT_EQ(std::memcmp(before, entryRecords, sizeof before), 0);
  EXPECT_EQ(valueBuffer, bufferBefore);
  EXPECT_EQ(readBytes(path), original);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

INSTANTIATE_TEST_SUITE_P(Commands, SaveBoxLength, ::testing::ValuesIn(boxLengthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A typed path one byte past the field once wrote into the file that its
// first 259 bytes name; that file must stay as it is.
TEST_F(SaveCommand, APathBeyondTheFieldDoesNotWriteWhatItsStartNames) {
  std::string name(textSize - 1 - dir.path().size() - 1, 'n');
  std::string named = dir.write(name, "[a]\nk=v\n");
  ASSERT_EQ(named.size(), static_cast<size_t>(textSize - 1));
  openFile(fixturePath("three_lines_then_b.ini"));
  type(IDC_PATH, named + "xy");
  type(IDC_KEY0, "k");
  type(IDC_VALUE0, "new");
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0);
  ASSERT_EQ(ui.messageQuestions.size(), 1u);
  EXPECT_EQ(ui.messageQuestions[0].type, MB_ICONERROR | MB_OK);
  EXPECT_EQ(readBytes(named), "[a]\nk=v\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_EQ(entryRecords[0].path, fixturePath("three_lines_then_b.ini"));

  // The path of exactly 259 bytes is the field's and is written.
  type(IDC_PATH, named);
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0);
  ASSERT_EQ(ui.messageQuestions.size(), 2u);
  EXPECT_EQ(ui.messageQuestions[1].type, MB_OKCANCEL);
  EXPECT_EQ(profileValue(named, "a", "k"), "new");
}

// The writer may wait seconds for another program's lock: it runs under the
// busy cursor, and the arrow is back before any box, the error box included.
bool failFsync = false;

struct CursorSeen {
  int busy = 0;
  int other = 0;
};
CursorSeen cursorSeen;

bool noteCursor(const char* call) {
  const std::string name = call;
  if (name == "write" || name == "pwrite" || name == "fsync" || name == "rename")
    ++(currentCursor() == LoadCursorA(nullptr, IDC_WAIT) ? cursorSeen.busy : cursorSeen.other);
  // The disk is full once the new content is written.
  if (name == "fsync" && failFsync) {
    errno = ENOSPC;
    return true;
  }
  return false;
}

TEST_F(SaveCommand, TheWriterRunsUnderTheBusyCursor) {
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  HCURSOR busy = LoadCursorA(nullptr, IDC_WAIT);
  ASSERT_NE(busy, nullptr);
  ASSERT_NE(busy, arrow);
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failed save" : "save");
    std::string path = dir.write("p.ini", readBytes(fixturePath("three_lines_then_b.ini")));
    openFile(path);
    type(IDC_VALUE0 + 1, "new");
    ui.cursors.clear();
    ui.answerMessageBox(IDOK);
    HCURSOR atTheBox = nullptr;
    ui.answerOthersWith([&](const MessageQuestion&) {
      atTheBox = currentCursor();
      return IDOK;
    });
    cursorSeen = {};
    failFsync = fails;
    callHook = noteCursor;
    hookEveryCall();
    press(IDC_SAVE0 + 1);
    restoreSystemCalls();
    callHook = nullptr;
    EXPECT_GT(cursorSeen.busy, 0);
    EXPECT_EQ(cursorSeen.other, 0);
    EXPECT_EQ(currentCursor(), arrow);
    // The trial on a copy, then the write; a failed trial is the last.
    EXPECT_EQ(ui.cursors, fails ? (std::vector<HCURSOR>{busy, arrow})
                                : (std::vector<HCURSOR>{busy, arrow, busy, arrow}));
    EXPECT_EQ(ui.messageQuestions.size(), fails ? 2u : 1u);
    if (fails) {
      EXPECT_EQ(atTheBox, arrow) << "the error box came under the busy cursor";
      EXPECT_NE(ui.messageQuestions[1].text.find(cp932("ディスクの空き")), std::string::npos)
          << "the reason was lost on the way";
    }
    ui.messageQuestions.clear();
    ui.answerOthersWith(nullptr);
  }
}

// ---- Save: a stored value longer than the row shows ---------------------------------

struct StoredValueCase {
  const char* name;
  std::string file;
  int row;
  const char* typed;     // into the row's value box; nullptr: left as the row shows it
  const char* question;  // the second question (UTF-8); nullptr: none
  int answer;            // to the second question
  bool written;
};

void PrintTo(const StoredValueCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string longValue = std::string(520, 'm') + "0123456789";  // 530 bytes

const StoredValueCase storedValueCases[] = {
    // A line of 539 bytes shows its first 259: saved as shown, it would lose
    // 280 bytes of its value.
    {"UntouchedLongLineOk", "[a]\nMimeType=" + longValue + "\n", 1, nullptr,
     "ファイルにある値は 530 バイトですが、書き込むのは 250 バイトです。\n"
     "保存すると、ファイルにある値はすべて書き込む値に置き換わり、行に表示されていなかった部分は失"
     "われます。\n"
     "このまま保存しますか？",
     IDOK, true},
    {"UntouchedLongLineCancel", "[a]\nMimeType=" + longValue + "\n", 1, nullptr,
     "ファイルにある値は 530 バイトですが、書き込むのは 250 バイトです。\n"
     "保存すると、ファイルにある値はすべて書き込む値に置き換わり、行に表示されていなかった部分は失"
     "われます。\n"
     "このまま保存しますか？",
     IDCANCEL, false},
    // A value the field holds, on a line the row shows only in part.
    {"LineJustBeyondTheRow", "[a]\nMimeType=" + std::string(255, 'v') + "\n", 1, nullptr,
     "ファイルにある値は 255 バイトですが、書き込むのは 250 バイトです。\n"
     "保存すると、ファイルにある値はすべて書き込む値に置き換わり、行に表示されていなかった部分は失"
     "われます。\n"
     "このまま保存しますか？",
     IDCANCEL, false},
    // A new text for a long value is asked about too.
    {"TypedOverALongValue", "[a]\nMimeType=" + longValue + "\n", 1, "short",
     "ファイルにある値は 530 バイトですが、書き込むのは 5 バイトです。\n"
     "保存すると、ファイルにある値はすべて書き込む値に置き換わり、行に表示されていなかった部分は失"
     "われます。\n"
     "このまま保存しますか？",
     IDOK, true},
    // Longer than the whole buffer it is read into: "at least".
    {"BeyondTheReadBuffer", "[a]\nk=" + std::string(70000, 'v') + "\n", 1, "short",
     "ファイルにある値は 65535 バイト以上ですが、書き込むのは 5 "
     "バイトです。\n"
     "保存すると、ファイルにある値はすべて書き込む値に置き換わり、行に表示されていなかった部分は失"
     "われます。\n"
     "このまま保存しますか？",
     IDCANCEL, false},
    // The row stops at a Ctrl-Z that the reader reads past: the bytes it did
    // not show are named, not only the lengths, when they are not longer.
    {"CtrlZHidesTheRest",
     "[a]\nk=ab\x1A"
     "cd\n",
     1, "abcdefgh",
     "この行には、表示されていないバイトが 3 バイトあります (NUL や Ctrl-Z の後、長い行の続きなど)"
     "。\n保存すると、それも含めて値が「abcdefgh」に置き換わります。\nこのまま保存しますか？",
     IDCANCEL, false},
    // A line of exactly 259 bytes shows whole: no second question.
    {"LineOf259", "[a]\nk=" + std::string(257, 'v') + "\n", 1, nullptr, nullptr, 0, true},
    // Shortening a value the row showed whole is no loss.
    {"ShortenedShortValue", "[a]\nk=abcdef\n", 1, "abc", nullptr, 0, true},
};

class SaveStoredValue : public DialogTest, public ::testing::WithParamInterface<StoredValueCase> {};

TEST_P(SaveStoredValue, LongerThanTheRowShowsIsReplacedOnlyOnOk) {
  const StoredValueCase& c = GetParam();
  std::string path = dir.write("p.ini", c.file);
  openFile(path);
  if (c.typed != nullptr) type(IDC_VALUE0 + c.row, c.typed);
  std::string value = box(IDC_VALUE0 + c.row);
  std::string key = box(IDC_KEY0 + c.row);
  ui.answerMessageBox(IDOK);
  if (c.question != nullptr) ui.answerMessageBox(c.answer);
  press(IDC_SAVE0 + c.row);
  ASSERT_EQ(ui.messageQuestions.size(), c.question != nullptr ? 2u : 1u);
  EXPECT_EQ(ui.messageQuestions[0].text, value);
  if (c.question != nullptr) {
    const MessageQuestion& asked = ui.messageQuestions[1];
    EXPECT_EQ(asked.owner, dialog);
    EXPECT_EQ(asked.caption, saveCaption);
    // A loss is one Enter away only with Cancel focused.
    EXPECT_EQ(asked.type, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
    EXPECT_EQ(asked.text, cp932(c.question));
  }
  if (c.written) {
    char stored[textSize];
    GetPrivateProfileStringA("a", key.c_str(), "", stored, textSize, path.c_str());
    EXPECT_EQ(stored, value);
  } else {
    EXPECT_EQ(readBytes(path), c.file);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, SaveStoredValue, ::testing::ValuesIn(storedValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Save: where the write lands --------------------------------------------------

struct SaveTargetCase {
  const char* name;
  std::string file;
  std::vector<int> presses;  // after File
  int row;
  const char* typedKey;                // into the row's key box; nullptr: as the row shows it
  const char* question;                // the second box (UTF-8); nullptr: none
  bool refused;                        // that box is an error that writes nothing
  std::string afterOk;                 // the file after OK to every question
  const char* typedSection = nullptr;  // into the section box; nullptr: as shown
};

void PrintTo(const SaveTargetCase& c, std::ostream* out) {
  *out << c.name;
}

const char* const notFoundRefusal =
    "この行は保存しませんでした。ファイルを読み書きするとき、このセクションにこのキーが見つかりませ"
    "ん (見出しかキーが別の名前に読まれるか、同じ名前のセクションが前にあるため)。保存すると、この"
    "行ではなく新しい行に書き込まれます。";

const SaveTargetCase saveTargetCases[] = {
    // The second After= is not the one the writer changes: asked, with the
    // first one's line; on OK the first takes the row's value.
    {"DuplicateKey",
     "[Unit]\nDescription=x\nAfter=a.target\nafter = b.target\n",
     {},
     3,
     nullptr,
     "このセクションには、このキーが複数あります。\n保存すると、この行ではなく、セクションの 2 "
     "行目にある最初のキーの値が変わります。\n"
     "3 行目の「After=a.target」が「After= b.target」になります。\n"
     "このまま保存しますか？",
     false,
     "[Unit]\nDescription=x\nAfter= b.target\nafter = b.target\n"},
    // A key typed over another line lands there: asked, with that line's
    // text, before the row's own line stays and the other one changes.
    {"TypedKeyOfAnotherLine",
     "[Unit]\nDescription=x\nAfter=a.target\n",
     {},
     1,
     "After",
     "保存すると、この行ではなく、ほかの行が変わります。\n"
     "3 行目の「After=a.target」が「After=x」になります。\n"
     "このまま保存しますか？",
     false,
     "[Unit]\nDescription=x\nAfter=x\n"},
    // A section typed over the row's own lands in that section's key.
    {"TypedSectionOfAnotherKey",
     "[a]\nname=x\n[b]\nname=y\n",
     {},
     1,
     nullptr,
     "保存すると、この行ではなく、ほかの行が変わります。\n"
     "4 行目の「name=y」が「name=x」になります。\n"
     "このまま保存しますか？",
     false,
     "[a]\nname=x\n[b]\nname=x\n",
     "b"},
    // A new key typed into a row of a line: the line stays, one is added.
    {"TypedNewKey",
     "[a]\nname=x\ncount=3\n",
     {},
     1,
     "size",
     "保存すると、この行ではなく、ほかの行が変わります。\n"
     "4 行目に「size=x」が書き足されます。\n"
     "このまま保存しますか？",
     false,
     "[a]\nname=x\ncount=3\nsize=x\n"},
    // The first of two keys is the row's own line.
    {"FirstOfTwoKeys", "[a]\nk=1\nk=2\n", {}, 1, nullptr, nullptr, false, "[a]\nk=1\nk=2\n"},
    // Keys match as the profile functions match them: blanks and case aside.
    {"DuplicateKeyOtherSpelling",
     "[a]\n  K =1\nk=2\n",
     {},
     2,
     nullptr,
     "このセクションには、このキーが複数あります。\n保存すると、この行ではなく、セクションの 1 "
     "行目にある最初のキーの値が変わります。\n"
     "2 行目の「  K =1」が「  K =2」になります。\n"
     "このまま保存しますか？",
     false,
     "[a]\n  K =2\nk=2\n"},
    // An indented header is a row for the scanner, a header for the reader.
    {"IndentedHeaderRow",
     "[a]\n [d] = x\n",
     {},
     1,
     nullptr,
     notFoundRefusal,
     true,
     "[a]\n [d] = x\n"},
    // A second section of the same name: the profile functions read and
    // write the first, which lacks the key.
    {"DuplicateSection",
     "[a]\nx=1\n[A]\nk=2\n",
     {IDC_SECTION_NEXT},
     1,
     nullptr,
     notFoundRefusal,
     true,
     "[a]\nx=1\n[A]\nk=2\n"},
    // Lines before the first header are in no section the writer can name.
    {"BeforeTheFirstHeader",
     "NAME=x\nID=y\n[a]\n",
     {IDC_SECTION_PREV},
     1,
     nullptr,
     "この行はファイルの最初のセクションより前にあり、どのセクションにも属さないため、保存しません"
     "で"
     "した。",
     true,
     "NAME=x\nID=y\n[a]\n"},
    {"FileWithoutHeaders",
     "NAME=x\nID=y\n",
     {},
     1,
     nullptr,
     "この行はファイルの最初のセクションより前にあり、どのセクションにも属さないため、保存しません"
     "で"
     "した。",
     true,
     "NAME=x\nID=y\n"},
    // A header without ']' shows no name; the profile functions read "abc".
    {"HeaderWithoutBracket", "[abc\nk=v\n", {}, 1, nullptr, notFoundRefusal, true, "[abc\nk=v\n"},
    // An indented header starts a section for the profile functions only.
    {"IndentedHeaderAbove",
     "[a]\nx=1\n  [b]\nk=2\n",
     {},
     3,
     nullptr,
     notFoundRefusal,
     true,
     "[a]\nx=1\n  [b]\nk=2\n"},
    // The second piece of a long line holds a '=' that is no key of the file.
    {"PieceOfALongLine",
     "[a]\nk=" + std::string(300, 'v') + "=w\n",
     {},
     2,
     nullptr,
     "この行は 259 バイトを超える長い行の続きの部分なので、保存しませんでした。",
     true,
     "[a]\nk=" + std::string(300, 'v') + "=w\n"},
    // UTF-8 read as code page 932: every ']' of [設定] is a second byte, and
    // the section is the rest of the line, as the profile functions read it.
    {"Utf8HeaderUnderCp932",
     "[\xE8\xA8\xAD\xE5\xAE\x9A]\n\xE5\x90\x8D=\xE5\x80\xA4\n",
     {},
     1,
     nullptr,
     nullptr,
     false,
     "[\xE8\xA8\xAD\xE5\xAE\x9A]\n\xE5\x90\x8D=\xE5\x80\xA4\n"},
    // A NUL ends the scanner's text of its line, not the profile functions'
    // line: the header after its lone CR still starts a section for them.
    {"HeaderAfterANulAndALoneCr",
     "[a]\n" + std::string(1, '\0') + "\r[b]\nk=\n",
     {},
     2,
     nullptr,
     notFoundRefusal,
     true,
     "[a]\n" + std::string(1, '\0') + "\r[b]\nk=\n"},
    // A line holding a NUL is cut at the field all the same.
    {"PieceOfALongLineWithANul",
     "[a]\nx" + std::string(1, '\0') + std::string(257, 'v') + "k=\n",
     {},
     2,
     nullptr,
     "この行は 259 バイトを超える長い行の続きの部分なので、保存しませんでした。",
     true,
     "[a]\nx" + std::string(1, '\0') + std::string(257, 'v') + "k=\n"},
    // A lone CR as the 259th byte ends the piece and the profile functions'
    // line: the next piece starts a line of theirs, here a header.
    {"HeaderAfterALoneCrAtTheCut",
     "[a]\n" + std::string(258, 'x') + "\r  [b]\nk=\n",
     {},
     3,
     nullptr,
     notFoundRefusal,
     true,
     "[a]\n" + std::string(258, 'x') + "\r  [b]\nk=\n"},
    // A header longer than the field: its first piece shows a name (every
    // ']' of it a second byte) that is only the start of the profile's.
    {"HeaderLongerThanTheField",
     "[\x81]" + std::string(300, 'h') + "]\nk=\n",
     {},
     2,
     nullptr,
     notFoundRefusal,
     true,
     "[\x81]" + std::string(300, 'h') + "]\nk=\n"},
    // CR CR LF: the profile functions read a blank line after the header,
    // which names the same section.
    {"HeaderEndingInCrCrLf", "[a]\r\r\nk=v\n", {}, 1, nullptr, nullptr, false, "[a]\r\r\nk=v\n"},
};

class SaveTargetTest : public DialogTest, public ::testing::WithParamInterface<SaveTargetCase> {};

TEST_P(SaveTargetTest, AsksOrRefusesWhereTheRowIsNotWhatTheWriterChanges) {
  const SaveTargetCase& c = GetParam();
  // A file that looks written in the other code page is noticed on opening.
  ui.answerOthersWith([](const MessageQuestion& asked) {
    EXPECT_EQ(asked.type, UINT{MB_ICONINFORMATION | MB_OK}) << "unexpected box: " << asked.text;
    return IDOK;
  });
  for (int answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer == IDOK ? "OK" : "Cancel");
    std::string path = dir.write("p.ini", c.file);
    openFile(path);
    for (int command : c.presses) press(command);
    if (c.typedKey != nullptr) type(IDC_KEY0 + c.row, c.typedKey);
    if (c.typedSection != nullptr) type(IDC_SECTION, c.typedSection);
    ui.messageQuestions.clear();
    ui.answerMessageBox(IDOK);
    if (c.question != nullptr) ui.answerMessageBox(c.refused ? IDOK : answer);
    press(IDC_SAVE0 + c.row);
    ASSERT_EQ(ui.messageQuestions.size(), c.question != nullptr ? 2u : 1u);
    if (c.question != nullptr) {
      const MessageQuestion& asked = ui.messageQuestions[1];
      EXPECT_EQ(asked.text, cp932(c.question));
      EXPECT_EQ(asked.caption, c.refused ? errorCaption : saveCaption);
      EXPECT_EQ(asked.type, c.refused ? UINT{MB_ICONERROR | MB_OK}
                                      : UINT{MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2});
    }
    bool written = c.question == nullptr || (!c.refused && answer == IDOK);
    EXPECT_EQ(readBytes(path), written ? c.afterOk : c.file);
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, SaveTargetTest, ::testing::ValuesIn(saveTargetCases),
                         [](const auto& info) { return std::string(info.param.name); });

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

// ---- Close and identifiers without a command -------------------------------------

using CloseCommand = DialogTest;

TEST_F(CloseCommand, EndsTheDialogWithZero) {
  press(IDCANCEL);
  EXPECT_TRUE(dialogHasEnded(dialog));
  EXPECT_EQ(dialogResult(dialog), 0);
}

class CloseAfter;

// What the user did before Close, and whether Close asks about it first.
struct CloseCase {
  const char* name;
  std::function<void(CloseAfter&, const std::string& path)> before;
  bool asks;
};

void PrintTo(const CloseCase& c, std::ostream* out) {
  *out << c.name;
}

// The public face of the fixture, for the cases' steps.
class CloseAfter : public DialogTest, public ::testing::WithParamInterface<CloseCase> {
 public:
  using DialogTest::box;
  using DialogTest::press;
  using DialogTest::type;
  ScriptedInteraction& script() { return ui; }
};

const CloseCase closeCases[] = {
    {"NothingTyped", [](DialogTest&, const std::string&) {}, false},
    {"TypedValue", [](CloseAfter& t, const std::string&) { t.type(IDC_VALUE0 + 3, "480"); }, true},
    {"TypedKeyOfTheLastRow",
     [](CloseAfter& t, const std::string&) { t.type(IDC_KEY0 + 12, "new"); }, true},
    {"TypedSection", [](CloseAfter& t, const std::string&) { t.type(IDC_SECTION, "zz"); }, true},
    {"TypedPath", [](CloseAfter& t, const std::string& p) { t.type(IDC_PATH, p + ".new"); }, true},
    // Typed and typed back: nothing differs from the file.
    {"TypedBack",
     [](CloseAfter& t, const std::string&) {
       t.type(IDC_VALUE0 + 1, "x");
       t.type(IDC_VALUE0 + 1, "v1");
     },
     false},
    // A value longer than a field differs however its start reads.
    {"TypedBeyondTheField",
     [](CloseAfter& t, const std::string&) { t.type(IDC_VALUE0 + 1, std::string(400, 'v')); },
     true},
    // Saved: the file holds it.
    {"TypedAndSaved",
     [](CloseAfter& t, const std::string&) {
       t.type(IDC_VALUE0 + 1, "saved");
       t.script().answerMessageBox(IDOK);
       t.press(IDC_SAVE0 + 1);
     },
     false},
    // The save question cancelled: the typed text is still only in the box.
    {"TypedAndSaveCancelled",
     [](CloseAfter& t, const std::string&) {
       t.type(IDC_VALUE0 + 1, "saved");
       t.script().answerMessageBox(IDCANCEL);
       t.press(IDC_SAVE0 + 1);
     },
     true},
    // A save of one row leaves another row's typed text unsaved.
    {"OtherRowSaved",
     [](CloseAfter& t, const std::string&) {
       t.type(IDC_VALUE0 + 1, "saved");
       t.type(IDC_VALUE0 + 3, "typed");
       t.script().answerMessageBox(IDOK);
       t.press(IDC_SAVE0 + 1);
     },
     true},
    // A path saved through row 0 is the file written; through another row
    // it is not (every row writes the anchor's file).
    {"PathSavedThroughRowZero",
     [](CloseAfter& t, const std::string& p) {
       t.type(IDC_PATH, p + ".new");
       t.type(IDC_KEY0, "k");
       t.type(IDC_VALUE0, "v");
       t.script().answerMessageBox(IDOK);
       t.press(IDC_SAVE0);
     },
     false},
    {"PathTypedThenRowThreeSaved",
     [](CloseAfter& t, const std::string& p) {
       t.type(IDC_PATH, p + ".new");
       t.type(IDC_VALUE0 + 3, "saved");
       t.script().answerMessageBox(IDOK);
       t.press(IDC_SAVE0 + 3);
     },
     true},
    // A section and key typed to look a value up are no edit.
    {"LookedUp",
     [](CloseAfter& t, const std::string&) {
       t.type(IDC_SECTION, "b");
       t.type(IDC_KEY0, "b2");
       t.press(IDC_LOAD);
     },
     false},
    // Stepping on refills the boxes: what was typed there is gone already.
    {"TypedThenNextSection",
     [](CloseAfter& t, const std::string&) {
       t.type(IDC_VALUE0 + 1, "typed");
       t.press(IDC_SECTION_NEXT);
     },
     false},
};

TEST_P(CloseAfter, AsksOnlyWhenATypedTextWouldBeLost) {
  const CloseCase& c = GetParam();
  std::string path = dir.write("p.ini", readBytes(fixturePath("three_lines_then_b.ini")));
  openFile(path);
  c.before(*this, path);
  size_t asked = ui.messageQuestions.size();
  if (c.asks) ui.answerMessageBox(IDCANCEL);
  press(IDCANCEL);
  ASSERT_EQ(ui.messageQuestions.size(), asked + (c.asks ? 1 : 0));
  EXPECT_EQ(dialogHasEnded(dialog), !c.asks);
  if (!c.asks) return;
  const MessageQuestion& question = ui.messageQuestions.back();
  EXPECT_EQ(question.owner, dialog);
  EXPECT_EQ(question.text, cp932("保存していない変更があります。閉じますか？"));
  EXPECT_EQ(question.caption, cp932("閉じます"));
  // The warning sign, and Enter keeps the window.
  EXPECT_EQ(question.type, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
  // OK closes; the boxes were left as they were meanwhile.
  ui.answerMessageBox(IDOK);
  press(IDCANCEL);
  EXPECT_TRUE(dialogHasEnded(dialog));
  EXPECT_EQ(dialogResult(dialog), 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, CloseAfter, ::testing::ValuesIn(closeCases),
                         [](const auto& info) { return std::string(info.param.name); });

using OtherIdentifiers = DialogTest;

TEST_F(OtherIdentifiers, DoNothing) {
  openFile(fixturePath("three_lines_then_b.ini"));
  EntryRecord before[entryCount];
  std::memcpy(before, entryRecords, sizeof before);
  ui.boxWrites.clear();
  const int identifiers[] = {
      IDOK,                    // Enter in a text box
      IDC_PATH,                // text boxes notify under their own identifier
      IDC_SECTION,             //
      IDC_KEY0 + 1,            //
      IDC_VALUE0 + 12,         //
      IDC_SAVE0 - 1,           // just below the Save buttons
      IDC_SAVE0 + entryCount,  // just past them
      0,                       //
  };
  for (int id : identifiers) press(id);
  EXPECT_TRUE(ui.boxWrites.empty());
  EXPECT_TRUE(ui.messageQuestions.empty());
  EXPECT_FALSE(dialogHasEnded(dialog));
  EXPECT_EQ(std::memcmp(before, entryRecords, sizeof before), 0);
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
