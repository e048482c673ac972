/*
 * Copies a rectangle of the screen into a row-by-row array of COLORREFs and finds the separate
 * dark marks in it. captureClient works out where a window's client area lies on the screen and
 * hands that to capture; inkMarks then scans the result, asking ink about its pixels. The source
 * is the screen and not the window, so anything lying over the window is read as well.
 */
#include "screen_pixels.h"

#include <algorithm>

// The weights add up to 10, so a grey is ink below level 80: 79 gives 790 and passes, 80 gives 800
// and does not. Pure red (765) passes too.
bool ScreenPixels::ink(int x, int y) const {
  COLORREF c = at(x, y);
  return GetRValue(c) * 3 + GetGValue(c) * 6 + GetBValue(c) < 80 * 10;
}

ScreenPixels capture(const RECT& area) {
  ScreenPixels pixels;
  pixels.width = area.right - area.left;
  pixels.height = area.bottom - area.top;
  if (pixels.width <= 0 || pixels.height <= 0) return {};
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, pixels.width, pixels.height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, pixels.width, pixels.height, screen, area.left, area.top, SRCCOPY);
  // GetDIBits needs the bitmap to be selected into no device context, so it is taken out first.
  SelectObject(memory, old);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = pixels.width;
  info.bmiHeader.biHeight = -pixels.height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> bgr(pixels.width * pixels.height);
  GetDIBits(memory, bitmap, 0, pixels.height, bgr.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  pixels.colours.reserve(bgr.size());
  // A 32-bit DIB pixel has red in bits 16 to 23, a COLORREF has it in the lowest byte, so the
  // channels are swapped here.
  for (DWORD p : bgr) pixels.colours.push_back(RGB(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF));
  return pixels;
}

ScreenPixels captureClient(HWND window) {
  RECT area;
  GetClientRect(window, &area);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&area), 2);
  return capture(area);
}

std::vector<InkMark> inkMarks(const ScreenPixels& pixels) {
  std::vector<InkMark> marks;
  std::vector<bool> seen(pixels.colours.size(), false);
  std::vector<POINT> todo;
  for (int y = 0; y < pixels.height; ++y) {
    for (int x = 0; x < pixels.width; ++x) {
      if (seen[y * pixels.width + x] || !pixels.ink(x, y)) continue;
      InkMark mark = {x, y, x, y};
      seen[y * pixels.width + x] = true;
      todo.push_back({x, y});
      while (!todo.empty()) {
        POINT p = todo.back();
        todo.pop_back();
        mark.left = std::min<int>(mark.left, p.x);
        mark.right = std::max<int>(mark.right, p.x);
        mark.top = std::min<int>(mark.top, p.y);
        mark.bottom = std::max<int>(mark.bottom, p.y);
        for (int ny = p.y - 1; ny <= p.y + 1; ++ny) {
          for (int nx = p.x - 1; nx <= p.x + 1; ++nx) {
            if (nx < 0 || ny < 0 || nx >= pixels.width || ny >= pixels.height) continue;
            if (seen[ny * pixels.width + nx] || !pixels.ink(nx, ny)) continue;
            // Marked when pushed, not when popped, so no pixel enters the list twice.
            seen[ny * pixels.width + nx] = true;
            todo.push_back({nx, ny});
          }
        }
      }
      // A group that reaches the border may be cut off, or be a frame, so its box would not
      // measure a whole mark.
      if (mark.left > 0 && mark.top > 0 && mark.right < pixels.width - 1 &&
          mark.bottom < pixels.height - 1)
        marks.push_back(mark);
    }
  }
  std::sort(marks.begin(), marks.end(),
            [](const InkMark& a, const InkMark& b) { return a.left < b.left; });
  return marks;
}
