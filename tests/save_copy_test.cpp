// Save looks at a copy of the file in the temporary folder first: a folder
// that cannot take the copy must be told as such, not as the file's fault.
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

#include "dialog_fixture.h"
#include "profile_call_hooks.h"
#include "resources/resource.h"
#include "save_users.h"

namespace {

// "ファイル: " and 理由はわかりません, in code page 932.
const std::string fileLabel = "\x83\x74\x83\x40\x83\x43\x83\x8B: ";
const std::string unknownReason =
    "\x97\x9D\x97\x52\x82\xCD\x82\xED\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

struct TempFolderCase {
  const char* name;
  std::string (*folder)(const TempDir& place);  // TMPDIR, in a folder of its own
};

const TempFolderCase tempFolderCases[] = {
    {"Missing", [](const TempDir& place) { return place.file("gone"); }},
    {"AFileNotAFolder", [](const TempDir& place) { return place.write("plain", "x"); }},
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
};

// 読み取り専用を外すか: the advice for a file that cannot be written.
const std::string fileAdvice =
    "\x93\xC7\x82\xDD\x8E\xE6\x82\xE8\x90\xEA\x97\x70\x82\xF0\x8A\x4F\x82\xB7\x82\xA9";

void PrintTo(const TempFolderCase& c, std::ostream* out) {
  *out << c.name;
}

// Sets TMPDIR for one test.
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
  void setTempFolder(const std::string& folder) { setenv("TMPDIR", folder.c_str(), 1); }

 private:
  bool hadOld_ = false;
  std::string old_;
};

class HostileTempFolder : public TempFolderTest,
                          public ::testing::WithParamInterface<TempFolderCase> {};
using SharedTempFolder = TempFolderTest;

// The file is there and writable: the error box must name the folder, not
// give its reason as the file's, and must have a reason.
TEST_P(HostileTempFolder, IsNamedAsTheReasonAndTheFileKeepsItsBytes) {
  const std::string original = "[a]\nk=v\n";
  std::string path = dir.write("p.ini", original);
  openFile(path);
  TempDir place;
  std::string folder = GetParam().folder(place);
  setTempFolder(folder);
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
  // Nothing about the file is to be done.
  EXPECT_EQ(report.find(fileAdvice), std::string::npos) << report;
}

// Another user who may rename files in the temporary folder (one without
// the sticky bit) puts a file of their own under the copy's name while the
// file is being read: the copy, the user's whole file, must not land in it.
TEST_F(SharedTempFolder, AFileSwappedInForTheCopyGetsNoneOfTheFile) {
  Ids ids;
  if (geteuid() != 0 || !lookUp(&ids)) GTEST_SKIP() << "needs root and the user nobody";
  std::string shared = dir.file("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
  // The other user's file, and a second name they keep for it.
  std::string bait = dir.write("bait", "");
  ASSERT_EQ(chmod(bait.c_str(), 0666), 0);
  ASSERT_EQ(chown(bait.c_str(), ids.nobody, ids.nogroup), 0);
  std::string kept = dir.file("kept");
  ASSERT_EQ(link(bait.c_str(), kept.c_str()), 0);
  // Big enough that reading it gives the other user time.
  std::string path = dir.write("p.ini", "[a]\nk=v\n" + std::string(4 << 20, 's') + "\n");
  openFile(path);
  setTempFolder(shared);
  int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  inotify_add_watch(watch, shared.c_str(), IN_CREATE);
  int done = eventfd(0, EFD_CLOEXEC);
  std::thread other([&] {
    pollfd waits[] = {{watch, POLLIN, 0}, {done, POLLIN, 0}};
    if (poll(waits, 2, 10000) <= 0 || (waits[0].revents & POLLIN) == 0) return;
    alignas(inotify_event) char events[4096];
    if (read(watch, events, sizeof events) <= 0) return;
    const auto* made = reinterpret_cast<const inotify_event*>(events);
    rename(bait.c_str(), (shared + "/" + made->name).c_str());
  });
  type(IDC_VALUE0 + 1, "new");
  ui.answerOthersWith([](const MessageQuestion&) { return IDOK; });
  press(IDC_SAVE0 + 1);
  uint64_t one = 1;
  EXPECT_EQ(write(done, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  other.join();
  close(watch);
  close(done);
  EXPECT_EQ(readBytes(kept).size(), 0u);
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
  TempDir place;
  setTempFolder(place.path());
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
  EXPECT_NE(report.find(place.path()), std::string::npos) << report;
  EXPECT_EQ(report.find(fileLabel + path), std::string::npos) << report;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(place.path()), {}), 0);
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
