// When a Save writes, asks or refuses, from facts of the row and of a trial
// write. Built into the native tests and into the Windows test driver, so the
// same table holds under both builds' code page functions.
#include "core/save_verdict.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// `utf8` in code page 932, for the program's own texts written readably here.
std::string cp932(const std::string& utf8) {
  WCHAR wide[4096];
  int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide, 4096);
  char bytes[8192];
  int size = WideCharToMultiByte(932, 0, wide, units, bytes, sizeof bytes, nullptr, nullptr);
  EXPECT_GT(size, 0) << utf8;
  return size > 0 ? bytes : "";
}

struct KeyFact {
  const char* section;
  const char* key;
  bool gone;
  const char* before;
  const char* after;
};

struct VerdictCase {
  const char* name;
  std::string before;  // the file
  std::string after;   // the copy after the trial write
  // The row: its line and header line (0: none), whether its names and value
  // are as filled, "key=value" as filled, and the value written.
  int32_t line;
  int32_t headerLine;
  bool namesShown;
  bool valueShown;
  const char* shownLine;
  const char* value;
  // The reader: the key's value before (nullptr: not found) and after.
  const char* stored;
  const char* storedAfter;
  std::vector<KeyFact> keys;
  SaveVerdict::Kind kind;
  const char* text;  // UTF-8, of the program's texts; file bytes are ASCII or escapes
};

void PrintTo(const VerdictCase& c, std::ostream* out) {
  *out << c.name;
}

const char* const ask = "このまま保存しますか？";

// A line of 260 bytes, of which the row shows the first 259.
const std::string longValue(257, 'x');
const std::string longShown = "n=" + longValue;
const std::string longStored(258, 'x');
const std::string farLineQuestion =
    "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
    "3 行目「n=" +
    std::string(38, 'x') + "...」が、4095 バイト目より後で変わります。\n";
const std::string leadLineQuestion =
    "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
    "3 行目「n=" +
    std::string(38, 'x') + "...」の「<81>」が「・」になります。\n";

const VerdictCase verdictCases[] = {
    {"OwnValueEdited",
     "[a]\nk=1\nz=2\n",
     "[a]\nk=2\nz=2\n",
     2,
     1,
     true,
     false,
     "k=1",
     "2",
     "1",
     "2",
     {},
     SaveVerdict::write,
     ""},
    {"UntouchedRowChangesNothing",
     "[a]\nk=1\n",
     "[a]\nk=1\n",
     2,
     1,
     true,
     true,
     "k=1",
     "1",
     "1",
     "1",
     {},
     SaveVerdict::nothingToWrite,
     ""},
    // Blanks typed around a value the reader gives back without them.
    {"TypedValueStoredAsTheFileHolds",
     "[a]\nk=abc\n",
     "[a]\nk=abc\n",
     2,
     1,
     true,
     false,
     "k=abc",
     "  abc",
     "abc",
     "abc",
     {},
     SaveVerdict::nothingToWrite,
     "ファイルは変わりません。書き込む値「  "
     "abc」は、保存すると「abc」となり、ファイルにある値と同じ"
     "です。"},
    // A key typed into the row of another: that key's line changes.
    {"TypedKeyLandsOnAnotherLine",
     "[a]\nname=x\ncount=3\n",
     "[a]\nname=x\ncount=x\n",
     2,
     1,
     false,
     true,
     "name=x",
     "x",
     "3",
     "x",
     {},
     SaveVerdict::ask,
     "保存すると、この行ではなく、ほかの行が変わります。\n"
     "3 行目の「count=3」が「count=x」になります。\n"},
    {"TypedNewKeyAddsALine",
     "[a]\nname=x\n",
     "[a]\nname=x\nsize=x\n",
     2,
     1,
     false,
     true,
     "name=x",
     "x",
     nullptr,
     "x",
     {},
     SaveVerdict::ask,
     "保存すると、この行ではなく、ほかの行が変わります。\n"
     "3 行目に「size=x」が書き足されます。\n"},
    // The lookup row stands on no line: the key it names is what it asks for.
    {"LookupRowWritesItsKey",
     "[a]\nname=x\ncount=3\n",
     "[a]\nname=x\ncount=x\n",
     0,
     0,
     false,
     false,
     "=",
     "x",
     "3",
     "x",
     {},
     SaveVerdict::write,
     ""},
    {"LookupRowAddsItsKey",
     "[a]\nname=x\n",
     "[a]\nname=x\nsize=x\n",
     0,
     0,
     false,
     false,
     "=",
     "x",
     nullptr,
     "x",
     {},
     SaveVerdict::write,
     ""},
    // The system's writer ends the last line and re-ends every other one.
    {"OtherLinesReEnded",
     "[a]\nk=1\nz=2",
     "[a]\r\nk=9\r\nz=2\r\n",
     2,
     1,
     true,
     false,
     "k=1",
     "9",
     "1",
     "9",
     {},
     SaveVerdict::ask,
     "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
     "2 行で、空白か改行だけが変わります (最初は 1 行目の「[a]」)。\n"},
    // A lone lead byte takes the next line's LF: that line and its key go.
    {"LoneLeadByteEatsTheNextLine",
     "[b]\nv=\x81\nw=1\n",
     "[b]\r\nv=\x81\x45w=1\r\n",
     2,
     1,
     true,
     true,
     "v=\x81",
     "\x81",
     "\x81",
     "\x81\x45w=1",
     {{"b", "w", true, "1", ""}},
     SaveVerdict::ask,
     "この行は編集されていませんが、保存すると、この行のバイトも書き換わります "
     "(システムの文字コードで読めない文字があるため)。\n"
     "2 行目の「v=<81>」が「v=・w=1」になります。\n"
     "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
     "3 行目の「w=1」がなくなります。\n"
     "1 行で、空白か改行だけが変わります (最初は 1 行目の「[b]」)。\n"
     "セクション「b」のキー「w」は、読めなくなります。\n"},
    // A byte no character stands for becomes the default character.
    {"KeyRenamedByTheRoundTrip",
     "[a]\nk=1\n\xFCk=2\n",
     "[a]\nk=5\n\x81\x45=2\n",
     2,
     1,
     true,
     false,
     "k=1",
     "5",
     "1",
     "5",
     {},
     SaveVerdict::ask,
     "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
     "3 行目の「<FC><6B>=2」が「・=2」になります。\n"},
    // A header's comment dropped, and an empty line gone.
    {"HeaderCommentAndBlankLineDropped",
     "[a] ; note\n\nk=1\n",
     "[a]\r\nk=2\r\n",
     3,
     1,
     true,
     false,
     "k=1",
     "2",
     "1",
     "2",
     {},
     SaveVerdict::ask,
     "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
     "1 行目の「[a] ; note」が「[a]」になります。\n"
     "2 行目の空行がなくなります。\n"},
    // The end of a long line the row showed only the start of is cut.
    {"LongLineCut",
     "[a]\nn=" + std::string(258, 'x') + "\n",
     "[a]\r\nn=" + std::string(257, 'x') + "\r\n",
     2,
     1,
     true,
     true,
     longShown.c_str(),
     longValue.c_str(),
     longStored.c_str(),
     longValue.c_str(),
     {},
     SaveVerdict::ask,
     "ファイルにある値は 258 バイトですが、書き込むのは 257 バイトです。\n"
     "保存すると、ファイルにある値はすべて書き込む値に置き換わり、行に表示されていなかった部分は失"
     "われます。\n"
     "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
     "1 行で、空白か改行だけが変わります (最初は 1 行目の「[a]」)。\n"},
    // Another program changed the value since the row was shown.
    {"ChangedSinceShown",
     "[a]\nk=on\n",
     "[a]\nk=x\n",
     2,
     1,
     true,
     false,
     "k=off",
     "x",
     "on",
     "x",
     {},
     SaveVerdict::ask,
     "ファイルにあるこのキーの値は、この行の表示とは違います。\n"
     "ファイルの値: on\n"
     "書き込む値: x\n"},
    // The row's own names that the reader does not find.
    {"OwnKeyNotFound",
     "[a]\n [d] = x\n",
     "[a]\n [d] = x\n[a]\n[d]=y\n",
     2,
     1,
     true,
     false,
     "[d] = x",
     "y",
     nullptr,
     "y",
     {},
     SaveVerdict::refuse,
     "この行は保存しませんでした。ファイルを読み書きするとき、このセクションにこのキーが見つかりま"
     "せ"
     "ん (見出しかキーが別の名前に読まれるか、同じ名前のセクションが前にあるため)。保存すると、この"
     "行ではなく新しい行に書き込まれます。"},
    // Keys of other lines whose values the reader gives otherwise after.
    {"AnotherKeyTakesAnotherValue",
     "[u]\nx=0\n\xE3\x81\x82\\=1\n\xE3\x81\x82]=2\n",
     "[u]\nx=5\n\xE3\x81\x82\\=1\n\xE3\x81\x82\\=2\n",
     2,
     1,
     true,
     false,
     "x=0",
     "5",
     "0",
     "5",
     {{"u", "\xE3\x81\x82]", false, "2", "1"}},
     SaveVerdict::ask,
     "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
     "4 行目の「縺<82><5D>=2」が「縺<82><5C>=2」になります。\n"
     "セクション「u」のキー「縺<82><5D>」の値が「2」から「1」に変わります。\n"},
    // A NUL of another line is a byte to show, not the line's end.
    {"NulLineBecomesEmpty",
     std::string("[a]\nk=1\n\0\n", 10),
     "[a]\nk=5\n\n",
     2,
     1,
     true,
     false,
     "k=1",
     "5",
     "1",
     "5",
     {},
     SaveVerdict::ask,
     "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
     "3 行目の「<00>」が空行になります。\n"},
    // A long line whose last lead byte gets its second byte: the quote shows
    // the character, not half of it.
    {"LongLineLeadByteBecomesACharacter",
     "[a]\nk=1\nn=" + std::string(255, 'x') + "\x81\n",
     "[a]\nk=5\nn=" + std::string(255, 'x') + "\x81\x45\n",
     2,
     1,
     true,
     false,
     "k=1",
     "5",
     "1",
     "5",
     {},
     SaveVerdict::ask,
     leadLineQuestion.c_str()},
    // The same past the field: what the line keeps is not "nothing lost".
    {"LineLongerThanTheFieldGainsAByte",
     "[a]\nk=1\nn=" + std::string(256, 'x') + "\x81\n",
     "[a]\nk=5\nn=" + std::string(256, 'x') + "\x81\x45\n",
     2,
     1,
     true,
     false,
     "k=1",
     "5",
     "1",
     "5",
     {},
     SaveVerdict::ask,
     leadLineQuestion.c_str()},
    // Beyond what is held of a line: said where, not called nothing.
    {"ChangeFarIntoAVeryLongLine",
     "[a]\nk=1\nn=" + std::string(5000, 'x') + "\x81\n",
     "[a]\nk=5\nn=" + std::string(5000, 'x') + "\x81\x45\n",
     2,
     1,
     true,
     false,
     "k=1",
     "5",
     "1",
     "5",
     {},
     SaveVerdict::ask,
     farLineQuestion.c_str()},
    // A typed value, and the writer rewrites the row's key too.
    {"TypedValueAndTheKeyRewritten",
     "[a]\n\xFCk=1\nz=2\n",
     "[a]\n\x81\x45=5\nz=2\n",
     2,
     1,
     true,
     false,
     "\xFCk=1",
     "5",
     "1",
     "5",
     {},
     SaveVerdict::ask,
     "保存すると、この行のキーも書き換わります (システムの文字コードで読めない文字があるため)。\n"
     "2 行目の「<FC><6B>=1」が「・=5」になります。\n"},
};

class SaveVerdictTest : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(SaveVerdictTest, WritesAsksOrRefusesAsTheTrialShows) {
  const VerdictCase& c = GetParam();
  static SaveTrial trial;
  trial = SaveTrial();
  trial.done = true;
  trial.found = c.stored != nullptr;
  std::snprintf(trial.stored, sizeof trial.stored, "%s", c.stored != nullptr ? c.stored : "");
  trial.storedLength = static_cast<DWORD>(std::strlen(trial.stored));
  trial.foundAfter = c.storedAfter != nullptr;
  std::snprintf(trial.storedAfter, sizeof trial.storedAfter, "%s",
                c.storedAfter != nullptr ? c.storedAfter : "");
  trial.readsAsBefore =
      trial.found && trial.foundAfter && std::strcmp(c.stored, c.storedAfter) == 0;
  trial.diff.compare(c.before, c.after, c.line);
  for (const KeyFact& key : c.keys) {
    SaveTrial::KeyChange& change = trial.keyChanges[trial.keyChangeCount++];
    std::snprintf(change.section, sizeof change.section, "%s", key.section);
    std::snprintf(change.key, sizeof change.key, "%s", key.key);
    change.gone = key.gone;
    std::snprintf(change.before, sizeof change.before, "%s", key.before);
    std::snprintf(change.after, sizeof change.after, "%s", key.after);
  }
  SaveRow row;
  row.namesShown = c.namesShown;
  row.valueShown = c.valueShown;
  row.place.line = c.line;
  row.place.headerLine = c.headerLine;
  std::snprintf(row.shownLine, sizeof row.shownLine, "%s", c.shownLine);
  row.value = c.value;
  static SaveVerdict verdict;
  verdict.decide(row, trial);
  EXPECT_EQ(verdict.kind, c.kind);
  std::string expected = cp932(c.text);
  if (c.kind == SaveVerdict::ask) expected += cp932(ask);
  EXPECT_EQ(std::string(verdict.text.text), expected);
}

INSTANTIATE_TEST_SUITE_P(Verdicts, SaveVerdictTest, ::testing::ValuesIn(verdictCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the trial could not do is reported, not asked about.
TEST(SaveVerdictFailure, ACopyThatFailedNamesItsFolder) {
  static SaveTrial trial;
  trial = SaveTrial();
  std::snprintf(trial.failedFolder, sizeof trial.failedFolder, "%s", "/nowhere/");
  trial.error = ERROR_PATH_NOT_FOUND;
  static SaveVerdict verdict;
  verdict.decide(SaveRow(), trial);
  EXPECT_EQ(verdict.kind, SaveVerdict::copyFailed);
  EXPECT_EQ(verdict.error, DWORD{ERROR_PATH_NOT_FOUND});
  trial.failedFolder[0] = '\0';
  trial.error = ERROR_ACCESS_DENIED;
  verdict.decide(SaveRow(), trial);
  EXPECT_EQ(verdict.kind, SaveVerdict::saveFailed);
  EXPECT_EQ(verdict.error, DWORD{ERROR_ACCESS_DENIED});
}

}  // namespace
