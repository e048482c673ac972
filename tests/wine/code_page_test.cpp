// Each Windows program runs in the code page its manifest names, whatever the
// session's locale (the tests run under ja_JP.UTF-8 and en_US.UTF-8), and
// shows its labels in it; where the system gives it another one, it says so
// in a box in Japanese and English and ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e_settings.h"
#include "inspector.h"
#include "remote_window.h"
#include "template_controls.h"
#include "vantrel_run.h"

namespace {

struct ProgramCase {
  const char* name;
  const std::string* exe;
  UINT codePage;
};

// `utf8` as the program must hold it.
std::string inCodePage(const char* utf8, UINT codePage) {
  return codePage == CP_UTF8 ? std::string(utf8) : cp932(utf8);
}

TEST(CodePage, EachProgramRunsInItsOwnAndHoldsItsLabelsInIt) {
  const ProgramCase cases[] = {
      {"vantrel.exe", &e2eSettings.vantrel, 932},
      {"vantrel-utf8.exe", &e2eSettings.vantrelUtf8, CP_UTF8},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    VantrelRun run(*c.exe);
    ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
    Inspector inspector(e2eSettings.inspector.c_str(), run.threadId());
    ASSERT_TRUE(inspector.ready()) << "cannot hook the program's thread";
    for (const TemplateControl& control : templateControls) {
      if (control.kind != button) continue;
      SCOPED_TRACE(control.id);
      InspectRequest request = {};
      request.kind = inspectAnsiText;
      request.controlId = control.id;
      ASSERT_TRUE(inspector.ask(run.dialog(), &request));
      EXPECT_EQ(request.codePage, c.codePage);
      // The program's own bytes, and what any reader of the label sees.
      EXPECT_EQ(hex(request.text), hex(inCodePage(control.text, c.codePage)));
      EXPECT_EQ(windowTextUtf8(run.control(control.id)), control.text);
    }
  }
}

struct RefusalCase {
  const char* name;
  const std::string* exe;
  const char* text;  // UTF-8
};

// A system that ignores the manifest runs the program in its own code page,
// here 1252: the box, readable without Japanese, instead of a dialog of '?'.
TEST(CodePage, AProgramOutsideItsCodePageSaysSoInBothLanguagesAndEnds) {
  const RefusalCase cases[] = {
      {"vantrel.exe", &e2eSettings.in1252,
       "vantrel.exe は文字をコード ページ 932 (Shift_JIS) で扱いますが、このシステムはプログラムを"
       "コード ページ 1252 で動かしているため、日本語が正しく表示されません。\n"
       "UTF-8 のファイルは、同じフォルダーの vantrel-utf8.exe で開けます (Windows 10 バージョン "
       "1903 以降)。\n"
       "Shift_JIS のファイルには、Windows 11 を使うか、コントロール パネルの [地域] → [管理] → "
       "[Unicode 対応ではないプログラムの言語] を [日本語 (日本)] にして、Windows を再起動して"
       "ください。\n"
       "\n"
       "vantrel.exe handles text in code page 932 (Shift_JIS), but this system runs programs in "
       "code page 1252, so its Japanese would not show right.\n"
       "UTF-8 files open with vantrel-utf8.exe in the same folder (Windows 10 version 1903 or "
       "later).\n"
       "For Shift_JIS files, use Windows 11, or set Control Panel > Region > Administrative > "
       "Language for non-Unicode programs to Japanese (Japan) and restart Windows."},
      {"vantrel-utf8.exe", &e2eSettings.utf8In1252,
       "vantrel-utf8.exe は文字を UTF-8 で扱いますが、このシステムはプログラムをコード ページ 1252 "
       "で動かしているため、動けません。UTF-8 で動くのは Windows 10 バージョン 1903 以降と "
       "Windows 11 です。\n"
       "Shift_JIS のファイルは、同じフォルダーの vantrel.exe で開いてください。\n"
       "\n"
       "vantrel-utf8.exe handles text in UTF-8, but this system runs programs in code page 1252, "
       "so it cannot run here: it needs Windows 10 version 1903 or later, or Windows 11.\n"
       "For Shift_JIS files, use vantrel.exe in the same folder."},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    VantrelRun run(*c.exe, Texts::utf8);
    HWND box = waitForDialog(run.processId(), nullptr, nullptr);
    ASSERT_NE(box, nullptr) << "no box at start";
    EXPECT_EQ(findDialog(run.processId(), nullptr, mainTitle), nullptr) << "the dialog showed";
    EXPECT_EQ(windowTextUtf8(box), "vantrel: コード ページ / code page");
    EXPECT_EQ(windowTextUtf8(GetDlgItem(box, 0xFFFF)), c.text);
    Inspector inspector(e2eSettings.inspector.c_str(), run.threadId());
    ASSERT_TRUE(inspector.ready()) << "cannot hook the program's thread";
    InspectRequest request = {};
    request.kind = inspectBoxIcon;
    request.controlId = 0x0440;  // the message box's icon
    ASSERT_TRUE(inspector.ask(box, &request));
    EXPECT_TRUE(request.isErrorIcon) << "not MB_ICONERROR's icon";
    ASSERT_NE(GetDlgItem(box, IDOK), nullptr);
    clickLater(GetDlgItem(box, IDOK));
    EXPECT_EQ(run.exitCode(), 1u);
    EXPECT_EQ(findDialog(run.processId(), nullptr, nullptr), nullptr);
  }
}

}  // namespace
