// The dialog as a window: title, icon, keyboard, the ways it ends, and the
// error box when it cannot be created.
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_settings.h"
#include "inspector.h"
#include "remote_window.h"
#include "resources/resource.h"
#include "template_controls.h"
#include "vantrel_run.h"

namespace {

// Presses `key` on the focused control and waits until the focus has moved.
HWND pressAndFollowFocus(const VantrelRun& run, UINT key) {
  HWND before = focusOf(run.threadId());
  pressKey(before, key);
  HWND after = before;
  waitFor([&] { return (after = focusOf(run.threadId())) != before; });
  return after;
}

TEST(Window, TitleAndClassIcon) {
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  EXPECT_EQ(windowText(run.dialog()), mainTitle);
  Inspector inspector(e2eSettings.inspector.c_str(), run.threadId());
  ASSERT_TRUE(inspector.ready()) << "cannot hook the program's thread";
  InspectRequest request = {};
  request.kind = inspectClassIcon;
  ASSERT_TRUE(inspector.ask(run.dialog(), &request));
  EXPECT_TRUE(request.hasIcon);
  EXPECT_TRUE(request.isProgramMainIcon) << "the class icon is not the program's \"main\"";
  EXPECT_EQ(request.iconWidth, 32);
  EXPECT_EQ(request.iconHeight, 32);
}

TEST(Window, TabWalksTheTemplateOrderFromClose) {
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  HWND focus = nullptr;
  ASSERT_TRUE(waitFor([&] { return (focus = focusOf(run.threadId())) != nullptr; }));
  EXPECT_EQ(GetDlgCtrlID(focus), IDCANCEL) << "the focus starts on Close";
  // Template order, then round to Close again.
  for (size_t i = 1; i <= std::size(templateControls); ++i) {
    focus = pressAndFollowFocus(run, VK_TAB);
    EXPECT_EQ(GetDlgCtrlID(focus), templateControls[i % std::size(templateControls)].id)
        << "Tab " << i;
  }
}

TEST(Window, EnterInATextBoxDoesNothing) {
  std::string path = fixtureCopy("three_lines_then_b.ini");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  // The focus is back on File once the chooser has gone; the path box is next.
  ASSERT_TRUE(waitFor([&] { return GetDlgCtrlID(focusOf(run.threadId())) == IDC_FILE; }));
  HWND box = pressAndFollowFocus(run, VK_TAB);
  ASSERT_EQ(GetDlgCtrlID(box), IDC_PATH);
  pressKey(box, VK_RETURN);
  // Keys are taken in order: once the Tab after it has moved the focus, the
  // Enter has been handled.
  EXPECT_EQ(GetDlgCtrlID(pressAndFollowFocus(run, VK_TAB)), IDC_SECTION_NEXT);
  EXPECT_TRUE(IsWindowVisible(run.dialog()));
  EXPECT_EQ(findDialog(run.processId(), run.dialog(), nullptr), nullptr) << "a window opened";
  EXPECT_EQ(run.text(IDC_PATH), path);
  EXPECT_EQ(run.text(IDC_SECTION), "a");
  EXPECT_EQ(run.row(1).key, "k1");
}

TEST(Window, EveryWayToCloseEndsWithExitCodeZero) {
  struct Way {
    const char* name;
    void (*close)(const VantrelRun& run);
  };
  const Way ways[] = {
      {"Close button", [](const VantrelRun& run) { clickLater(run.control(IDCANCEL)); }},
      {"Esc key", [](const VantrelRun& run) { pressKey(focusOf(run.threadId()), VK_ESCAPE); }},
      // The title bar's close button sends this.
      {"system close command",
       [](const VantrelRun& run) { PostMessageA(run.dialog(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const Way& way : ways) {
    VantrelRun run(e2eSettings.vantrel);
    ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
    ASSERT_TRUE(waitFor([&] { return focusOf(run.threadId()) != nullptr; }));
    way.close(run);
    EXPECT_EQ(run.exitCode(), 0u) << way.name;
    EXPECT_FALSE(IsWindow(run.dialog())) << way.name;
  }
}

// A typed text in no file: every way to close asks first, with the warning
// sign and the focus on Cancel, and Cancel keeps the dialog and its boxes.
TEST(Window, ATypedTextMakesEveryWayToCloseAsk) {
  struct Way {
    const char* name;
    void (*close)(const VantrelRun& run);
  };
  const Way ways[] = {
      {"Close button", [](const VantrelRun& run) { clickLater(run.control(IDCANCEL)); }},
      {"Esc key", [](const VantrelRun& run) { pressKey(run.control(IDC_VALUE0 + 1), VK_ESCAPE); }},
      {"system close command",
       [](const VantrelRun& run) { PostMessageA(run.dialog(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  std::string path = fixtureCopy("three_lines_then_b.ini");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  run.type(IDC_VALUE0 + 1, "480");
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    way.close(run);
    HWND box = run.waitForBox();
    ASSERT_NE(box, nullptr) << "no question";
    Inspector inspector(e2eSettings.inspector.c_str(), run.threadId());
    ASSERT_TRUE(inspector.ready()) << "cannot hook the program's thread";
    InspectRequest request = {};
    request.kind = inspectBoxIcon;
    request.controlId = 0x0440;
    ASSERT_TRUE(inspector.ask(box, &request));
    EXPECT_TRUE(request.isWarningIcon) << "not MB_ICONWARNING's icon";
    EXPECT_TRUE(waitFor([&] { return GetDlgCtrlID(focusOf(run.threadId())) == IDCANCEL; }))
        << "the focus is not on Cancel";
    std::string caption, shown;
    ASSERT_NO_FATAL_FAILURE(run.answerBox(box, Answer::cancel, &caption, &shown));
    EXPECT_EQ(caption, cp932("閉じます"));
    EXPECT_EQ(shown, cp932("保存していない変更があります。閉じますか？"));
    EXPECT_TRUE(IsWindowVisible(run.dialog()));
    EXPECT_EQ(run.text(IDC_VALUE0 + 1), "480");
  }
  clickLater(run.control(IDCANCEL));
  HWND box = run.waitForBox();
  ASSERT_NE(box, nullptr) << "no question";
  clickLater(GetDlgItem(box, IDOK));
  EXPECT_EQ(run.exitCode(), 0u);
}

// Ctrl+A selects a box's whole text, so that what is typed replaces it.
TEST(Window, CtrlASelectsTheWholeBox) {
  std::string path = fixtureCopy("three_lines_then_b.ini");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  // The keyboard's own keys, so that the program sees Ctrl held.
  SetForegroundWindow(run.dialog());
  ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == run.dialog(); }));
  auto keys = [](std::initializer_list<WORD> down) {
    std::vector<INPUT> inputs;
    for (WORD key : down) {
      INPUT input = {};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = key;
      inputs.push_back(input);
    }
    for (auto key = down.end(); key != down.begin();) {
      INPUT input = {};
      input.type = INPUT_KEYBOARD;
      input.ki.wVk = *--key;
      input.ki.dwFlags = KEYEVENTF_KEYUP;
      inputs.push_back(input);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  };
  for (int id : {IDC_VALUE0 + 1, IDC_KEY0 + 3, IDC_SECTION, IDC_PATH}) {
    SCOPED_TRACE(id);
    std::string before = run.text(id);
    ASSERT_FALSE(before.empty());
    // The focus into the box puts the caret at its end, with nothing selected.
    SendMessageA(run.dialog(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(run.control(id)), TRUE);
    ASSERT_TRUE(waitFor([&] { return focusOf(run.threadId()) == run.control(id); }));
    SendMessageA(run.control(id), EM_SETSEL, before.size(), before.size());
    keys({'4'});
    ASSERT_TRUE(waitFor([&] { return run.text(id) == before + "4"; })) << run.text(id);
    keys({VK_CONTROL, 'A'});
    keys({'6'});
    EXPECT_TRUE(waitFor([&] { return run.text(id) == "6"; })) << run.text(id);
  }
  // What the boxes hold now is typed: the close question comes, OK ends it.
  clickLater(run.control(IDCANCEL));
  HWND box = run.waitForBox();
  ASSERT_NE(box, nullptr) << "no question";
  clickLater(GetDlgItem(box, IDOK));
  EXPECT_EQ(run.exitCode(), 0u);
}

TEST(Window, MissingTemplateShowsTheErrorBoxThenExitsWithZero) {
  VantrelRun run(e2eSettings.noTemplate);
  HWND box = waitForDialog(run.processId(), nullptr, "vantrel");
  ASSERT_NE(box, nullptr) << "no box captioned \"vantrel\"";
  EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr) << "the box has no owner";
  EXPECT_EQ(windowText(GetDlgItem(box, 0xFFFF)), "error");
  // The message box's icon control shows the system's error icon.
  HWND icon = GetDlgItem(box, 0x0440);
  EXPECT_TRUE(icon != nullptr && IsWindowVisible(icon)) << "no icon";
  Inspector inspector(e2eSettings.inspector.c_str(), run.threadId());
  ASSERT_TRUE(inspector.ready()) << "cannot hook the program's thread";
  InspectRequest request = {};
  request.kind = inspectBoxIcon;
  request.controlId = 0x0440;
  ASSERT_TRUE(inspector.ask(box, &request));
  EXPECT_TRUE(request.isErrorIcon) << "not MB_ICONERROR's icon";
  HWND ok = GetDlgItem(box, IDOK);
  ASSERT_TRUE(ok != nullptr && IsWindowVisible(ok));
  HWND cancel = GetDlgItem(box, IDCANCEL);
  EXPECT_FALSE(cancel != nullptr && IsWindowVisible(cancel)) << "MB_OK has no Cancel";
  clickLater(ok);
  EXPECT_EQ(run.exitCode(), 0u);
}

}  // namespace
