// The dialog as a window: title, icon, keyboard, the ways it ends, and the
// error box when it cannot be created.
#include <windows.h>

#include <gtest/gtest.h>

#include <iterator>
#include <string>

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
