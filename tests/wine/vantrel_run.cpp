/*
 * Starts a program as a child process and drives its dialog from outside, through its windows. The
 * constructor launches the process, and waitForDialog must succeed before the other steps, since
 * it sets the dialog handle they work from. Texts pass through read and write, which pick the
 * UTF-8 or the plain helpers by the run's setting. Steps that open or close a window click with
 * clickLater, wait for the window to appear or vanish, and then settle before the caller goes on.
 */
#include "vantrel_run.h"

#include <gtest/gtest.h>

#include "remote_window.h"
#include "resources/resource.h"

namespace {

// The open-file dialog's file-name box.
constexpr int chooserNameBox = 0x47c;

}  // namespace

VantrelRun::VantrelRun(const std::string& exe, Texts texts) : texts_(texts) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  std::string commandLine = "\"" + exe + "\"";
  // A failed start is only recorded here, because a fatal assertion cannot be used in a
  // constructor; waitForDialog checks the process handle.
  EXPECT_TRUE(CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &startup, &process_))
      << exe << " error " << GetLastError();
}

VantrelRun::~VantrelRun() {
  if (process_.hProcess == nullptr) return;
  // The zero timeout only polls, so a program that has already ended is not terminated.
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.hProcess, 99);
    // TerminateProcess returns before the process is gone, so the wait comes before the handles
    // close.
    WaitForSingleObject(process_.hProcess, waitLimitMs);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

void VantrelRun::waitForDialog() {
  ASSERT_NE(process_.hProcess, nullptr);
  dialog_ = ::waitForDialog(processId(), nullptr, mainTitle);
  ASSERT_NE(dialog_, nullptr) << "no dialog titled " << mainTitle;
}

std::string VantrelRun::read(HWND window) const {
  return texts_ == Texts::utf8 ? windowTextUtf8(window) : windowText(window);
}

void VantrelRun::write(HWND window, const std::string& text) const {
  if (texts_ == Texts::utf8)
    setWindowTextUtf8(window, text);
  else
    setWindowText(window, text);
}

std::string VantrelRun::text(int id) const {
  return read(control(id));
}

void VantrelRun::type(int id, const std::string& text) const {
  write(control(id), text);
}

void VantrelRun::click(int id) const {
  ASSERT_NE(control(id), nullptr) << "no control " << id;
  ASSERT_TRUE(clickAndWait(control(id))) << "control " << id << " did not answer";
}

Row VantrelRun::row(int r) const {
  return {text(IDC_KEY0 + r), text(IDC_VALUE0 + r)};
}

void VantrelRun::settle() const {
  DWORD_PTR result;
  // WM_NULL asks for nothing, so a reply shows only that the dialog's thread takes messages again.
  ASSERT_TRUE(SendMessageTimeoutA(dialog_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, waitLimitMs, &result))
      << "the dialog does not answer";
}

void VantrelRun::waitForChooserToClose(HWND chooser) {
  ASSERT_TRUE(waitFor([&] { return !IsWindow(chooser); })) << "the open-file dialog stays";
  // The File command goes on after the chooser has gone; a sent message is
  // taken only once the dialog's own loop runs again.
  settle();
}

void VantrelRun::chooseFile(const std::string& name, bool isNew, std::string* offered) {
  clickLater(control(IDC_FILE));
  HWND chooser = ::waitForDialog(processId(), dialog_, nullptr);
  ASSERT_NE(chooser, nullptr) << "no open-file dialog";
  HWND nameBox = GetDlgItem(chooser, chooserNameBox);
  ASSERT_NE(nameBox, nullptr) << "the open-file dialog has no file-name box";
  // Read before the write below replaces the name the chooser offers.
  if (offered != nullptr) *offered = read(nameBox);
  write(nameBox, name);
  clickLater(GetDlgItem(chooser, IDOK));
  if (isNew) {
    // The prompt is looked up from the chooser, not from the main dialog, and Yes must be pressed
    // before the chooser can close.
    HWND prompt = ::waitForDialog(processId(), chooser, nullptr);
    ASSERT_NE(prompt, nullptr) << "no create prompt for " << name;
    ASSERT_NE(GetDlgItem(prompt, IDYES), nullptr) << "the create prompt has no Yes";
    clickLater(GetDlgItem(prompt, IDYES));
  }
  waitForChooserToClose(chooser);
}

void VantrelRun::cancelFileChoice() {
  clickLater(control(IDC_FILE));
  HWND chooser = ::waitForDialog(processId(), dialog_, nullptr);
  ASSERT_NE(chooser, nullptr) << "no open-file dialog";
  clickLater(GetDlgItem(chooser, IDCANCEL));
  waitForChooserToClose(chooser);
}

// Answers the first question only; later boxes stay open for the caller.
void VantrelRun::save(int r, Answer answer, std::string* caption, std::string* shown) {
  clickLater(control(IDC_SAVE0 + r));
  HWND question = waitForBox();
  ASSERT_NE(question, nullptr) << "no question after Save of row " << r;
  answerBox(question, answer, caption, shown);
}

HWND VantrelRun::waitForBox() const {
  return ::waitForDialog(processId(), dialog_, nullptr);
}

// Both strings must be non-null, and they are read before the click because the box's windows are
// then destroyed.
void VantrelRun::answerBox(HWND box, Answer answer, std::string* caption,
                           std::string* shown) const {
  *caption = read(box);
  // The message box's text is its static control 0xFFFF.
  *shown = read(GetDlgItem(box, 0xFFFF));
  int button = answer == Answer::ok ? IDOK : IDCANCEL;
  ASSERT_NE(GetDlgItem(box, button), nullptr) << "the box lacks button " << button;
  clickLater(GetDlgItem(box, button));
  ASSERT_TRUE(waitFor([&] { return !IsWindow(box); })) << "the box stays";
  settle();
}

DWORD VantrelRun::exitCode() {
  // After a timeout the test goes on, and a program still running gives STILL_ACTIVE (259); 0xDEAD
  // remains if the query itself fails.
  DWORD code = 0xDEAD;
  EXPECT_EQ(WaitForSingleObject(process_.hProcess, waitLimitMs), WAIT_OBJECT_0)
      << "the program did not end";
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}
