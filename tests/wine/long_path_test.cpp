// The long-path mend on the real platform: a chosen path that does not fit
// the 260-byte field must leave the previous path in place.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e_settings.h"
#include "remote_window.h"
#include "resources/resource.h"
#include "vantrel_run.h"

namespace {

std::wstring wideFromAnsi(const std::string& ansi) {
  wchar_t wide[1024];
  int length = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide, 1024);
  return std::wstring(wide, length > 0 ? length - 1 : 0);
}

// Makes folders below `base` and a copy of `fixture` so that the file's full
// path is exactly `bytes` long in the ANSI code page; names are made of `unit`
// (one or two bytes). The wide calls know no MAX_PATH limit.
std::string pathOfLength(const std::string& base, size_t bytes, const std::string& unit,
                         const char* fixture) {
  std::string path = base;
  for (;;) {
    size_t left = bytes - path.size() - 1;  // after the next '\'
    if (left <= 120) break;
    std::string folder;
    while (folder.size() + unit.size() <= 100) folder += unit;
    path += "\\" + folder;
    EXPECT_TRUE(CreateDirectoryW(wideFromAnsi(path).c_str(), nullptr)) << path;
  }
  size_t nameBytes = bytes - path.size() - 1 - 4;
  std::string name = nameBytes % unit.size() != 0 ? "x" : "";
  while (name.size() < nameBytes) name += unit;
  path += "\\" + name + ".ini";
  EXPECT_EQ(path.size(), bytes);
  std::string from = e2eSettings.fixtures + "\\" + fixture;
  EXPECT_TRUE(CopyFileW(wideFromAnsi(from).c_str(), wideFromAnsi(path).c_str(), TRUE)) << path;
  return path;
}

struct LongPathCase {
  size_t bytes;
  const char* unit;  // UTF-8; converted to code page 932
  bool fits;
};

// Chooses a file, then a file at a path of `c.bytes` bytes.
void expectLongChoice(const LongPathCase& c) {
  SCOPED_TRACE(std::to_string(c.bytes) + " bytes of " + c.unit);
  std::string previous = fixtureCopy("three_lines_then_b.ini");
  std::string chosen = pathOfLength(freshFolder(), c.bytes, cp932(c.unit), "three_keys.ini");
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(previous));
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(chosen));
  if (c.fits) {
    EXPECT_EQ(run.text(IDC_PATH), chosen);
    EXPECT_EQ(run.text(IDC_SECTION), "s");
  } else {
    EXPECT_EQ(run.text(IDC_PATH), previous);
    EXPECT_EQ(run.text(IDC_SECTION), "a");
    EXPECT_EQ(run.row(1).key, "k1");
  }
}

// The platform's chooser fails these with FNERR_BUFFERTOOSMALL.
TEST(LongPath, APathBeyondTheFieldKeepsThePreviousOne) {
  const LongPathCase cases[] = {
      {259, "p", true},   // the longest path the field holds
      {260, "p", false},  // one byte too long
      {263, "p", false},  //
      {266, "p", false},  //
  };
  for (const LongPathCase& c : cases) expectLongChoice(c);
}

// The platform's chooser reports these as chosen, cut to the field's 260
// bytes with no zero after them: a cut path must not replace the old one.
TEST(LongPath, ADoubleBytePathBeyondTheFieldKeepsThePreviousOne) {
  const LongPathCase cases[] = {
      {259, "長", true},   // the field holds it
      {260, "長", false},  // 260 bytes, though far fewer than 260 characters
      {266, "長", false},  //
  };
  for (const LongPathCase& c : cases) expectLongChoice(c);
}

// Typed into the path box, a path past the field once saved into the file
// that its first 259 bytes name. Nothing may be written anywhere.
TEST(LongPath, ATypedPathBeyondTheFieldWritesNothing) {
  std::string named = pathOfLength(freshFolder(), 259, "p", "three_keys.ini");
  std::string namedBefore = fileBytes(named);
  std::string chosen = fixtureCopy("three_lines_then_b.ini");
  std::string chosenBefore = fileBytes(chosen);
  std::string folder = named.substr(0, named.rfind('\\'));
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(chosen));
  run.type(IDC_PATH, named + "xy");  // 261 bytes
  ASSERT_EQ(run.text(IDC_PATH).size(), 261u);
  run.type(IDC_SECTION, "s");
  run.type(IDC_KEY0, "x");
  run.type(IDC_VALUE0, "never written");
  clickLater(run.control(IDC_SAVE0));
  HWND box = run.waitForBox();
  ASSERT_NE(box, nullptr) << "no box after Save";
  std::string caption, shown;
  ASSERT_NO_FATAL_FAILURE(run.answerBox(box, Answer::ok, &caption, &shown));
  EXPECT_EQ(hex(caption), hex(cp932("エラー")));
  EXPECT_EQ(hex(shown), hex(cp932("パスが 259 バイトを超えているため、保存しませんでした。")));
  EXPECT_EQ(findDialog(run.processId(), run.dialog(), nullptr), nullptr) << "a question followed";
  EXPECT_EQ(fileBytes(named), namedBefore);
  EXPECT_EQ(fileBytes(chosen), chosenBefore);
  // The named file is still the only one in its folder.
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(wideFromAnsi(folder + "\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  int files = 0;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) ++files;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  EXPECT_EQ(files, 1);
}

}  // namespace
