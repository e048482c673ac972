// Save through the real dialog: the question, then the platform's own
// profile writer on OK and nothing on Cancel.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "e2e_settings.h"
#include "inspector.h"
#include "remote_window.h"
#include "resources/resource.h"
#include "vantrel_run.h"

namespace {

// "保存します" in code page 932.
const std::string saveCaption = "\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82\xB7";
// "エラー" in code page 932.
const std::string errorCaption = "\x83\x47\x83\x89\x81\x5B";

// The platform's text for `error`, without its line end.
std::string systemText(DWORD error) {
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
  EXPECT_GT(length, 0u) << "no text for error " << error;
  return std::string(text, length);
}

// The box shows a path of more than 80 bytes with its middle cut out.
std::string shownPath(const std::string& path) {
  return path.size() <= 80 ? path : path.substr(0, 38) + "..." + path.substr(path.size() - 39);
}

std::string profileValue(const std::string& path, const char* section, const char* key) {
  char value[260];
  GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, path.c_str());
  return value;
}

// Which of the system's icons the message box `box` of `run` shows.
InspectRequest boxIcon(const VantrelRun& run, HWND box) {
  InspectRequest request = {};
  Inspector inspector(e2eSettings.inspector.c_str(), run.threadId());
  EXPECT_TRUE(inspector.ready()) << "cannot hook the program's thread";
  request.kind = inspectBoxIcon;
  request.controlId = 0x0440;  // the message box's icon
  EXPECT_TRUE(inspector.ready() && inspector.ask(box, &request)) << "no answer about the icon";
  return request;
}

// A question before a save that can lose data: the warning sign, and the
// focus on Cancel, so that Enter answers it.
void expectLossQuestion(const VantrelRun& run, HWND box) {
  EXPECT_TRUE(boxIcon(run, box).isWarningIcon) << "not MB_ICONWARNING's icon";
  EXPECT_TRUE(waitFor([&] { return GetDlgCtrlID(focusOf(run.threadId())) == IDCANCEL; }))
      << "the focus is not on Cancel";
}

TEST(Save, OkWritesTheRowThroughTheProfileWriter) {
  struct Case {
    int row;
    std::string value;
  };
  const Case cases[] = {
      {3, "new value"},         // row 3 stands on k3=v3
      {1, cp932("新しい値")},   // double-byte text goes through as typed
      {0, "typed into row 0"},  // row 0 saves whatever key it holds
  };
  for (const Case& c : cases) {
    // With CR LF, as the system's writer writes: it changes no other line.
    std::string path =
        freshFile("three.ini", "[a]\r\nk1=v1\r\n; note\r\nk3=v3\r\n[b]\r\nb1=x\r\nb2=y\r\n");
    std::string before = fileBytes(path);
    VantrelRun run(e2eSettings.vantrel);
    ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
    ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
    if (c.row == 0) run.type(IDC_KEY0, "k0");
    std::string key = run.text(IDC_KEY0 + c.row);
    run.type(IDC_VALUE0 + c.row, c.value);
    std::string caption, shown;
    ASSERT_NO_FATAL_FAILURE(run.save(c.row, Answer::ok, &caption, &shown));
    EXPECT_EQ(hex(caption), hex(saveCaption)) << "row " << c.row;
    EXPECT_EQ(shown, c.value) << "row " << c.row;
    // A save that worked says nothing more.
    EXPECT_EQ(findDialog(run.processId(), run.dialog(), nullptr), nullptr) << "row " << c.row;
    EXPECT_NE(fileBytes(path), before) << "row " << c.row;
    EXPECT_EQ(profileValue(path, "a", key.c_str()), c.value) << "row " << c.row;
    // The rest of the file reads as before.
    EXPECT_EQ(profileValue(path, "a", "k1"), c.row == 1 ? c.value : "v1");
    EXPECT_EQ(profileValue(path, "b", "b2"), "y");
    // No refresh follows: the box keeps what was typed.
    EXPECT_EQ(run.text(IDC_VALUE0 + c.row), c.value);
  }
}

TEST(Save, CancelLeavesTheFileUnchanged) {
  std::string path = fixtureCopy("three_lines_then_b.ini");
  std::string before = fileBytes(path);
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  run.type(IDC_VALUE0 + 3, "never written");
  std::string caption, shown;
  ASSERT_NO_FATAL_FAILURE(run.save(3, Answer::cancel, &caption, &shown));
  EXPECT_EQ(hex(caption), hex(saveCaption));
  EXPECT_EQ(shown, "never written");
  EXPECT_EQ(fileBytes(path), before);
}

TEST(Save, ANewlyNamedFileIsCreatedBySave) {
  std::string path = freshFolder() + "\\created.ini";
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path, true));
  run.type(IDC_SECTION, "s");
  run.type(IDC_KEY0, "k");
  run.type(IDC_VALUE0, "v");
  std::string caption, shown;
  ASSERT_NO_FATAL_FAILURE(run.save(0, Answer::ok, &caption, &shown));
  EXPECT_EQ(profileValue(path, "s", "k"), "v");
  // The scanner reads the new file once File starts over from section 1.
  ASSERT_NO_FATAL_FAILURE(run.cancelFileChoice());
  EXPECT_EQ(run.text(IDC_SECTION), "s");
  EXPECT_EQ(run.row(1).key, "k");
  EXPECT_EQ(run.row(1).value, "v");
}

// The platform's writer fails; the box says so with the platform's reason.
TEST(Save, AWriteThatFailsShowsTheReasonAndLeavesTheFile) {
  enum class Failure { heldOpen, folder, missingFolder };
  struct Case {
    const char* name;
    Failure failure;
    DWORD error;         // whose text the box gives as the reason; 0: advice alone
    const char* advice;  // the line of what to do (UTF-8), or null
  };
  // A read-only file is not among them: Wine run by root writes it all the same.
  const Case cases[] = {
      // Another program has the file open and shares it with no one.
      {"held open", Failure::heldOpen, ERROR_SHARING_VIOLATION,
       "ファイルを使っているプログラムを閉じてから、もう一度保存してください。"},
      // The path box names a folder, or a file in a folder that is not there.
      // Named as a folder: the system's access denied would read as a permission.
      {"folder", Failure::folder, 0,
       "このパスはフォルダーです。ファイルのパスを入力してから、もう一度保存してください。"},
      {"missing folder", Failure::missingFolder, ERROR_PATH_NOT_FOUND, nullptr},
  };
  const std::string notSaved = cp932("値を保存できませんでした。\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = fixtureCopy("three_lines_then_b.ini");
    std::string before = fileBytes(path);
    std::string folder = freshFolder();
    std::string missing = folder + "\\missing";
    VantrelRun run(e2eSettings.vantrel);
    ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
    ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.failure == Failure::heldOpen) {
      held = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    std::string target = path;
    if (c.failure == Failure::folder) target = folder;
    if (c.failure == Failure::missingFolder) target = missing + "\\p.ini";
    if (target != path) run.type(IDC_PATH, target);
    run.type(IDC_KEY0, "k1");
    run.type(IDC_VALUE0, "never written");
    std::string caption, shown;
    ASSERT_NO_FATAL_FAILURE(run.save(0, Answer::ok, &caption, &shown));
    EXPECT_EQ(hex(caption), hex(saveCaption));

    HWND box = run.waitForBox();
    ASSERT_NE(box, nullptr) << "no box after the failed save";
    EXPECT_TRUE(boxIcon(run, box).isErrorIcon) << "not MB_ICONERROR's icon";
    HWND cancel = GetDlgItem(box, IDCANCEL);
    EXPECT_FALSE(cancel != nullptr && IsWindowVisible(cancel)) << "MB_OK has no Cancel";
    ASSERT_NO_FATAL_FAILURE(run.answerBox(box, Answer::ok, &caption, &shown));
    EXPECT_EQ(hex(caption), hex(errorCaption));
    std::string reason =
        c.error == 0 ? cp932(c.advice)
                     : systemText(c.error) + (c.advice != nullptr ? "\n" + cp932(c.advice) : "");
    EXPECT_EQ(shown, notSaved + cp932("ファイル: ") + shownPath(target) + "\n" + reason);

    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(GetFileAttributesA(missing.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(findDialog(run.processId(), run.dialog(), nullptr), nullptr) << "another box";
    // The box keeps what the user typed, to try again.
    EXPECT_EQ(run.text(IDC_VALUE0), "never written");
  }
}

// A key box that is empty or blank is named before the question, and
// nothing is written: Wine's writer would write such a key.
TEST(Save, AMissingKeyIsNamedBeforeTheQuestion) {
  struct Case {
    const char* key;
    const char* text;  // UTF-8
  };
  const Case cases[] = {
      {"", "キーが入力されていません。キーを入力してから、もう一度保存してください。"},
      {"  ", "キーが空白だけです。キーを入力してから、もう一度保存してください。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("key '") + c.key + "'");
    std::string path = fixtureCopy("three_lines_then_b.ini");
    std::string before = fileBytes(path);
    VantrelRun run(e2eSettings.vantrel);
    ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
    ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
    run.type(IDC_KEY0, c.key);
    run.type(IDC_VALUE0, "never written");
    clickLater(run.control(IDC_SAVE0));
    HWND box = run.waitForBox();
    ASSERT_NE(box, nullptr) << "no box for the key";
    EXPECT_TRUE(boxIcon(run, box).isWarningIcon) << "not MB_ICONWARNING's icon";
    std::string caption, shown;
    ASSERT_NO_FATAL_FAILURE(run.answerBox(box, Answer::ok, &caption, &shown));
    EXPECT_EQ(hex(caption), hex(errorCaption));
    EXPECT_EQ(shown, cp932(c.text));
    EXPECT_EQ(findDialog(run.processId(), run.dialog(), nullptr), nullptr) << "a question followed";
    EXPECT_EQ(fileBytes(path), before);
  }
}

// The writer changes the first of two equal keys: Save says so first, and
// Cancel writes nothing, as natively.
TEST(Save, AKeyHeldTwiceIsAskedAboutFirst) {
  const std::string earlierKey = cp932(
      "このセクションには、このキーが複数あります。\n保存すると、この行ではなく、セクションの 2 "
      "行目にある最初のキーの値が変わります。\n"
      "3 行目の「After=a.target」が「After=b.target」になります。\n"
      "このまま保存しますか？");
  for (Answer answer : {Answer::cancel, Answer::ok}) {
    std::string path =
        freshFile("unit.ini", "[Unit]\r\nDescription=x\r\nAfter=a.target\r\nAfter=b.target\r\n");
    std::string before = fileBytes(path);
    VantrelRun run(e2eSettings.vantrel);
    ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
    ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
    ASSERT_EQ(run.row(3).value, "b.target");
    std::string caption, shown;
    ASSERT_NO_FATAL_FAILURE(run.save(3, Answer::ok, &caption, &shown));
    HWND box = run.waitForBox();
    ASSERT_NE(box, nullptr) << "no question about the first key";
    expectLossQuestion(run, box);
    ASSERT_NO_FATAL_FAILURE(run.answerBox(box, answer, &caption, &shown));
    EXPECT_EQ(hex(caption), hex(saveCaption));
    EXPECT_EQ(shown, earlierKey);
    if (answer == Answer::cancel)
      EXPECT_EQ(fileBytes(path), before);
    else
      EXPECT_EQ(profileValue(path, "Unit", "After"), "b.target");
  }
}

// A stored value longer than the row showed: the question says what is lost,
// and Enter keeps the file; OK writes the row as shown.
TEST(Save, ALongStoredValueIsAskedAboutAndEnterKeepsIt) {
  const std::string file = "[a]\r\nMimeType=" + std::string(5003, 'm') + "\r\nz=1\r\n";
  const std::string lost = cp932(
      "ファイルにある値は 5003 バイトですが、書き込むのは 250 バイトです。\n"
      "保存すると、ファイルにある値はすべて書き込む値に置き換わり、行に表示されていなかった部分は失"
      "わ"
      "れます。\nこのまま保存しますか？");
  for (bool enter : {true, false}) {
    SCOPED_TRACE(enter ? "Enter" : "OK");
    std::string path = freshFile("long.ini", file);
    VantrelRun run(e2eSettings.vantrel);
    ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
    ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
    ASSERT_EQ(run.row(1).key, "MimeType");
    std::string caption, shown;
    ASSERT_NO_FATAL_FAILURE(run.save(1, Answer::ok, &caption, &shown));
    HWND box = run.waitForBox();
    ASSERT_NE(box, nullptr) << "no question about the longer value";
    expectLossQuestion(run, box);
    EXPECT_EQ(windowText(GetDlgItem(box, 0xFFFF)), lost);
    if (enter) {
      pressKey(focusOf(run.threadId()), VK_RETURN);
      ASSERT_TRUE(waitFor([&] { return !IsWindow(box); })) << "Enter did not answer";
      run.settle();
      EXPECT_EQ(fileBytes(path), file);
    } else {
      ASSERT_NO_FATAL_FAILURE(run.answerBox(box, Answer::ok, &caption, &shown));
      EXPECT_EQ(profileValue(path, "a", "MimeType"), std::string(250, 'm'));
      EXPECT_EQ(profileValue(path, "a", "z"), "1");
    }
  }
}

// The system's writer leaves a value that is already there alone, so a row
// saved as it is shown changes no byte, bytes code page 932 has no
// character for included; an edited one rewrites the file.
TEST(Save, AnUntouchedRowChangesNoByteUnderTheSystemWriter) {
  const std::string file = "[s]\r\nname = mock\r\nbad = \x80\xFF\r\n\r\n[t]\r\nk=v\r\n";
  std::string path = freshFile("spaced.ini", file);
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  EXPECT_EQ(hex(run.row(1).value), hex(" mock"));
  EXPECT_EQ(hex(run.row(2).value), hex(" \x80\xFF"));
  std::string caption, shown;
  for (int row : {1, 2}) {
    ASSERT_NO_FATAL_FAILURE(run.save(row, Answer::ok, &caption, &shown));
    EXPECT_EQ(hex(fileBytes(path)), hex(file)) << "row " << row;
  }
  // An edit makes it write every line as key=value, a value's leading blanks
  // dropped, blank lines gone: the user is asked first, with each line that
  // goes and the lines that only lose their blanks.
  const std::string rewritten = cp932(
      "保存すると、この行のほかにも、ファイルの次の行が変わります。\n"
      "4 行目の空行がなくなります。\n"
      "1 行で、空白か改行だけが変わります (最初は 3 行目の「bad = <80><FF>」)。\n"
      "このまま保存しますか？");
  const std::string written = "[s]\r\nname=x\r\nbad=\x80\xFF\r\n[t]\r\nk=v\r\n";
  run.type(IDC_VALUE0 + 1, "x");
  ASSERT_NO_FATAL_FAILURE(run.save(1, Answer::ok, &caption, &shown));
  HWND box = run.waitForBox();
  ASSERT_NE(box, nullptr) << "no question about the other lines";
  ASSERT_NO_FATAL_FAILURE(run.answerBox(box, Answer::ok, &caption, &shown));
  EXPECT_EQ(hex(shown), hex(rewritten));
  EXPECT_EQ(hex(fileBytes(path)), hex(written));
  // The same value with its own leading blank is what the file holds now:
  // nothing is written, and the box says so.
  run.type(IDC_VALUE0 + 1, " x");
  ASSERT_NO_FATAL_FAILURE(run.save(1, Answer::ok, &caption, &shown));
  box = run.waitForBox();
  ASSERT_NE(box, nullptr) << "no word that nothing was written";
  ASSERT_NO_FATAL_FAILURE(run.answerBox(box, Answer::ok, &caption, &shown));
  EXPECT_EQ(shown,
            cp932("ファイルは変わりません。書き込む値「 x」は、保存すると「x」となり、ファイルに"
                  "ある値と同じです。"));
  EXPECT_EQ(hex(fileBytes(path)), hex(written));
}

}  // namespace
