// A Save keeps the original's bytes in a private copy until its write is
// checked: killed at any call, it leaves nothing the next Save does not
// remove, and a file torn in place is offered back at the next start.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <cstring>
#include <string>

#include "core/save_journal.h"
#include "tests/support/dialog_fixture.h"
#include "tests/support/profile_call_hooks.h"
#include "resources/resource.h"

namespace {

// The start of offerOriginalText, putBackText and unremovedCopyText, in code
// page 932: 前回の保存が途中で / 書き込んだ結果が、 / 一時フォルダーにある保存用の.
const std::string offerStart =
    "\x91\x4F\x89\xF1\x82\xCC\x95\xDB\x91\xB6\x82\xAA\x93\x72\x92\x86\x82\xC5";
const std::string putBackStart =
    "\x8F\x91\x82\xAB\x8D\x9E\x82\xF1\x82\xBE\x8C\x8B\x89\xCA\x82\xAA\x81\x41";
const std::string unremovedStart =
    "\x88\xEA\x8E\x9E\x83\x74\x83\x48\x83\x8B\x83\x5F\x81\x5B\x82\xC9\x82\xA0\x82\xE9\x95\xDB\x91"
    "\xB6\x97\x70\x82\xCC";

std::string profile() {
  std::string text = "[s]\nk=old\n";
  for (int i = 0; text.size() < (256 << 10); ++i)
    text += "line" + std::to_string(i) + "=some value " + std::to_string(i) + "\n";
  return text;
}

std::string replaced(const std::string& text) {
  std::string out = text;
  out.replace(out.find("k=old"), 5, "k=brand new");
  return out;
}

std::set<std::string> entriesOf(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    names.insert(entry.path().filename().string());
  return names;
}

// A record with something in it: the real write had begun.
bool armedRecordIn(const std::string& folder) {
  for (const std::string& name : entriesOf(folder)) {
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".rec") == 0 &&
        std::filesystem::file_size(folder + "/" + name) > 0)
      return true;
  }
  return false;
}

int killAtCall = 0;
int callsSeen = 0;

bool killBeforeCall(const char*) {
  if (++callsSeen == killAtCall) raise(SIGKILL);
  return false;
}

class SaveJournal : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    path = dir.write(fileName(), before);
    openFile(path);
  }
  void TearDown() override {
    restoreSystemCalls();
    callHook = nullptr;
    DialogTest::TearDown();
  }
  virtual std::string fileName() const { return "p.ini"; }
  // Save of k's row with OK to every question.
  void save(const char* value) {
    type(IDC_VALUE0 + 1, value);
    ui.answerOthersWith([](const MessageQuestion&) { return IDOK; });
    press(IDC_SAVE0 + 1);
  }
  // The next start, as the dialog begins.
  void start() { SendMessageA(dialog, WM_INITDIALOG, 0, 0); }

  const std::string before = profile();
  const std::string after = replaced(profile());
  std::string path;
};

// Killed before each call of the Save in turn. The file is then old or new
// whole (the native writer never tears it); where the real write had begun,
// the file is torn by hand as a writer in place would leave it, and the next
// start must offer the original back. The next Save leaves nothing behind.
// A start that finds nothing to offer makes no folder; the first Save makes
// the folder of copies, for the user alone, and leaves it empty.
TEST_F(DialogTest, OnlyASaveMakesTheFolderOfCopies) {
  EXPECT_TRUE(std::filesystem::is_empty(state.path()));
  std::string path = dir.write("p.ini", "[a]\nk=1\n");
  openFile(path);
  EXPECT_TRUE(std::filesystem::is_empty(state.path()));
  type(IDC_VALUE0 + 1, "2");
  ui.answerMessageBox(IDOK);
  press(IDC_SAVE0 + 1);
  EXPECT_EQ(readBytes(path), "[a]\nk=2\n");
  struct stat info;
  ASSERT_EQ(stat(tempFolder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::is_empty(tempFolder()));
}

TEST_F(SaveJournal, KilledAtEveryCallLeavesNothingTheNextSaveKeeps) {
  int offered = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("call " + std::to_string(k));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      killAtCall = k;
      callsSeen = 0;
      callHook = killBeforeCall;
      hookEveryCall();
      save("brand new");
      _exit(callsSeen < k ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::string now = readBytes(path);
    if (!WIFSIGNALED(status)) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      EXPECT_TRUE(now == after);
      EXPECT_EQ(entriesOf(tempFolder()), std::set<std::string>{});
      ASSERT_GT(k, 20) << "the Save made too few calls to be tested";
      break;
    }
    EXPECT_TRUE(now == before || now == after);
    // A record is armed only while its kept copy is there.
    if (armedRecordIn(tempFolder())) {
      EXPECT_EQ(entriesOf(tempFolder()).count("vantrel-save-0.old"), 1u);
      dir.write("p.ini", before.substr(0, before.size() / 3));
      ui.messageQuestions.clear();
      ui.answerOthersWith([](const MessageQuestion&) { return IDOK; });
      start();
      ASSERT_GE(ui.messageQuestions.size(), 1u);
      EXPECT_EQ(ui.messageQuestions[0].text.rfind(offerStart, 0), 0u)
          << ui.messageQuestions[0].text;
      EXPECT_NE(ui.messageQuestions[0].text.find(path), std::string::npos);
      EXPECT_TRUE(readBytes(path) == before) << "not put back: " << ui.messageQuestions.back().text;
      ++offered;
    }
    // The next Save removes what is left.
    dir.write("p.ini", before);
    press(IDC_REFRESH);
    ui.messageQuestions.clear();
    save("brand new");
    EXPECT_TRUE(readBytes(path) == after);
    EXPECT_EQ(entriesOf(tempFolder()), std::set<std::string>{});
    EXPECT_EQ(entriesOf(dir.path()), std::set<std::string>{"p.ini"});
    dir.write("p.ini", before);
    press(IDC_REFRESH);
    ui.messageQuestions.clear();
    ASSERT_LT(k, 2000);
  }
  EXPECT_GT(offered, 0) << "no kill fell while the real write was on";
  RecordProperty("offeredBack", offered);
}

struct LeftFile {
  const char* name;
  const char* fileName;
  bool torn;      // else the file is left as `state` names
  bool newBytes;  // the write was whole
  int answer;     // to the question, when one comes
  bool putBack;
};

void PrintTo(const LeftFile& c, std::ostream* out) {
  *out << c.name;
}

const LeftFile leftFiles[] = {
    {"Old", "p.ini", false, false, IDOK, false},
    {"New", "p.ini", false, true, IDOK, false},
    {"TornOk", "p.ini", true, false, IDOK, true},
    {"TornCancel", "p.ini", true, false, IDCANCEL, false},
    // A name with a line end and format directives, as the record holds it.
    {"TornOkOddName", "a\n%s%n b.ini", true, false, IDOK, true},
};

class LeftByAKill : public SaveJournal, public ::testing::WithParamInterface<LeftFile> {
 protected:
  std::string fileName() const override { return GetParam().fileName; }
};

// A Save killed in its real write: the file old or new goes quietly; a torn
// one is asked about, OK puts the original back whole, Cancel leaves the
// file and removes the copy. Nothing stays either way.
TEST_P(LeftByAKill, IsTidiedAtTheNextStart) {
  const LeftFile& c = GetParam();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Killed as the real write renames the new file over the old one: the
    // trial's writer renamed first, its copy.
    static int renames = 0;
    static bool newBytes = c.newBytes;
    callHook = [](const char* call) {
      if (std::strcmp(call, "rename") == 0 && ++renames == 2 && !newBytes) raise(SIGKILL);
      if (std::strcmp(call, "openat") == 0 && renames == 2 && newBytes) raise(SIGKILL);
      return false;
    };
    hookEveryCall();
    save("brand new");
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(armedRecordIn(tempFolder()));
  ASSERT_TRUE(readBytes(path) == (c.newBytes ? after : before));
  const std::string torn = "[s]\nk=br";
  if (c.torn) dir.write(c.fileName, torn);
  ui.messageQuestions.clear();
  ui.answerOthersWith([&](const MessageQuestion&) { return c.answer; });
  start();
  if (c.torn) {
    ASSERT_GE(ui.messageQuestions.size(), 1u);
    EXPECT_EQ(ui.messageQuestions[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING));
    EXPECT_TRUE(readBytes(path) == (c.putBack ? before : torn));
  } else {
    EXPECT_EQ(ui.messageQuestions.size(), 0u);
    EXPECT_TRUE(readBytes(path) == (c.newBytes ? after : before));
  }
  EXPECT_EQ(entriesOf(tempFolder()), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Save, LeftByAKill, ::testing::ValuesIn(leftFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program writes over the file while the real write runs: the file
// is not what the trial predicted, so the original is put back and the box
// says so.
TEST_F(SaveJournal, AFileUnlikeThePredictionIsPutBack) {
  static std::string target;
  target = path;
  static int renames = 0;
  renames = 0;
  callHook = [](const char* call) {
    // After the real write's rename, before the check reads the file.
    if (std::strcmp(call, "rename") == 0) ++renames;
    if (std::strcmp(call, "openat") == 0 && renames == 2) {
      renames = 3;
      FILE* f = std::fopen(target.c_str(), "r+");
      if (f != nullptr) {
        std::fputs("[s]\nXXXXXXX", f);
        std::fclose(f);
      }
    }
    return false;
  };
  hookEveryCall();
  save("brand new");
  restoreSystemCalls();
  callHook = nullptr;
  EXPECT_TRUE(readBytes(path) == before);
  ASSERT_EQ(ui.messageQuestions.size(), 2u);
  EXPECT_EQ(ui.messageQuestions[1].text.rfind(putBackStart, 0), 0u) << ui.messageQuestions[1].text;
  EXPECT_EQ(entriesOf(tempFolder()), std::set<std::string>{});
}

// A live Save's record (another instance of the program holds it) is left
// alone: its files are not removed and the Save takes another slot.
TEST_F(SaveJournal, ALiveSavesFilesAreLeftAlone) {
  mkdir((state.path() + "/vantrel").c_str(), 0700);
  mkdir(tempFolder().c_str(), 0700);
  std::string record = tempFolder() + "/vantrel-save-0.rec";
  HANDLE held = CreateFileA(record.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  std::string copy = tempFolder() + "/vantrel-save-0.new";
  ASSERT_EQ(std::filesystem::copy_file(path, copy), true);
  save("brand new");
  EXPECT_TRUE(readBytes(path) == after);
  EXPECT_EQ(entriesOf(tempFolder()),
            (std::set<std::string>{"vantrel-save-0.new", "vantrel-save-0.rec"}));
  CloseHandle(held);
  // Once it is gone, its leftovers are a killed Save's: the next Save takes them.
  save("x");
  EXPECT_EQ(entriesOf(tempFolder()), std::set<std::string>{});
}

// A copy that cannot be removed is told, with its name.
TEST_F(SaveJournal, ACopyThatStaysIsTold) {
  // After the real write, whose rename is the second (the trial's writer
  // renamed first, into its copy) and whose own removal of the file it
  // swapped out comes next: the removals of the Save's files fail.
  static int renames = 0, unlinks = 0;
  renames = unlinks = 0;
  callHook = [](const char* call) {
    if (std::strcmp(call, "rename") == 0) ++renames;
    if (std::strcmp(call, "unlinkat") != 0 || renames < 2 || ++unlinks == 1) return false;
    errno = EBUSY;
    return true;
  };
  hookEveryCall();
  save("brand new");
  restoreSystemCalls();
  callHook = nullptr;
  EXPECT_TRUE(readBytes(path) == after);
  ASSERT_GE(ui.messageQuestions.size(), 2u);
  const std::string& told = ui.messageQuestions.back().text;
  EXPECT_EQ(told.rfind(unremovedStart, 0), 0u) << told;
  EXPECT_NE(told.find(tempFolder()), std::string::npos) << told;
  // The next Save removes it.
  ui.messageQuestions.clear();
  save("x");
  EXPECT_EQ(entriesOf(tempFolder()), std::set<std::string>{});
}

// Each call of the Save fails in turn with a full disk: the file is then old or new whole, a Save
// that did not write says so, and the next Save leaves nothing in the copies' folder.
int failAtCall = 0;
int failErrno = 0;

bool failOneCall(const char*) {
  if (++callsSeen != failAtCall) return false;
  errno = failErrno;
  return true;
}

TEST_F(SaveJournal, EachFailingCallLeavesTheFileWholeAndIsTold) {
  for (int error : {ENOSPC}) {
    for (int k = 1;; ++k) {
      SCOPED_TRACE("errno " + std::to_string(error) + ", call " + std::to_string(k));
      ui.messageQuestions.clear();
      failAtCall = k;
      failErrno = error;
      callsSeen = 0;
      callHook = failOneCall;
      hookEveryCall();
      save("brand new");
      restoreSystemCalls();
      callHook = nullptr;
      std::string now = readBytes(path);
      EXPECT_TRUE(now == before || now == after);
      // Only the value question, and the file new: a failure there was not
      // one (a call that is made again, or one whose failure costs nothing).
      if (now == before) {
        EXPECT_GE(ui.messageQuestions.size(), 2u) << "not saved, and nothing said";
      }
      ui.messageQuestions.clear();
      dir.write("p.ini", before);
      press(IDC_REFRESH);
      save("brand new");
      EXPECT_TRUE(readBytes(path) == after);
      EXPECT_EQ(entriesOf(tempFolder()), std::set<std::string>{});
      dir.write("p.ini", before);
      press(IDC_REFRESH);
      if (callsSeen < k) break;
      ASSERT_LT(k, 2000);
    }
  }
}

// The copies' folder on a file system too small for the copy: the box says
// the disk is full and names the folder; the file keeps its bytes, and
// nothing is left there.
TEST_F(SaveJournal, AFullFolderForTheCopiesIsNamed) {
  std::string small = state.path() + "/vantrel";
  mkdir(small.c_str(), 0700);  // made at the dialog's start already
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here";
  save("brand new");
  std::string shown = ui.messageQuestions.size() >= 2 ? ui.messageQuestions[1].text : "";
  std::set<std::string> left = entriesOf(tempFolder());
  umount(small.c_str());
  EXPECT_TRUE(readBytes(path) == before);
  // ディスクの空き: the full disk's reason and advice.
  EXPECT_NE(shown.find("\x83\x66\x83\x42\x83\x58\x83\x4E\x82\xCC\x8B\xF3"), std::string::npos)
      << shown;
  EXPECT_NE(shown.find(tempFolder()), std::string::npos) << shown;
  EXPECT_EQ(left, std::set<std::string>{});
}

}  // namespace
