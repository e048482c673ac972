// What the fonts of the prefix draw, read from the screen: underscores in
// text boxes, and the caption buttons, which are glyphs of a symbol font.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_settings.h"
#include "remote_window.h"
#include "resources/resource.h"
#include "screen_pixels.h"
#include "vantrel_run.h"

namespace {

// The open-file dialog's file-name box.
constexpr int chooserNameBox = 0x47c;

int lowestInkRow(const ScreenPixels& pixels) {
  int lowest = -1;
  for (int y = 0; y < pixels.height; ++y)
    for (int x = 0; x < pixels.width; ++x)
      if (pixels.ink(x, y)) lowest = y;
  return lowest;
}

// Sets the text of an edit box that has no focus (so shows no caret) and
// reads back its client area once it shows it, differently from `before`.
// A box just made may first be painted empty, so the text must show ink.
ScreenPixels showText(HWND box, const std::string& text, const ScreenPixels& before) {
  setWindowText(box, text);
  ScreenPixels pixels;
  waitFor([&] {
    UpdateWindow(box);
    pixels = captureClient(box);
    return !(pixels == before) && lowestInkRow(pixels) >= 0;
  });
  return pixels;
}

// "ab" marks the baseline, as neither letter reaches below it; "a_b" must
// then have ink below it, right of the a's first column and left of the b's last.
void expectUnderscoreBelowBaseline(HWND box) {
  ScreenPixels plain = showText(box, "ab", captureClient(box));
  int baseline = lowestInkRow(plain);
  ASSERT_GE(baseline, 0) << "\"ab\" shows no ink";
  ScreenPixels underscored = showText(box, "a_b", plain);
  int first = underscored.width, last = -1;
  for (int y = 0; y < underscored.height; ++y) {
    for (int x = 0; x < underscored.width; ++x) {
      if (!underscored.ink(x, y)) continue;
      first = std::min(first, x);
      last = std::max(last, x);
    }
  }
  bool below = false;
  for (int y = baseline + 1; y < underscored.height; ++y)
    for (int x = first + 1; x < last; ++x) below = below || underscored.ink(x, y);
  EXPECT_TRUE(below) << "no ink below row " << baseline << " of " << underscored.height
                     << " between columns " << first << " and " << last;
}

TEST(Glyphs, UnderscoreShowsInATextBox) {
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  // The section box: the template's font, and never the first focus.
  expectUnderscoreBelowBaseline(run.control(IDC_SECTION));
}

TEST(Glyphs, UnderscoreShowsInTheFileDialog) {
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  clickLater(run.control(IDC_FILE));
  HWND chooser = waitForDialog(run.processId(), run.dialog(), nullptr);
  ASSERT_NE(chooser, nullptr) << "no open-file dialog";
  // ComboBoxEx32, its ComboBox, and the Edit inside that.
  HWND combo = FindWindowExA(GetDlgItem(chooser, chooserNameBox), nullptr, "ComboBox", nullptr);
  HWND box = FindWindowExA(combo, nullptr, "Edit", nullptr);
  ASSERT_NE(box, nullptr) << "the open-file dialog has no file-name box";
  // The box starts with the focus; Tab takes it, and the caret, away.
  ASSERT_TRUE(waitFor([&] { return focusOf(run.threadId()) == box; }));
  pressKey(box, VK_TAB);
  ASSERT_TRUE(waitFor([&] { return focusOf(run.threadId()) != box; }));
  expectUnderscoreBelowBaseline(box);
}

// The caption buttons are the characters 0, 1 and r of a symbol font; in any
// other font they show as those letters. As symbols, minimize is a flat bar
// and close a cross that reaches the four corners of its box; maximize is
// greyed out (no ink) in this dialog.
bool isBar(const InkMark& mark) {
  return mark.height() <= 3 && mark.width() >= 2 * mark.height();
}

bool isCross(const ScreenPixels& pixels, const InkMark& mark) {
  auto inkNear = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (x + dx >= mark.left && x + dx <= mark.right && y + dy >= mark.top &&
            y + dy <= mark.bottom && pixels.ink(x + dx, y + dy))
          return true;
    return false;
  };
  return mark.width() >= 5 && mark.height() >= 5 && inkNear(mark.left, mark.top) &&
         inkNear(mark.right, mark.top) && inkNear(mark.left, mark.bottom) &&
         inkNear(mark.right, mark.bottom) &&
         inkNear((mark.left + mark.right) / 2, (mark.top + mark.bottom) / 2);
}

TEST(Glyphs, CaptionButtonsAreSymbolsNotLetters) {
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  RedrawWindow(run.dialog(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  RECT frame, client;
  GetWindowRect(run.dialog(), &frame);
  GetClientRect(run.dialog(), &client);
  MapWindowPoints(run.dialog(), nullptr, reinterpret_cast<POINT*>(&client), 2);
  // The right half of the title bar: the buttons, and nothing of the title.
  RECT caption = {(frame.left + frame.right) / 2, frame.top, frame.right, client.top};
  ScreenPixels pixels;
  std::vector<InkMark> marks;
  waitFor([&] {
    pixels = capture(caption);
    marks = inkMarks(pixels);
    return marks.size() >= 2;
  });
  ASSERT_EQ(marks.size(), 2u) << "minimize and close, each one mark";
  EXPECT_TRUE(isBar(marks[0])) << "minimize: " << marks[0].width() << "x" << marks[0].height();
  EXPECT_TRUE(isCross(pixels, marks[1]))
      << "close: " << marks[1].width() << "x" << marks[1].height();
}

}  // namespace
