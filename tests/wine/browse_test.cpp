// Browsing a file through the real dialog: the open-file dialog, the section
// steps, the pages, Reset and Load.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e_settings.h"
#include "inspector.h"
#include "remote_window.h"
#include "resources/resource.h"
#include "vantrel_run.h"

namespace {

void expectRows(const VantrelRun& run, const Row (&expected)[rowCount], const char* when) {
  for (int r = 0; r < rowCount; ++r) {
    Row shown = run.row(r);
    EXPECT_EQ(shown.key, expected[r].key) << when << ": key of row " << r;
    EXPECT_EQ(shown.value, expected[r].value) << when << ": value of row " << r;
  }
}

// Rows of thirty_lines_then_header.ini when the anchor stands on `anchorLine`
// (0 for the first page): row r shows line anchorLine + r, lines 1 ... 30
// being kNN=vNN; row 0 of the first page and lines past the section are blank.
void expectPage(const VantrelRun& run, int anchorLine) {
  for (int r = 0; r < rowCount; ++r) {
    int line = anchorLine + r;
    Row expected;
    if ((r > 0 || anchorLine > 0) && line <= 30) {
      char key[8], value[8];
      snprintf(key, sizeof key, "k%02d", line);
      snprintf(value, sizeof value, "v%02d", line);
      expected = {key, value};
    }
    Row shown = run.row(r);
    EXPECT_EQ(shown.key, expected.key) << "anchor line " << anchorLine << ", row " << r;
    EXPECT_EQ(shown.value, expected.value) << "anchor line " << anchorLine << ", row " << r;
  }
}

TEST(Browse, FileShowsTheFirstSectionsLines) {
  std::string path = fixtureCopy("three_lines_then_b.ini");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  EXPECT_EQ(run.text(IDC_PATH), path);
  EXPECT_EQ(run.text(IDC_SECTION), "a");
  const Row rows[rowCount] = {
      {"", ""},      // the anchor stands on no line after a section step
      {"k1", "v1"},  //
      {"", ""},      // "; note" has no '='
      {"k3", "v3"},  //
      {"", ""},      // the header of [b]: found, no '='
      {"", ""},     {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""},
  };
  expectRows(run, rows, "after File");
}

TEST(Browse, SectionStepsWrapThroughIndexZero) {
  // "top]=1", "second=2", "[a]", "x=1": index 0 is the first line, whose
  // text up to ']' names it "op"; its rows are the lines before [a].
  std::string path = fixtureCopy("lines_before_first_header.ini");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  struct Step {
    int button;
    const char* section;
    Row row1;
  };
  const Step steps[] = {
      // Past the last section: index 0, found by running out of headers, so
      // the name stays empty; the rows show the lines before the first header.
      {IDC_SECTION_NEXT, "", {"second", "2"}},
      {IDC_SECTION_NEXT, "a", {"x", "1"}},        // and on to section 1 again
      {IDC_SECTION_PREV, "op", {"second", "2"}},  // back to index 0: its found line names it
      {IDC_SECTION_PREV, "op", {"second", "2"}},  // index 0 stays 0
      {IDC_SECTION_NEXT, "a", {"x", "1"}},        //
  };
  EXPECT_EQ(run.text(IDC_SECTION), "a");
  int n = 0;
  for (const Step& step : steps) {
    ASSERT_NO_FATAL_FAILURE(run.click(step.button));
    ++n;
    EXPECT_EQ(run.text(IDC_SECTION), step.section) << "step " << n;
    EXPECT_EQ(run.row(1).key, step.row1.key) << "step " << n;
    EXPECT_EQ(run.row(1).value, step.row1.value) << "step " << n;
    EXPECT_EQ(run.row(0).key, "") << "step " << n;
  }
}

TEST(Browse, PagesWalkThirteenLinesThenReturnToTheFirst) {
  std::string path = fixtureCopy("thirty_lines_then_header.ini");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  EXPECT_EQ(run.text(IDC_SECTION), "long");
  expectPage(run, 0);
  // Each page moves the anchor 13 lines on; past the section's end (line 39
  // of 30) the anchor's line does not exist and the first page comes back.
  for (int anchorLine : {13, 26, 0, 13}) {
    ASSERT_NO_FATAL_FAILURE(run.click(IDC_PAGE_NEXT));
    expectPage(run, anchorLine);
  }
  EXPECT_EQ(run.text(IDC_SECTION), "long");
}

TEST(Browse, ResetClearsTheSectionAndTheListRowsOnly) {
  std::string path = fixtureCopy("three_lines_then_b.ini");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  run.type(IDC_KEY0, "typed");
  run.type(IDC_VALUE0, "kept");
  ASSERT_NO_FATAL_FAILURE(run.click(IDC_RESET));
  EXPECT_EQ(run.text(IDC_SECTION), "");
  EXPECT_EQ(run.text(IDC_PATH), path);
  EXPECT_EQ(run.row(0).key, "typed");
  EXPECT_EQ(run.row(0).value, "kept");
  for (int r = 1; r < rowCount; ++r) {
    EXPECT_EQ(run.row(r).key, "") << "row " << r;
    EXPECT_EQ(run.row(r).value, "") << "row " << r;
  }
}

TEST(Browse, LoadLooksTheTypedKeyUpThroughTheProfileReader) {
  std::string path = fixtureCopy("three_lines_then_b.ini");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  struct Lookup {
    const char* section;
    const char* key;
    const char* value;
  };
  const Lookup lookups[] = {
      {"b", "b2", "y"},       // any section, not only the one shown
      {"A", "K3", "v3"},      // the platform's reader ignores letter case
      {"a", "missing", ""},   // a key the file lacks empties the box
      {"nowhere", "k1", ""},  // so does a section it lacks
  };
  for (const Lookup& lookup : lookups) {
    run.type(IDC_VALUE0, "stale");
    run.type(IDC_SECTION, lookup.section);
    run.type(IDC_KEY0, lookup.key);
    ASSERT_NO_FATAL_FAILURE(run.click(IDC_LOAD));
    EXPECT_EQ(run.text(IDC_VALUE0), lookup.value) << lookup.section << "/" << lookup.key;
    // No refresh follows: the list rows still show section a.
    EXPECT_EQ(run.row(1).key, "k1");
  }
}

TEST(Browse, CancelledChoiceRereadsTheSameFileFromItsFirstSection) {
  std::string path = fixtureCopy("three_lines_then_b.ini");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  ASSERT_NO_FATAL_FAILURE(run.click(IDC_SECTION_NEXT));
  ASSERT_EQ(run.text(IDC_SECTION), "b");
  ASSERT_NO_FATAL_FAILURE(run.cancelFileChoice());
  EXPECT_EQ(run.text(IDC_PATH), path);
  EXPECT_EQ(run.text(IDC_SECTION), "a");
  EXPECT_EQ(run.row(1).key, "k1");
}

TEST(Browse, SecondChoiceOffersTheCurrentPath) {
  std::string first = fixtureCopy("three_lines_then_b.ini");
  std::string second = fixtureCopy("three_keys.ini");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  std::string offered;
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(first, false, &offered));
  EXPECT_EQ(offered, "");
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(second, false, &offered));
  // The chooser opens in the file's folder and offers its name.
  EXPECT_EQ(offered, "three_lines_then_b.ini");
  EXPECT_EQ(run.text(IDC_PATH), second);
  EXPECT_EQ(run.text(IDC_SECTION), "s");
}

TEST(Browse, DefaultExtensionCompletesATypedName) {
  std::string path = fixtureCopy("three_keys.ini");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path.substr(0, path.size() - 4)));
  EXPECT_EQ(run.text(IDC_PATH), path);
  EXPECT_EQ(run.text(IDC_SECTION), "s");
}

TEST(Browse, NewNameShowsInThePathBoxAndLeavesTheRowsAsTheyWere) {
  std::string folder = freshFolder();
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(folder + "\\fresh.ini", true));
  EXPECT_EQ(run.text(IDC_PATH), folder + "\\fresh.ini");
  EXPECT_EQ(run.text(IDC_SECTION), "");
  for (int r = 0; r < rowCount; ++r) EXPECT_EQ(run.row(r).key, "") << "row " << r;
  bool missing = false;
  fileBytes(folder + "\\fresh.ini", &missing);
  EXPECT_TRUE(missing) << "choosing a name must not create the file";
}

// A file that was read and is gone when a cancelled choice rereads it is
// reported with its path; the rows keep what they showed.
TEST(Browse, AFileGoneSinceItWasReadIsReported) {
  std::string path = fixtureCopy("three_lines_then_b.ini");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  ASSERT_TRUE(DeleteFileA(path.c_str()));
  ASSERT_NO_FATAL_FAILURE(run.cancelFileChoice());
  HWND box = run.waitForBox();
  ASSERT_NE(box, nullptr) << "no box for the file that is gone";
  std::string caption, shown;
  ASSERT_NO_FATAL_FAILURE(run.answerBox(box, Answer::ok, &caption, &shown));
  EXPECT_EQ(caption, cp932("エラー"));
  char reason[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                ERROR_FILE_NOT_FOUND, 0, reason, sizeof reason, nullptr);
  while (length > 0 && (reason[length - 1] == '\n' || reason[length - 1] == '\r')) --length;
  std::string wanted =
      cp932("ファイルを読み込めませんでした。行の表示は前のままです。\nファイル: ") +
      (path.size() <= 80 ? path : path.substr(0, 38) + "..." + path.substr(path.size() - 39)) +
      "\n" + std::string(reason, length) + "\n" +
      cp932("ファイルの場所と名前を確かめてから、もう一度選んでください。");
  EXPECT_EQ(shown, wanted);
  EXPECT_EQ(run.text(IDC_SECTION), "a");
  EXPECT_EQ(run.row(1).key, "k1");
}

// A UTF-8 file gets one information box after the open-file dialog, which
// names the program for UTF-8 files; it opens as before. A Shift-JIS file
// gets none.
TEST(Browse, AUtf8FileGetsANoticeNamingTheUtf8Program) {
  std::string path = freshFile("utf8.ini", "[\xE8\xA1\xA8\xE7\xA4\xBA]\r\ncolor=\xE9\x9D\x92\r\n");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  HWND box = run.waitForBox();
  ASSERT_NE(box, nullptr) << "no notice for the UTF-8 file";
  EXPECT_EQ(run.text(IDC_PATH), "") << "the file was shown before the notice closed";
  Inspector inspector(e2eSettings.inspector.c_str(), run.threadId());
  ASSERT_TRUE(inspector.ready()) << "cannot hook the program's thread";
  InspectRequest request = {};
  request.kind = inspectBoxIcon;
  request.controlId = 0x0440;  // the message box's icon
  ASSERT_TRUE(inspector.ask(box, &request));
  EXPECT_TRUE(request.isInformationIcon) << "not MB_ICONINFORMATION's icon";
  std::string caption, shown;
  ASSERT_NO_FATAL_FAILURE(run.answerBox(box, Answer::ok, &caption, &shown));
  EXPECT_EQ(caption, cp932("ファイルの文字コード"));
  EXPECT_EQ(
      shown,
      path + "\n" +
          cp932("このファイルは UTF-8 で書かれているようです。\n"
                "vantrel.exe はファイルをコード ページ 932 (Shift_JIS) "
                "で読むため、日本語などの文字は正しく表示されません。\n"
                "保存すると、Shift_JIS として読めない行が別の文字に書き換えられることがあります。\n"
                "UTF-8 のファイルは、同じフォルダーの vantrel-utf8.exe で開いてください。"));
  EXPECT_EQ(run.text(IDC_PATH), path);
  EXPECT_EQ(run.row(1).key, "color");
  EXPECT_EQ(findDialog(run.processId(), run.dialog(), nullptr), nullptr) << "a second box";

  std::string sjis = freshFile("sjis.ini", "[\x95\x5C\x8E\xA6]\r\ncolor=\x90\xC2\r\n");
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(sjis));
  EXPECT_EQ(findDialog(run.processId(), run.dialog(), nullptr), nullptr)
      << "a notice for Shift-JIS";
  EXPECT_EQ(run.text(IDC_SECTION), cp932("表示"));
}

}  // namespace
