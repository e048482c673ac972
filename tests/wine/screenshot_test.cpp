// A picture of the dialog with a file open, for the README: the screen under
// the dialog's window, read back from the display, written as a BMP.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "e2e_settings.h"
#include "remote_window.h"
#include "resources/resource.h"
#include "vantrel_run.h"

namespace {

// 24-bit rows, bottom row first, each padded to 4 bytes: the BMP layout.
std::vector<BYTE> capture(RECT frame, int* width, int* height) {
  *width = frame.right - frame.left;
  *height = frame.bottom - frame.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, *width, *height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, *width, *height, screen, frame.left, frame.top, SRCCOPY);
  SelectObject(memory, old);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = *width;
  info.bmiHeader.biHeight = *height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<BYTE> pixels(((*width * 3 + 3) & ~3) * *height);
  GetDIBits(memory, bitmap, 0, *height, pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

bool writeBmp(const std::string& path, const std::vector<BYTE>& pixels, int width, int height) {
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  file.bfType = 0x4D42;  // "BM"
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  bool written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                 std::fwrite(&header, sizeof header, 1, out) == 1 &&
                 std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
  return std::fclose(out) == 0 && written;
}

// Shows the dialog of `run` with `path` open and writes its picture to `bmp`.
void shoot(VantrelRun& run, const std::string& path, const std::string& bmp) {
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  // Paints now, in the program's thread, before the screen is read.
  UpdateWindow(run.dialog());
  int width = 0, height = 0;
  RECT frame;
  GetWindowRect(run.dialog(), &frame);
  std::vector<BYTE> pixels = capture(frame, &width, &height);
  std::set<DWORD> colours;
  for (size_t i = 0; i + 2 < pixels.size(); i += 3)
    colours.insert(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16);
  EXPECT_GT(colours.size(), 4u) << "the screen under the dialog reads as blank";
  EXPECT_TRUE(writeBmp(bmp, pixels, width, height)) << bmp;
}

TEST(Screenshot, DialogWithAJapaneseFileOpen) {
  if (e2eSettings.screenshot.empty()) GTEST_SKIP() << "no --screenshot given";
  // A fixed path, so that the same dialog gives the same picture.
  CreateDirectoryA("C:\\samples", nullptr);
  std::string path = "C:\\samples\\" + cp932("設定.ini");
  ASSERT_TRUE(
      CopyFileA((e2eSettings.fixtures + "\\japanese_cp932_crlf.ini").c_str(), path.c_str(), FALSE));
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(shoot(run, path, e2eSettings.screenshot));
  EXPECT_EQ(run.text(IDC_SECTION), cp932("表示"));
}

// vantrel-utf8.exe with a UTF-8 file, a line of which code page 932 cannot hold.
TEST(Screenshot, Utf8DialogWithAUtf8FileOpen) {
  if (e2eSettings.screenshotUtf8.empty()) GTEST_SKIP() << "no --screenshot-utf8 given";
  CreateDirectoryA("C:\\samples", nullptr);
  std::string path = "C:\\samples\\設定-UTF-8.ini";
  std::string from = e2eSettings.fixtures + "\\japanese_utf8_crlf.ini";
  ASSERT_TRUE(CopyFileW(toWide(from).c_str(), toWide(path).c_str(), FALSE));
  VantrelRun run(e2eSettings.vantrelUtf8, Texts::utf8);
  ASSERT_NO_FATAL_FAILURE(shoot(run, path, e2eSettings.screenshotUtf8));
  EXPECT_EQ(run.text(IDC_SECTION), "表示");
  EXPECT_EQ(run.row(3).value, "こんにちは / Grüß Gott / Ça va");
}

// The question Close asks before a typed value is lost, over the dialog:
// beside the first picture, with "_close" before its extension.
TEST(Screenshot, CloseQuestionOverTheDialog) {
  if (e2eSettings.screenshot.empty()) GTEST_SKIP() << "no --screenshot given";
  CreateDirectoryA("C:\\samples", nullptr);
  std::string path = "C:\\samples\\" + cp932("設定.ini");
  ASSERT_TRUE(
      CopyFileA((e2eSettings.fixtures + "\\japanese_cp932_crlf.ini").c_str(), path.c_str(), FALSE));
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  run.type(IDC_VALUE0 + 1, cp932("青"));
  clickLater(run.control(IDCANCEL));
  HWND box = run.waitForBox();
  ASSERT_NE(box, nullptr) << "no question";
  ASSERT_TRUE(waitFor([&] { return IsWindowVisible(box); }));
  UpdateWindow(run.dialog());
  UpdateWindow(box);
  int width = 0, height = 0;
  // The dialog and the question, wherever the system put the question.
  RECT dialogFrame, boxFrame, frame;
  GetWindowRect(run.dialog(), &dialogFrame);
  GetWindowRect(box, &boxFrame);
  UnionRect(&frame, &dialogFrame, &boxFrame);
  std::vector<BYTE> pixels = capture(frame, &width, &height);
  std::string shot = e2eSettings.screenshot;
  shot.insert(shot.rfind('.'), "_close");
  EXPECT_TRUE(writeBmp(shot, pixels, width, height)) << shot;
  clickLater(GetDlgItem(box, IDOK));
  EXPECT_EQ(run.exitCode(), 0u);
}

}  // namespace
