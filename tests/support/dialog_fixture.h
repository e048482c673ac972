// The main dialog as the program has it, for tests that press its buttons.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripted_interaction.h"
#include "test_files.h"

// Zero-fills what the program keeps for its whole run: entryRecords,
// valueBuffer, openFileSettings, the File command's chooser and the module
// handle.
void resetProgramState();

// Each test starts from the program's start state with a scripted interaction
// installed and the main dialog open just after WM_INITDIALOG. There is no
// modal loop: the test is the user and presses the buttons itself.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A button press, as the dialog receives it.
  void press(int command);
  // The user types into a box.
  void type(int box, const std::string& text);
  std::string box(int id);
  // What row r shows: "key=value", or "" when both boxes are empty.
  std::string row(int r);
  // All 13 rows.
  std::vector<std::string> rows();
  // Chooses `path` through the File button.
  void openFile(const std::string& path);

  ScriptedInteraction ui;
  TempDir dir;
  // XDG_STATE_HOME for the test, so that the Save's copies go to a folder of
  // its own: `state.path() + "/vantrel/temp"`.
  TempDir state;
  std::string tempFolder() const { return state.path() + "/vantrel/temp"; }

 private:
  bool hadState_ = false;
  std::string oldState_;

 protected:
  HWND dialog = nullptr;
};

// `shown` padded with empty rows to all 13.
std::vector<std::string> padRows(std::vector<std::string> shown);
