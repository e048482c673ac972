// What the user sees of a window: its pixels read back from the screen, and
// the dark marks on them (text and symbols), found by tests that look at
// glyphs rather than at window texts.
#pragma once

#include <windows.h>

#include <vector>

struct ScreenPixels {
  int width = 0, height = 0;
  std::vector<COLORREF> colours;  // top row first

  COLORREF at(int x, int y) const { return colours[y * width + x]; }
  // Near black: text and symbols drawn in the button or window text colour.
  bool ink(int x, int y) const;
  bool operator==(const ScreenPixels& other) const { return colours == other.colours; }
};

// `area` in screen coordinates.
ScreenPixels capture(const RECT& area);
// The client area of `window`.
ScreenPixels captureClient(HWND window);

// One connected group of ink pixels (neighbours in eight directions).
struct InkMark {
  int left, top, right, bottom;  // inclusive
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
};

// The marks that lie wholly inside `pixels` (none touches its edge), left to right.
std::vector<InkMark> inkMarks(const ScreenPixels& pixels);
