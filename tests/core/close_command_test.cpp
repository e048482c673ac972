// Close, Esc and the system close, and identifiers without a command.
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

}  // namespace
