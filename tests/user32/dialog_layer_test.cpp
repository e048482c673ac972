// Our dialog layer: what the program relies on from each call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/user32/interaction.h"
#include "tests/support/scripted_interaction.h"

namespace {

// Global because the handler is a plain function and cannot carry state; SetUp empties it for each
// fixture test.
std::vector<UINT> messagesSeen;

// Records each message and returns 42, so a test can tell the handler's own return value from the
// dialog's result, 7, which IDCANCEL sets through EndDialog.
INT_PTR CALLBACK recordingHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  messagesSeen.push_back(message);
  if (message == WM_COMMAND && wParam == IDCANCEL) EndDialog(dialog, 7);
  return 42;
}

class DialogLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    messagesSeen.clear();
    dialog = createDialogWindow({nullptr, "test", nullptr, recordingHandler, 0});
  }
  void TearDown() override { destroyDialogWindow(dialog); }

  // As a member, it is installed before SetUp creates the dialog and stays until after TearDown
  // has destroyed it.
  ScriptedInteraction ui;
  HWND dialog = nullptr;
};

struct TextCase {
  const char* name;
  const char* text;  // set into the box; nullptr: never set
  int size;          // of the buffer handed to GetDlgItemTextA
  const char* read;
};

// gtest finds this by argument lookup and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.name;
}

const TextCase textCases[] = {
    // Fits.
    {"Fits", "hello", 260, "hello"},
    // Cut to size - 1 bytes and a zero.
    {"CutToBuffer", "hello", 3, "he"},
    // Room for the zero only.
    {"OnlyTheZero", "hello", 1, ""},
    // Bytes of code page 932 pass unchanged.
    {"Cp932Bytes", "\x95\xDB\x91\xB6", 260, "\x95\xDB\x91\xB6"},
    // A box never set reads as empty.
    {"NeverSet", nullptr, 260, ""},
};

class BoxText : public DialogLayer, public ::testing::WithParamInterface<TextCase> {};

TEST_P(BoxText, GetCutsToTheBufferWithAZero) {
  const TextCase& c = GetParam();
  if (c.text != nullptr) SetDlgItemTextA(dialog, 5, c.text);
  char buffer[260];
  // The filler makes every byte the call writes visible, including the closing zero.
  std::memset(buffer, '#', sizeof buffer);
  UINT got = GetDlgItemTextA(dialog, 5, buffer, c.size);
  EXPECT_EQ(got, std::strlen(c.read));
  // For "hello" with size 3, got is 2: the three bytes 'h', 'e' and zero are compared, and
  // buffer[3] must still be '#'.
  EXPECT_EQ(std::string(buffer, got + 1), std::string(c.read, got + 1));  // with its zero
  EXPECT_EQ(buffer[got + 1], '#') << "wrote past the text";
}

// The case names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Layer, BoxText, ::testing::ValuesIn(textCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogLayer, TheProgramsTextsNotifyTheUsersDoNot) {
  SetDlgItemTextA(dialog, 5, "shown");
  typeBoxText(dialog, 6, "typed");
  // Only the write to box 5 is recorded; the typed text in box 6 is stored without a notification.
  ASSERT_EQ(ui.boxWrites.size(), 1u);
  EXPECT_EQ(ui.boxWrites[0], std::make_pair(5, std::string("shown")));
  char buffer[16];
  GetDlgItemTextA(dialog, 6, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "typed");
}

TEST_F(DialogLayer, SendMessageRunsTheHandlerAtOnce) {
  EXPECT_EQ(SendMessageA(dialog, WM_COMMAND, 1, 0), 42);
  EXPECT_EQ(messagesSeen, std::vector<UINT>{WM_COMMAND});
  HWND gone = createDialogWindow({nullptr, "gone", nullptr, recordingHandler, 0});
  destroyDialogWindow(gone);
  // A destroyed dialog's handle answers 0 instead of 42, and the count below stays at 1 because
  // the handler never ran.
  EXPECT_EQ(SendMessageA(gone, WM_COMMAND, 1, 0), 0);
  EXPECT_EQ(SetDlgItemTextA(gone, 5, "x"), FALSE);
  EXPECT_EQ(messagesSeen.size(), 1u);
}

TEST_F(DialogLayer, EndDialogKeepsTheResultAndTellsTheFrontEnd) {
  EXPECT_FALSE(dialogHasEnded(dialog));
  SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(dialogHasEnded(dialog));
  EXPECT_EQ(dialogResult(dialog), 7);
  EXPECT_EQ(ui.endings, std::vector<INT_PTR>{7});
}

TEST_F(DialogLayer, IconsByModuleAndNameWithoutRegardToCase) {
  // The address of a static serves as a module handle that is not null and is distinct from other
  // objects.
  static int moduleTag;
  HINSTANCE module = reinterpret_cast<HINSTANCE>(&moduleTag);
  HICON icon = LoadIconA(module, "main");
  EXPECT_EQ(LoadIconA(module, "MAIN"), icon);
  EXPECT_NE(LoadIconA(nullptr, "main"), icon);
  EXPECT_EQ(iconModule(icon), module);
  EXPECT_STREQ(iconName(icon), "MAIN");
  // Through the 32-bit slot and back; the old icon is returned.
  LONG slot = static_cast<LONG>(reinterpret_cast<LONG_PTR>(icon));
  // The first call returns 0 because no icon was set before; the second returns the icon the first
  // one stored. Setting the same icon again still notifies, hence two entries in ui.icons.
  EXPECT_EQ(SetClassLongA(dialog, GCL_HICON, slot), 0u);
  EXPECT_EQ(SetClassLongA(dialog, GCL_HICON, slot), static_cast<DWORD>(slot));
  EXPECT_EQ(ui.icons, (std::vector<HICON>{icon, icon}));
  EXPECT_EQ(SetClassLongA(dialog, 0, slot), 0u) << "only the icon slot";
}

TEST_F(DialogLayer, ModalRunNeedsItsTemplate) {
  // Without a known template the run returns -1 and the handler gets no message, not even
  // WM_INITDIALOG.
  EXPECT_EQ(DialogBoxParamA(nullptr, "vantrel", nullptr, recordingHandler, 0), -1);
  EXPECT_TRUE(messagesSeen.empty());
  ui.addTemplate("VANTREL");
  // The queued step ends the dialog from inside the loop; its result 7 becomes the return value of
  // DialogBoxParamA.
  ui.userStep([](HWND d) { SendMessageA(d, WM_COMMAND, IDCANCEL, 0); });
  EXPECT_EQ(DialogBoxParamA(nullptr, "vantrel", nullptr, recordingHandler, 0), 7);
  EXPECT_EQ(messagesSeen, (std::vector<UINT>{WM_INITDIALOG, WM_COMMAND}));
}

// A plain TEST without the fixture, so no ScriptedInteraction is installed and the default one
// answers.
TEST(HeadlessInteraction, MakesNoDialogAndAnswersSafely) {
  EXPECT_EQ(DialogBoxParamA(nullptr, "vantrel", nullptr, recordingHandler, 0), -1);
  testing::internal::CaptureStderr();
  // A box that offers Cancel is answered with it; one with only OK gets IDOK. Both texts go to
  // stderr as "caption: text".
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MessageBoxA(nullptr, "error", "vantrel", MB_ICONERROR), IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "caption: text\nvantrel: error\n");
  char path[260] = "kept";
  OPENFILENAMEA settings{};
  settings.lpstrFile = path;
  settings.nMaxFile = sizeof path;
  // The refused choice must leave the caller's buffer as it was.
  EXPECT_EQ(GetOpenFileNameA(&settings), FALSE);
  EXPECT_STREQ(path, "kept");
}

}  // namespace
