// Save through the real dialog: the question, then the platform's own
// profile writer on OK and nothing on Cancel.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e_settings.h"
#include "remote_window.h"
#include "resources/resource.h"
#include "vantrel_run.h"

namespace {

// "保存します" in code page 932.
const std::string saveCaption = "\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82\xB7";

std::string profileValue(const std::string& path, const char* section, const char* key) {
  char value[260];
  GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, path.c_str());
  return value;
}

TEST(Save, OkWritesTheRowThroughTheProfileWriter) {
  struct Case {
    int row;
    std::string value;
  };
  const Case cases[] = {
      {3, "new value"},         // row 3 stands on k3=v3
      {1, cp932("新しい値")},   // double-byte text goes through as typed
      {0, "typed into row 0"},  // row 0 saves whatever key it holds
  };
  for (const Case& c : cases) {
    std::string path = fixtureCopy("three_lines_then_b.ini");
    std::string before = fileBytes(path);
    VantrelRun run(e2eSettings.vantrel);
    ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
    ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
    if (c.row == 0) run.type(IDC_KEY0, "k0");
    std::string key = run.text(IDC_KEY0 + c.row);
    run.type(IDC_VALUE0 + c.row, c.value);
    std::string caption, shown;
    ASSERT_NO_FATAL_FAILURE(run.save(c.row, Answer::ok, &caption, &shown));
    EXPECT_EQ(hex(caption), hex(saveCaption)) << "row " << c.row;
    EXPECT_EQ(shown, c.value) << "row " << c.row;
    EXPECT_NE(fileBytes(path), before) << "row " << c.row;
    EXPECT_EQ(profileValue(path, "a", key.c_str()), c.value) << "row " << c.row;
    // The rest of the file reads as before.
    EXPECT_EQ(profileValue(path, "a", "k1"), c.row == 1 ? c.value : "v1");
    EXPECT_EQ(profileValue(path, "b", "b2"), "y");
    // No refresh follows: the box keeps what was typed.
    EXPECT_EQ(run.text(IDC_VALUE0 + c.row), c.value);
  }
}

TEST(Save, CancelLeavesTheFileUnchanged) {
  std::string path = fixtureCopy("three_lines_then_b.ini");
  std::string before = fileBytes(path);
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  run.type(IDC_VALUE0 + 3, "never written");
  std::string caption, shown;
  ASSERT_NO_FATAL_FAILURE(run.save(3, Answer::cancel, &caption, &shown));
  EXPECT_EQ(hex(caption), hex(saveCaption));
  EXPECT_EQ(shown, "never written");
  EXPECT_EQ(fileBytes(path), before);
}

TEST(Save, ANewlyNamedFileIsCreatedBySave) {
  std::string path = freshFolder() + "\\created.ini";
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path, true));
  run.type(IDC_SECTION, "s");
  run.type(IDC_KEY0, "k");
  run.type(IDC_VALUE0, "v");
  std::string caption, shown;
  ASSERT_NO_FATAL_FAILURE(run.save(0, Answer::ok, &caption, &shown));
  EXPECT_EQ(profileValue(path, "s", "k"), "v");
  // The scanner reads the new file once File starts over from section 1.
  ASSERT_NO_FATAL_FAILURE(run.cancelFileChoice());
  EXPECT_EQ(run.text(IDC_SECTION), "s");
  EXPECT_EQ(run.row(1).key, "k");
  EXPECT_EQ(run.row(1).value, "v");
}

}  // namespace
