// The browser commands, pressed through the main dialog as a user does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/browser_commands.h"
#include "core/entry_record.h"
#include "code_page_guard.h"
#include "dialog_fixture.h"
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

TEST_F(SaveCommand, BoxTextsAreCutTo259Bytes) {
  std::string path = dir.write("p.ini", "[a]\nk=v\n");
  openFile(path);
  type(IDC_VALUE0 + 1, std::string(300, 'x'));
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0 + 1);
  ASSERT_EQ(ui.messageQuestions.size(), 1u);
  EXPECT_EQ(ui.messageQuestions[0].text, std::string(textSize - 1, 'x'));
  EXPECT_EQ(profileValue(path, "a", "k"), std::string(textSize - 1, 'x'));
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

// ---- Close and identifiers without a command -------------------------------------

using CloseCommand = DialogTest;

TEST_F(CloseCommand, EndsTheDialogWithZero) {
  press(IDCANCEL);
  EXPECT_TRUE(dialogHasEnded(dialog));
  EXPECT_EQ(dialogResult(dialog), 0);
}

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
