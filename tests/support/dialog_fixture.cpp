/*
 * Drives the main dialog without a modal loop, so that a test plays the user through messages and
 * reads the boxes back. SetUp points XDG_STATE_HOME at the test's folder and clears the program's
 * globals before it creates the window; TearDown removes the window and puts the variable back.
 * Files are opened through the real File command with a scripted choice.
 */
#include "dialog_fixture.h"

#include <cstdlib>
#include <cstring>

#include "core/browser_commands.h"
#include "core/entry_record.h"
#include "resources/resource.h"
#include "shell/file_chooser.h"
#include "shell/main_dialog.h"

void resetProgramState() {
  std::memset(entryRecords, 0, sizeof entryRecords);
  std::memset(valueBuffer, 0, sizeof valueBuffer);
  std::memset(&openFileSettings, 0, sizeof openFileSettings);
  fileChooser = nullptr;
  programInstance = nullptr;
  chosenFileIsNew = false;
}

void DialogTest::SetUp() {
  const char* old = std::getenv("XDG_STATE_HOME");
  hadState_ = old != nullptr;
  // Copied at once, because setenv may invalidate what getenv returned.
  if (hadState_) oldState_ = old;
  setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  resetProgramState();
  dialog = createDialogWindow({programInstance, "vantrel", nullptr, mainDialogProc, 0});
  ASSERT_EQ(SendMessageA(dialog, WM_INITDIALOG, 0, 0), TRUE);
}

void DialogTest::TearDown() {
  destroyDialogWindow(dialog);
  if (hadState_)
    setenv("XDG_STATE_HOME", oldState_.c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
}

void DialogTest::press(int command) {
  SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

void DialogTest::type(int id, const std::string& text) {
  typeBoxText(dialog, id, text.c_str());
}

std::string DialogTest::box(int id) {
  char text[4096];
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

std::string DialogTest::row(int r) {
  std::string key = box(IDC_KEY0 + r);
  std::string value = box(IDC_VALUE0 + r);
  // Only two empty boxes give an empty text: an empty key beside the value v shows as =v.
  return key.empty() && value.empty() ? "" : key + "=" + value;
}

std::vector<std::string> DialogTest::rows() {
  std::vector<std::string> all;
  for (int r = 0; r < entryCount; ++r) all.push_back(row(r));
  return all;
}

void DialogTest::openFile(const std::string& path) {
  // The choice must be queued first, as the press asks for it at once.
  ui.chooseFile(path);
  press(IDC_FILE);
  ASSERT_EQ(box(IDC_PATH), path);
}

std::vector<std::string> padRows(std::vector<std::string> shown) {
  shown.resize(entryCount);
  return shown;
}
