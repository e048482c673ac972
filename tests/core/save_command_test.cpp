// Save through the main dialog as a user does: the questions, texts the field
// would cut, a stored value longer than the row shows, where the write lands.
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

}  // namespace
