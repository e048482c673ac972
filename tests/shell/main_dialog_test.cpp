// The main dialog's handler: what each message does and returns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/entry_record.h"
#include "tests/support/dialog_fixture.h"
#include "resources/resource.h"
#include "shell/file_chooser.h"
#include "shell/main_dialog.h"
#include "vantrel_version.h"

namespace {

int moduleTag;
HINSTANCE testModule() {
  return reinterpret_cast<HINSTANCE>(&moduleTag);
}

struct MessageCase {
  const char* name;
  UINT message;
  WPARAM wParam;
  INT_PTR returns;
  bool ends;  // with result 0
};

void PrintTo(const MessageCase& c, std::ostream* out) {
  *out << c.name;
}

const MessageCase messageCases[] = {
    // Start-up; TRUE lets the platform set the focus.
    {"InitDialog", WM_INITDIALOG, 0, TRUE, false},
    // Commands return FALSE, Close included.
    {"Command", WM_COMMAND, IDC_RESET, FALSE, false},
    {"CloseButton", WM_COMMAND, IDCANCEL, FALSE, true},
    // A notification code in the high word does not hide the command.
    {"CommandWithNotification", WM_COMMAND, (1u << 16) | IDCANCEL, FALSE, true},
    // The system close command ends the dialog and is handled.
    {"SystemClose", WM_SYSCOMMAND, SC_CLOSE, TRUE, true},
    // Other system commands are left to the platform (0xF020: minimize).
    {"OtherSystemCommand", WM_SYSCOMMAND, 0xF020, FALSE, false},
    // Any other message (0x0010: close request) is not handled.
    {"OtherMessage", 0x0010, 0, FALSE, false},
};

class HandlerMessage : public DialogTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(HandlerMessage, ReturnsAndEndsAsTheTableSays) {
  const MessageCase& c = GetParam();
  EXPECT_EQ(mainDialogProc(dialog, c.message, c.wParam, 0), c.returns);
  EXPECT_EQ(dialogHasEnded(dialog), c.ends);
  if (c.ends) {
    EXPECT_EQ(dialogResult(dialog), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(MainDialog, HandlerMessage, ::testing::ValuesIn(messageCases),
                         [](const auto& info) { return std::string(info.param.name); });

using MainDialog = DialogTest;

TEST_F(MainDialog, CommandsReachTheBrowser) {
  std::string path = fixturePath("three_lines_then_b.ini");
  ui.chooseFile(path);
  EXPECT_EQ(mainDialogProc(dialog, WM_COMMAND, IDC_FILE, 0), FALSE);
  EXPECT_EQ(box(IDC_PATH), path);
  EXPECT_EQ(box(IDC_SECTION), "a");
}

// The title bar's close asks as Close does before a typed text is lost, and
// is handled either way.
TEST_F(MainDialog, SystemCloseAsksAboutATypedText) {
  ui.chooseFile(fixturePath("three_lines_then_b.ini"));
  mainDialogProc(dialog, WM_COMMAND, IDC_FILE, 0);
  typeBoxText(dialog, IDC_VALUE0 + 1, "typed");
  ui.answerMessageBox(IDCANCEL);
  EXPECT_EQ(mainDialogProc(dialog, WM_SYSCOMMAND, SC_CLOSE, 0), TRUE);
  ASSERT_EQ(ui.messageQuestions.size(), 1u);
  EXPECT_EQ(ui.messageQuestions[0].type, MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
  EXPECT_FALSE(dialogHasEnded(dialog));
  ui.answerMessageBox(IDOK);
  EXPECT_EQ(mainDialogProc(dialog, WM_SYSCOMMAND, SC_CLOSE, 0), TRUE);
  EXPECT_TRUE(dialogHasEnded(dialog));
}

// A dialog started after another forgets what the other's boxes held: its
// empty boxes are no typed text.
TEST(MainDialogRun, ASecondDialogStartsWithNothingTyped) {
  resetProgramState();
  ScriptedInteraction ui;
  ui.addTemplate("VANTREL");
  ui.chooseFile(fixturePath("three_lines_then_b.ini"));
  ui.userStep([](HWND d) { SendMessageA(d, WM_COMMAND, IDC_FILE, 0); });
  ui.userStep([](HWND d) { EndDialog(d, 0); });
  ui.userStep([](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_EQ(DialogBoxParamA(nullptr, "vantrel", nullptr, mainDialogProc, 0), 0);
  EXPECT_EQ(DialogBoxParamA(nullptr, "vantrel", nullptr, mainDialogProc, 0), 0);
  EXPECT_TRUE(ui.messageQuestions.empty());
}

// The whole run as the entry point starts it, with a user who presses File,
// looks, and closes through the title bar.
TEST(MainDialogRun, StartsUpBrowsesAndClosesWithZero) {
  resetProgramState();
  programInstance = testModule();
  ScriptedInteraction ui;
  ui.addTemplate("VANTREL");
  std::string path = fixturePath("three_lines_then_b.ini");
  ui.chooseFile(path);
  std::string sectionShown;
  ui.userStep([](HWND d) { SendMessageA(d, WM_COMMAND, IDC_FILE, 0); });
  ui.userStep([&](HWND d) {
    char text[textSize];
    GetDlgItemTextA(d, IDC_SECTION, text, textSize);
    sectionShown = text;
    EXPECT_EQ(openFileSettings.hwndOwner, d);
    EXPECT_EQ(SendMessageA(d, WM_SYSCOMMAND, SC_CLOSE, 0), TRUE);
  });
  EXPECT_EQ(DialogBoxParamA(programInstance, "vantrel", nullptr, mainDialogProc, 0), 0);
  EXPECT_EQ(sectionShown, "a");
  EXPECT_EQ(ui.titles, std::vector<std::string>{"van.trel " VANTREL_VERSION});
  ASSERT_EQ(ui.icons.size(), 1u);
  EXPECT_STREQ(iconName(ui.icons[0]), "MAIN");
  EXPECT_EQ(iconModule(ui.icons[0]), testModule());
  EXPECT_EQ(ui.endings, std::vector<INT_PTR>{0});
}

TEST(MainDialogRun, EscEndsWithZero) {
  resetProgramState();
  ScriptedInteraction ui;
  ui.addTemplate("VANTREL");
  ui.userStep([](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_EQ(DialogBoxParamA(nullptr, "vantrel", nullptr, mainDialogProc, 0), 0);
}

}  // namespace
