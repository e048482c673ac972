// Save looks at a copy of the file in the temporary folder first: a folder
// that cannot take the copy must be told as such, not as the file's fault,
// and nobody else may reach the copy.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/dialog_fixture.h"
#include "tests/support/profile_call_hooks.h"
#include "resources/resource.h"
#include "tests/support/save_users.h"

namespace {

// "ファイル: " and 理由はわかりません, in code page 932.
const std::string fileLabel = "\x83\x74\x83\x40\x83\x43\x83\x8B: ";
const std::string unknownReason =
    "\x97\x9D\x97\x52\x82\xCD\x82\xED\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

struct TempFolderCase {
  const char* name;
  // XDG_STATE_HOME, in a folder of its own; "" when this machine cannot
  // make the case.
  std::string (*stateHome)(const TempDir& place);
};

const TempFolderCase tempFolderCases[] = {
    {"AFileNotAFolder", [](const TempDir& place) { return place.write("plain", "x"); }},
    // The program's folder in it is a file: the copies' folder cannot be made.
    {"AFileInTheWay",
     [](const TempDir& place) {
       std::string home = place.file("home");
       mkdir(home.c_str(), 0700);
       place.write("home/vantrel", "x");
       return home;
     }},
    // Longer than a Windows path: the name of the copy cannot be made.
    {"LongerThanAPath", [](const TempDir& place) { return place.file(std::string(250, 'd')); }},
    // Others may rename files in it: refused as access denied.
    {"WritableByOthers",
     [](const TempDir& place) {
       std::string folder = place.file("shared");
       mkdir(folder.c_str(), 0700);
       chmod(folder.c_str(), 0777);
       return folder;
     }},
    // The way passes through another user's folder, who may rename what is
    // in it: the user's own folder below it is no safer than theirs.
    {"BelowAnotherUsersFolder",
     [](const TempDir& place) {
       Ids ids;
       if (geteuid() != 0 || !lookUp(&ids)) return std::string();
       std::string theirs = place.file("theirs");
       mkdir(theirs.c_str(), 0755);
       chown(theirs.c_str(), ids.nobody, ids.nogroup);
       std::string home = theirs + "/mine";
       mkdir(home.c_str(), 0700);
       return home;
     }},
};

// ファイルとフォルダーに書き込みの権限: the advice for a file that cannot be written.
const std::string fileAdvice =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC6\x83\x74\x83\x48\x83\x8B\x83\x5F\x81\x5B\x82\xC9\x8F"
    "\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xCC\x8C\xA0\x8C\xC0";
// このフォルダーがあり: the advice for the copies' folder.
const std::string folderAdvice =
    "\x82\xB1\x82\xCC\x83\x74\x83\x48\x83\x8B\x83\x5F\x81\x5B\x82\xAA\x82\xA0\x82\xE8";

void PrintTo(const TempFolderCase& c, std::ostream* out) {
  *out << c.name;
}

// The Save's copies go below XDG_STATE_HOME (the fixture gives each test its
// own); TMPDIR is not theirs.
class TempFolderTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    const char* old = std::getenv("TMPDIR");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
  }
  void TearDown() override {
    if (hadOld_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    DialogTest::TearDown();
  }
  void setStateHome(const std::string& folder) { setenv("XDG_STATE_HOME", folder.c_str(), 1); }
  void setTmpdir(const std::string& folder) { setenv("TMPDIR", folder.c_str(), 1); }

 private:
  bool hadOld_ = false;
  std::string old_;
};

class HostileTempFolder : public TempFolderTest,
                          public ::testing::WithParamInterface<TempFolderCase> {};
using SharedTempFolder = TempFolderTest;

// The file is there and writable: the error box must name the folder, not
// give its reason as the file's, must have a reason, and say what to do.
TEST_P(HostileTempFolder, IsNamedAsTheReasonAndTheFileKeepsItsBytes) {
  const std::string original = "[a]\nk=v\n";
  std::string path = dir.write("p.ini", original);
  openFile(path);
  TempDir place;
  std::string home = GetParam().stateHome(place);
  if (home.empty()) GTEST_SKIP() << "needs root and the user nobody";
  setStateHome(home);
  type(IDC_VALUE0 + 1, "new");
  ui.answerOthersWith([](const MessageQuestion&) { return IDOK; });
  // A reason left by an earlier call must not be given for this one.
  SetLastError(0);
  press(IDC_SAVE0 + 1);
  EXPECT_EQ(readBytes(path), original);
  ASSERT_EQ(ui.messageQuestions.size(), 2u);
  const std::string& report = ui.messageQuestions[1].text;
  EXPECT_EQ(ui.messageQuestions[1].type, MB_ICONERROR | MB_OK);
  // A long folder is shown with its middle cut out; its own start is enough.
  EXPECT_NE(report.find(place.path()), std::string::npos) << report;
  EXPECT_EQ(report.find(fileLabel + path), std::string::npos) << report;
  EXPECT_EQ(report.find(unknownReason), std::string::npos) << report;
  // Nothing about the file is to be done; the folder is to be put right.
  EXPECT_EQ(report.find(fileAdvice), std::string::npos) << report;
  EXPECT_NE(report.find(folderAdvice), std::string::npos) << report;
}

// A TMPDIR that is gone, a file, full or shared stops no Save: the copies
// are not made there, and nothing of the file lands in it.
TEST_F(SharedTempFolder, TmpdirIsNotUsed) {
  std::string path = dir.write("p.ini", "[a]\nk1=v\nk2=v\nk3=v\n");
  openFile(path);
  TempDir place;
  std::string shared = place.file("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  const std::string tmpdirs[] = {place.file("gone"), place.write("plain", "x"), shared};
  for (int row = 1; row <= 3; ++row) {
    SCOPED_TRACE(tmpdirs[row - 1]);
    setTmpdir(tmpdirs[row - 1]);
    type(IDC_VALUE0 + row, "new");
    ui.answerOthersWith([](const MessageQuestion&) { return IDOK; });
    press(IDC_SAVE0 + row);
    EXPECT_EQ(ui.messageQuestions.size(), 1u) << ui.messageQuestions.back().text;
    ui.messageQuestions.clear();
  }
  EXPECT_EQ(readBytes(path), "[a]\nk1=new\nk2=new\nk3=new\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared), {}), 0);
  // The copies' folder is the user's alone, and nothing stays in it.
  struct stat info;
  ASSERT_EQ(stat(tempFolder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tempFolder()), {}), 0);
}

// Another user who may rename in a folder on the way to the copies' folder
// swaps it for one of theirs, at any one of the Save's calls in turn: the
// copy, the user's whole file, must never land in theirs. (The check of the
// whole way refuses before; a check of the last folder alone would not.)
std::string swapFrom, swapTo;
int swapAtCall = 0;
int callsSeen = 0;

bool swapBeforeCall(const char*) {
  if (++callsSeen == swapAtCall) {
    rename(swapFrom.c_str(), (swapFrom + "-gone").c_str());
    rename(swapTo.c_str(), swapFrom.c_str());
  }
  return false;
}

TEST_F(SharedTempFolder, AFolderSwappedInOnTheWayGetsNoneOfTheFile) {
  Ids ids;
  if (geteuid() != 0 || !lookUp(&ids)) GTEST_SKIP() << "needs root and the user nobody";
  std::string path = dir.write("p.ini", "[a]\nk=v\npassword=secret\n");
  openFile(path);
  std::string theirs = dir.file("theirs");
  for (int k = 1;; ++k) {
    std::filesystem::remove_all(theirs);
    ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
    ASSERT_EQ(chown(theirs.c_str(), ids.nobody, ids.nogroup), 0);
    swapFrom = theirs + "/mine";
    ASSERT_EQ(mkdir(swapFrom.c_str(), 0700), 0);
    // Their stand-in, with the program's folders in it, open to all.
    swapTo = theirs + "/bait";
    for (const char* part : {"", "/vantrel", "/vantrel/temp"}) {
      ASSERT_EQ(mkdir((swapTo + part).c_str(), 0777), 0);
      ASSERT_EQ(chmod((swapTo + part).c_str(), 0777), 0);
      ASSERT_EQ(chown((swapTo + part).c_str(), ids.nobody, ids.nogroup), 0);
    }
    setStateHome(swapFrom);
    swapAtCall = k;
    callsSeen = 0;
    callHook = swapBeforeCall;
    hookEveryCall();
    type(IDC_VALUE0 + 1, "new");
    ui.answerOthersWith([](const MessageQuestion&) { return IDOK; });
    press(IDC_SAVE0 + 1);
    restoreSystemCalls();
    callHook = nullptr;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(theirs)) {
      if (entry.is_regular_file()) {
        EXPECT_EQ(readBytes(entry.path().string()).find("secret"), std::string::npos)
            << "call " << k << ": " << entry.path();
      }
    }
    ui.messageQuestions.clear();
    if (callsSeen < k) break;  // the Save ran past its last call
    ASSERT_LT(k, 1000);
  }
}

INSTANTIATE_TEST_SUITE_P(Save, HostileTempFolder, ::testing::ValuesIn(tempFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The copy is written through the layer's table of system calls like every
// other file access: a full temporary folder is named, the file keeps its
// bytes and no copy is left behind.
TEST_F(SharedTempFolder, AFullTemporaryFolderIsNamedAndLeavesNoCopy) {
  const std::string original = "[a]\nk=v\n";
  std::string path = dir.write("p.ini", original);
  openFile(path);
  type(IDC_VALUE0 + 1, "new");
  ui.answerOthersWith([](const MessageQuestion&) { return IDOK; });
  // Only the copy is written with write(); the profile writer uses pwrite.
  callHook = [](const char* call) {
    if (std::strcmp(call, "write") != 0) return false;
    errno = ENOSPC;
    return true;
  };
  hookEveryCall();
  press(IDC_SAVE0 + 1);
  restoreSystemCalls();
  callHook = nullptr;
  EXPECT_EQ(readBytes(path), original);
  ASSERT_EQ(ui.messageQuestions.size(), 2u);
  const std::string& report = ui.messageQuestions[1].text;
  EXPECT_NE(report.find(tempFolder()), std::string::npos) << report;
  EXPECT_EQ(report.find(fileLabel + path), std::string::npos) << report;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tempFolder()), {}), 0);
}

}  // namespace

namespace {

// What Save asked about was learnt from the file before the question; the
// write comes after it. Another program that renames the row's section
// meanwhile must not have the save add lines nobody was asked about.
TEST_F(DialogTest, AFileChangedWhileAQuestionIsUpIsLookedAtAgain) {
  const std::string tail = "k=" + std::string(300, 'v') + "\nz=1\n";
  std::string path = dir.write("p.ini", "[a]\n" + tail);
  openFile(path);
  type(IDC_VALUE0 + 1, "x");
  const std::string changed = "[b]\n" + tail;
  size_t askedBeforeChange = 0;
  ui.answerMessageBox(IDOK);  // the value
  // The stored value is longer than the row shows: asked; the file changes
  // while the box is up, then OK.
  ui.answerOthersWith([&](const MessageQuestion&) {
    if (askedBeforeChange == 0) {
      askedBeforeChange = ui.messageQuestions.size();
      dir.write("p.ini", changed);
    }
    return IDOK;
  });
  press(IDC_SAVE0 + 1);
  ASSERT_EQ(askedBeforeChange, 2u);
  std::string after = readBytes(path);
  if (after != changed) {
    EXPECT_GT(ui.messageQuestions.size(), askedBeforeChange) << after;
  }
}

}  // namespace

namespace {

// 値を保存できませんでした。 and a part of the refusal for names the reader
// does not find, in code page 932.
const std::string notSaved =
    "\x92\x6C\x82\xF0\x95\xDB\x91\xB6\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5"
    "\x82\xBD\x81\x42\n";
const std::string keyNotFound = "\x83\x4C\x81\x5B\x82\xF0\x8C\xA9\x82\xC2\x82\xAF\x82\xE7\x82\xEA";

struct GoneFileCase {
  const char* name;
  void (*replace)(const std::string& path);  // after the file was shown
  const char* typed;                         // into row 1's value; nullptr: untouched
};

void PrintTo(const GoneFileCase& c, std::ostream* out) {
  *out << c.name;
}

const GoneFileCase goneFileCases[] = {
    {"RemovedUntouched", [](const std::string& path) { unlink(path.c_str()); }, nullptr},
    {"RemovedEdited", [](const std::string& path) { unlink(path.c_str()); }, "9"},
    {"NowAFolder",
     [](const std::string& path) {
       unlink(path.c_str());
       mkdir(path.c_str(), 0700);
     },
     "9"},
    {"NowAFifo",
     [](const std::string& path) {
       unlink(path.c_str());
       mkfifo(path.c_str(), 0600);
     },
     "9"},
};

class GoneFile : public DialogTest, public ::testing::WithParamInterface<GoneFileCase> {};

// Another program removes or replaces the file whose rows are shown: the
// save says the file could not be saved and why, not that the reader reads
// the row's names otherwise.
TEST_P(GoneFile, IsReportedAsTheFilesFault) {
  const GoneFileCase& c = GetParam();
  std::string path = dir.write("g.ini", "[a]\nk=v\nz=1\n");
  openFile(path);
  c.replace(path);
  if (c.typed != nullptr) type(IDC_VALUE0 + 1, c.typed);
  ui.answerOthersWith([](const MessageQuestion&) { return IDOK; });
  press(IDC_SAVE0 + 1);
  ASSERT_EQ(ui.messageQuestions.size(), 2u);
  const std::string& report = ui.messageQuestions[1].text;
  EXPECT_EQ(report.rfind(notSaved + fileLabel + path + "\n", 0), 0u) << report;
  EXPECT_EQ(report.find(keyNotFound), std::string::npos) << report;
  struct stat info;
  if (stat(path.c_str(), &info) == 0) {
    EXPECT_FALSE(S_ISREG(info.st_mode)) << "a file was made";
  }
}

INSTANTIATE_TEST_SUITE_P(Save, GoneFile, ::testing::ValuesIn(goneFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
