// The open-file dialog's settings, and the mends for what it may hand back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/entry_record.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/test_files.h"
#include "resources/resource.h"
#include "shell/file_chooser.h"

namespace {

using FileChooser = DialogTest;

TEST_F(FileChooser, StartLeavesBufferAndFlagsForTheChoice) {
  // SetUp has run WM_INITDIALOG.
  EXPECT_EQ(openFileSettings.hwndOwner, dialog);
  EXPECT_EQ(openFileSettings.lpstrFile, nullptr);
  EXPECT_EQ(openFileSettings.Flags, 0u);
  EXPECT_NE(openFileSettings.lpstrFilter, nullptr);
  EXPECT_STREQ(openFileSettings.lpstrDefExt, "ini");
}

TEST_F(FileChooser, AsksWithTheSettingsOfTheFileCommand) {
  char path[textSize] = "start.ini";
  ui.cancelFileChoice();
  chooseFile(dialog, path);
  ASSERT_EQ(ui.fileQuestions.size(), 1u);
  const FileQuestion& asked = ui.fileQuestions[0];
  const OPENFILENAMEA& s = asked.settings;
  // Our structure ends where the system's first version does (76 bytes on
  // 32-bit; the Windows build asserts that).
  EXPECT_EQ(s.lStructSize, sizeof(OPENFILENAMEA));
  EXPECT_EQ(s.hwndOwner, dialog);
  EXPECT_EQ(s.hInstance, nullptr);
  const char filter[] = "init Files (*.ini)\0*.ini\0All Files (*.*)\0*.*\0";
  EXPECT_EQ(asked.filter, std::string(filter, sizeof filter - 1));
  EXPECT_EQ(s.lpstrCustomFilter, nullptr);
  EXPECT_EQ(s.nMaxCustFilter, 0u);
  EXPECT_EQ(s.nFilterIndex, 0u);
  EXPECT_EQ(s.lpstrFile, path);
  EXPECT_EQ(s.nMaxFile, 260u);
  EXPECT_EQ(asked.initialFile, "start.ini");
  EXPECT_EQ(s.lpstrFileTitle, nullptr);
  EXPECT_EQ(s.nMaxFileTitle, 260u);
  EXPECT_EQ(s.lpstrInitialDir, nullptr);
  EXPECT_EQ(s.lpstrTitle, nullptr);
  EXPECT_EQ(s.Flags, 0x2004u);  // create prompt, no read-only box
  EXPECT_EQ(s.nFileOffset, 0u);
  EXPECT_EQ(s.nFileExtension, 0u);
  EXPECT_STREQ(s.lpstrDefExt, "ini");
  EXPECT_EQ(s.lCustData, 0);
  EXPECT_EQ(s.lpfnHook, nullptr);
  EXPECT_EQ(s.lpTemplateName, nullptr);
}

enum class Answer { choose, cancel, raw };

struct ChooseCase {
  const char* name;
  Answer answer;
  std::string bytes;     // what the user confirms, or the raw buffer
  std::string expected;  // the path afterwards; "" for the old path, whole
  BOOL result;
};

void PrintTo(const ChooseCase& c, std::ostream* out) {
  *out << c.name;
}

const std::string oldPath = "old.ini";

const ChooseCase chooseCases[] = {
    // An ordinary choice.
    {"Chosen", Answer::choose, "some/dir/chosen.ini", "some/dir/chosen.ini", TRUE},
    // "ini" goes on a name without extension.
    {"DefaultExtension", Answer::choose, "dir.d/name", "dir.d/name.ini", TRUE},
    // Cancel keeps the old path.
    {"Cancelled", Answer::cancel, "", "", FALSE},
    // 259 bytes and the zero fill the field exactly.
    {"LongestThatFits", Answer::choose, std::string(255, 'p') + ".ini",
     std::string(255, 'p') + ".ini", TRUE},
    // One byte more fails after writing the needed size into the buffer;
    // the old path stands.
    {"TooLongKeepsOldPath", Answer::choose, std::string(260, 'p'), "", FALSE},
    // The added extension makes it too long.
    {"TooLongWithExtension", Answer::choose, std::string(256, 'p'), "", FALSE},
    // A reported success with no zero in the field: a cut path would name
    // another file, so the old path stands.
    {"UnterminatedKeepsOldPath", Answer::raw, std::string(260, 'p'), "", FALSE},
    // The same with double-byte characters, as the system returns them.
    {"UnterminatedDoubleByteKeepsOldPath", Answer::raw, std::string(130, '\x82'), "", FALSE},
};

class ChooseFile : public DialogTest, public ::testing::WithParamInterface<ChooseCase> {};

TEST_P(ChooseFile, PathIsTheChoiceOrTheOldOneAndAlwaysTerminated) {
  const ChooseCase& c = GetParam();
  char path[textSize];
  std::memset(path, '#', sizeof path);  // the bytes after the old text count too
  std::memcpy(path, oldPath.c_str(), oldPath.size() + 1);
  char old[textSize];
  std::memcpy(old, path, sizeof old);
  switch (c.answer) {
    case Answer::choose:
      ui.chooseFile(c.bytes);
      break;
    case Answer::cancel:
      ui.cancelFileChoice();
      break;
    case Answer::raw:
      ui.returnRawFile(c.bytes);
      break;
  }
  EXPECT_EQ(chooseFile(dialog, path), c.result);
  if (c.expected.empty()) {
    EXPECT_EQ(std::memcmp(path, old, sizeof path), 0);
  } else {
    ASSERT_NE(std::memchr(path, '\0', sizeof path), nullptr);
    EXPECT_EQ(std::string(path), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Mends, ChooseFile, ::testing::ValuesIn(chooseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// As on the system, "ini" goes only on a name that does not exist as given:
// a file without an extension can be opened.
TEST_F(FileChooser, DefaultExtensionOnlyForNamesThatDoNotExist) {
  TempDir dir;
  const struct {
    const char* what;
    std::string given, expected;
  } cases[] = {
      {"an existing file without extension", dir.write("git_config", "[core]\n"),
       dir.file("git_config")},
      {"a missing name", dir.file("missing"), dir.file("missing.ini")},
      {"a missing name beside an existing .ini", dir.file("both"), dir.file("both.ini")},
  };
  dir.write("both.ini", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char path[textSize] = "";
    ui.chooseFile(c.given);
    EXPECT_EQ(chooseFile(dialog, path), TRUE);
    EXPECT_EQ(std::string(path), c.expected);
  }
}

// Through the File command the old file stays the browsed one.
TEST_F(FileChooser, FailedChoiceKeepsBrowsingTheOldFile) {
  std::string path = fixturePath("three_lines_then_b.ini");
  openFile(path);
  ui.chooseFile(std::string(300, 'p'));
  press(IDC_FILE);
  EXPECT_EQ(box(IDC_PATH), path);
  EXPECT_EQ(entryRecords[12].path, path);
  EXPECT_EQ(box(IDC_SECTION), "a");
  EXPECT_EQ(row(1), "k1=v1");
}

}  // namespace
