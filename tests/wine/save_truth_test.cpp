// Save under the system's own profile writer tells what it changes: each
// file below once lost a key, a byte or a line without the question saying
// so. Cancel keeps every byte; OK gives what the question said.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_settings.h"
#include "remote_window.h"
#include "resources/resource.h"
#include "vantrel_run.h"

namespace {

std::string profileValue(const std::string& path, const char* section, const char* key) {
  char value[300];
  GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, path.c_str());
  return value;
}

struct KeyAfterOk {
  const char* section;
  const char* key;
  std::string value;  // "<none>": not found
};

struct TruthCase {
  const char* name;
  std::string file;
  int row;
  const char* section;  // typed into the section box; nullptr: as shown
  const char* key;      // typed into the row's key box; nullptr: as shown
  const char* value;    // typed into the row's value box; nullptr: as shown
  // The box after the value question (UTF-8; file bytes as the box shows
  // them); nullptr: none, the save writes at once.
  const char* question;
  std::vector<KeyAfterOk> afterOk;
};

void PrintTo(const TruthCase& c, std::ostream* out) {
  *out << c.name;
}

const TruthCase truthCases[] = {
    // A key typed into the row of another lands on that key's line.
    {"TypedKeyOfAnotherLine",
     "[a]\r\nname=x\r\ncount=3\r\n",
     1,
     nullptr,
     "count",
     nullptr,
     "保存すると、この行ではなく、ほかの行が変わります。\n"
     "3 行目の「count=3」が「count=x」になります。\n"
     "このまま保存しますか？",
     {{"a", "count", "x"}, {"a", "name", "x"}}},
    // A section typed over the row's lands in the other section's key.
    {"TypedSectionOfAnotherKey",
     "[a]\r\nk=1\r\n[b]\r\nk=2\r\n",
     1,
     "b",
     nullptr,
     nullptr,
     "保存すると、この行ではなく、ほかの行が変わります。\n"
     "4 行目の「k=2」が「k=1」になります。\n"
     "このまま保存しますか？",
     {{"a", "k", "1"}, {"b", "k", "1"}}},
    // A new key typed into a row of a line: that line stays, one is added.
    {"TypedNewKey",
     "[a]\r\nname=x\r\ncount=3\r\n",
     1,
     nullptr,
     "size",
     nullptr,
     "保存すると、この行ではなく、ほかの行が変わります。\n"
     "4 行目に「size=x」が書き足されます。\n"
     "このまま保存しますか？",
     {{"a", "size", "x"}, {"a", "name", "x"}}},
    // The writer ends the file's last line: asked, though another row is saved.
    {"NoFinalLineEnd",
     "[a]\r\nk=1\r\nz=2",
     1,
     nullptr,
     nullptr,
     "9",
     "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
     "1 行で、空白か改行だけが変わります (最初は 3 行目の「z=2」)。\n"
     "このまま保存しますか？",
     {{"a", "k", "9"}, {"a", "z", "2"}}},
    {"LoneLeadByteBeforeALineEnd",
     "[b]\nv=\x81\nw=1\n",
     1,
     nullptr,
     nullptr,
     nullptr,
     "この行は編集されていませんが、保存すると、この行のバイトも書き換わります "
     "(システムの文字コードで読めない文字があるため)。\n"
     "2 行目の「v=<81>」が「v=」になります。\n"
     "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
     "3 行目の「w=1」がなくなります。\n"
     "1 行で、空白か改行だけが変わります (最初は 1 行目の「[b]」)。\n"
     "このまま保存しますか？",
     {{"b", "w", "<none>"}}},
    {"LoneLeadByteEndingAValue",
     "[j]\nj=abc\x83\nm=3\n",
     1,
     nullptr,
     nullptr,
     nullptr,
     "この行は編集されていませんが、保存すると、この行のバイトも書き換わります "
     "(システムの文字コードで読めない文字があるため)。\n"
     "2 行目の「j=abc<83>」が「j=abc」になります。\n"
     "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
     "3 行目の「m=3」がなくなります。\n"
     "1 行で、空白か改行だけが変わります (最初は 1 行目の「[j]」)。\n"
     "このまま保存しますか？",
     {{"j", "m", "<none>"}}},
    {"LongValueShownInPart",
     "[n]\nn=" + std::string(258, 'x') + "\n",
     1,
     nullptr,
     nullptr,
     nullptr,
     "ファイルにある値は 258 バイトですが、書き込むのは 257 バイトです。\n"
     "保存すると、ファイルにある値はすべて書き込む値に置き換わり、行に表示されていなかった部分は失"
     "われます。\n"
     "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
     "1 行で、空白か改行だけが変わります (最初は 1 行目の「[n]」)。\n"
     "このまま保存しますか？",
     {{"n", "n", std::string(257, 'x')}}},
    {"ByteWithoutACharacter",
     "[a]\r\nk=1\r\n\xFCk=2\r\n",
     1,
     nullptr,
     nullptr,
     "5",
     "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
     "3 行目の「<FC><6B>=2」が「・=2」になります。\n"
     "このまま保存しますか？",
     {{"a", "k", "5"}}},
    {"Utf8KeysReadAs932",
     "[u]\nx=0\n\xE3\x81\x82\\=1\n\xE3\x81\x82]=2\n",
     1,
     nullptr,
     nullptr,
     "5",
     "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
     "3 行目の「縺<82><5C>=1」が「縺・=1」になります。\n"
     "4 行目の「縺<82><5D>=2」が「縺・=2」になります。\n"
     "1 行で、空白か改行だけが変わります (最初は 1 行目の「[u]」)。\n"
     "ファイルは別の文字コード (UTF-8 など) で書かれているようです。\n"
     "このまま保存しますか？",
     {{"u", "x", "5"}}},
    {"ByteOrderMarkOverShiftJis",
     "\xEF\xBB\xBF[a]\r\nk=1\r\nname=\x93\xFA\x96\x7B\r\n",
     1,
     nullptr,
     nullptr,
     "5",
     "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
     "3 行目の「name=日本」が「name=<EF><BF>ｽ<EF><BF>ｽ<EF><BF>ｽ{」になります。\n"
     "ファイルの先頭に UTF-8 の印 (BOM) がありますが、中身は UTF-8 ではないようです。UTF-8 "
     "として読み書きされるため、日本語などの文字は失われます。\n"
     "このまま保存しますか？",
     {{"a", "k", "5"}}},
    {"HeaderWithAComment",
     "[a] ; note\r\nk=1\r\n",
     1,
     nullptr,
     nullptr,
     "2",
     "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
     "1 行目の「[a] ; note」が「[a]」になります。\n"
     "このまま保存しますか？",
     {{"a", "k", "2"}}},
};

// Shift-JIS bytes of the program's own sort, for the file.
const std::string enabled = "\x97\x4C\x8C\xF8", disabled = "\x96\xB3\x8C\xF8";

class SaveTruth : public ::testing::TestWithParam<TruthCase> {};

TEST_P(SaveTruth, TheQuestionNamesWhatChanges) {
  const TruthCase& c = GetParam();
  for (Answer answer : {Answer::cancel, Answer::ok}) {
    SCOPED_TRACE(answer == Answer::ok ? "OK" : "Cancel");
    std::string path = freshFile("truth.ini", c.file);
    VantrelRun run(e2eSettings.vantrel);
    ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
    ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
    // The notice for a file that looks written in another encoding.
    while (HWND box = findDialog(run.processId(), run.dialog(), nullptr)) {
      std::string caption, shown;
      ASSERT_NO_FATAL_FAILURE(run.answerBox(box, Answer::ok, &caption, &shown));
    }
    if (c.section != nullptr) run.type(IDC_SECTION, c.section);
    if (c.key != nullptr) run.type(IDC_KEY0 + c.row, c.key);
    if (c.value != nullptr) run.type(IDC_VALUE0 + c.row, c.value);
    std::string caption, shown;
    ASSERT_NO_FATAL_FAILURE(run.save(c.row, Answer::ok, &caption, &shown));
    if (c.question != nullptr) {
      HWND box = run.waitForBox();
      ASSERT_NE(box, nullptr) << "no question after the value's";
      ASSERT_NO_FATAL_FAILURE(run.answerBox(box, answer, &caption, &shown));
      EXPECT_EQ(shown, cp932(c.question));
    } else {
      run.settle();
    }
    if (answer == Answer::cancel && c.question != nullptr) {
      EXPECT_EQ(hex(fileBytes(path)), hex(c.file));
      continue;
    }
    for (const KeyAfterOk& key : c.afterOk)
      EXPECT_EQ(profileValue(path, key.section, key.key), key.value) << key.key;
  }
}

// After a save the row stands for what it wrote: the next save of it asks
// only the value, as the first did.
TEST(SaveTruthAgain, ARowSavedTwiceAsksOnlyTheValue) {
  std::string path = freshFile("twice.ini", "[a]\r\nwidth=640\r\nz=1\r\n");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  for (const char* value : {"700", "800"}) {
    SCOPED_TRACE(value);
    run.type(IDC_VALUE0 + 1, value);
    std::string caption, shown;
    ASSERT_NO_FATAL_FAILURE(run.save(1, Answer::ok, &caption, &shown));
    run.settle();
    EXPECT_EQ(findDialog(run.processId(), run.dialog(), nullptr), nullptr) << "a second question";
    EXPECT_EQ(fileBytes(path), std::string("[a]\r\nwidth=") + value + "\r\nz=1\r\n");
  }
}

// A value another program changed since it was shown: both values are
// named, and nothing is said of a hidden part.
TEST(SaveTruthAgain, AValueChangedMeanwhileIsNamed) {
  std::string path = freshFile("mode.ini", "[a]\r\nmode=" + enabled + "\r\n");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  std::string changed = "[a]\r\nmode=" + disabled + "\r\n";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD wrote = 0;
  WriteFile(file, changed.data(), static_cast<DWORD>(changed.size()), &wrote, nullptr);
  CloseHandle(file);
  run.type(IDC_VALUE0 + 1, "ON");
  std::string caption, shown;
  ASSERT_NO_FATAL_FAILURE(run.save(1, Answer::ok, &caption, &shown));
  HWND box = run.waitForBox();
  ASSERT_NE(box, nullptr) << "no question about the changed value";
  ASSERT_NO_FATAL_FAILURE(run.answerBox(box, Answer::cancel, &caption, &shown));
  EXPECT_EQ(shown,
            cp932("ファイルにあるこのキーの値は、この行の表示とは違います。\nファイルの値: ") +
                disabled + cp932("\n書き込む値: ON\nこのまま保存しますか？"));
  EXPECT_EQ(fileBytes(path), changed);
}

// A typed value on a line whose key holds a byte without a character: the
// system's writer rewrites the key too, which the question must name.
TEST(SaveTruthAgain, AKeyRewrittenWithTheTypedValueIsNamed) {
  const std::string file = "[a]\r\n\xFCk=1\r\nz=2\r\n";
  std::string path = freshFile("key.ini", file);
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  run.type(IDC_VALUE0 + 1, "5");
  std::string caption, shown;
  ASSERT_NO_FATAL_FAILURE(run.save(1, Answer::ok, &caption, &shown));
  HWND box = run.waitForBox();
  EXPECT_NE(box, nullptr) << "no question, and the file became " << hex(fileBytes(path));
  if (box == nullptr) return;
  ASSERT_NO_FATAL_FAILURE(run.answerBox(box, Answer::cancel, &caption, &shown));
  EXPECT_NE(shown.find(cp932("2 行目の「<FC><6B>=1」が「・=5」になります。")), std::string::npos)
      << shown;
  EXPECT_EQ(hex(fileBytes(path)), hex(file));
}

INSTANTIATE_TEST_SUITE_P(Wine, SaveTruth, ::testing::ValuesIn(truthCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
