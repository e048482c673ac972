// A save killed at any of its calls leaves the file whole, or torn beside a
// whole backup of it, and the next save tidies up; writers in several
// processes at once keep every key.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <set>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/profile_call_hooks.h"
#include "tests/support/save_users.h"
#include "tests/support/test_files.h"
#include "save_cases.h"

namespace {

// How the backups of the file at `path` begin in the state folder: its full
// path, with '%' written "%25" and '/' "%2F".
std::string stateBackupBase(const std::string& path) {
  char real[PATH_MAX];
  std::string name = realpath(path.c_str(), real) ? real : path, base;
  for (char c : name) base += c == '%' ? "%25" : c == '/' ? "%2F" : std::string(1, c);
  return base;
}

// ---- Killed saves ---------------------------------------------------------------

// The save is killed right before its k-th call of the table, whichever.
int killAtCall = 0;
int callsSeen = 0;

void beforeCall() {
  if (++callsSeen == killAtCall) raise(SIGKILL);
}

bool killBeforeCall(const char*) {
  beforeCall();
  return false;
}

enum class SavePath { replace, inPlaceBeside, inPlaceInState };

void PrintTo(SavePath p, std::ostream* out) {
  *out << (p == SavePath::replace         ? "replace"
           : p == SavePath::inPlaceBeside ? "in place, backup beside the file"
                                          : "in place, backup in the state folder");
}

class KillTest : public testing::TestWithParam<SavePath> {};

// Kills a save of a 1 MiB file right before each of its calls in turn.
// Afterwards the file is the old or the new content whole, or torn with a
// whole copy of the old content in its backup; the next save removes the
// killed one's temp files.
TEST_P(KillTest, AtEveryCallTheOldContentSurvives) {
  SavePath savePath = GetParam();
  Ids ids;
  User user{geteuid(), getegid(), {getegid()}};
  if (savePath == SavePath::inPlaceInState) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to save as nobody";
    if (!lookUp(&ids)) GTEST_SKIP() << "no nobody here";
    user = {ids.nobody, ids.nogroup, {ids.nogroup}};
  }
  StateFolder state;
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  std::string folder = dir.file("f");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string before = profileOf(1024 * 1024);
  const std::string after = replaced(before, "a longer value");
  std::string path = dir.write("f/p.ini", before);
  ASSERT_EQ(chown(path.c_str(), user.uid, user.gid), 0);
  if (savePath == SavePath::inPlaceBeside) {
    ASSERT_EQ(link(path.c_str(), (folder + "/q.ini").c_str()), 0);
  }
  std::string stateFolder = state.backups(user.uid);
  // The one backup that a killed save left, or "".
  auto backupLeft = [&] {
    std::vector<std::string> found = backupsIn(folder, "p.ini");
    for (const std::string& name : backupsIn(stateFolder, stateBackupBase(path)))
      found.push_back(name);
    EXPECT_LE(found.size(), 1u);
    return found.empty() ? std::string() : found[0];
  };
  auto reset = [&] {
    // In place, so that the link stays.
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
    close(fd);
    for (std::string backup = backupLeft(); !backup.empty(); backup = backupLeft())
      unlink(backup.c_str());
  };

  int torn = 0, whole = 0;
  for (int k = 1;; ++k) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!become(user)) _exit(3);
      killAtCall = k;
      callHook = killBeforeCall;
      hookEveryCall();
      _exit(WritePrivateProfileStringA("s", "k", "a longer value", path.c_str()) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::string now = readBytes(path);
    bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (!killed) {
      // The save ran past its last call.
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "call " << k;
      EXPECT_TRUE(now == after) << "call " << k;
      EXPECT_EQ(backupLeft(), "");
      ASSERT_GT(k, 10) << "the save made too few calls to be tested";
      break;
    }
    std::string backup = backupLeft();
    if (now == before || now == after) {
      ++whole;
    } else {
      ++torn;
      EXPECT_NE(savePath, SavePath::replace) << "call " << k << ": a replaced file was torn";
      EXPECT_NE(backup, "") << "call " << k << ": torn without a backup";
    }
    if (!backup.empty()) {
      EXPECT_TRUE(readBytes(backup) == before) << "call " << k << ": the backup is not whole";
    }
    reset();
    ASSERT_LT(k, 1000);
  }
  // The kills found the file torn at some calls in place, never when replaced.
  if (savePath != SavePath::replace) {
    EXPECT_GT(torn, 0);
  }
  RecordProperty("killedWhole", whole);
  RecordProperty("killedTorn", torn);
  // The next save removes what the killed ones left in both folders.
  SaveResult last = saveAs(user, path, "last");
  EXPECT_TRUE(last.ok) << "error " << last.error;
  std::set<std::string> names = {"p.ini"};
  if (savePath == SavePath::inPlaceBeside) names.insert("q.ini");
  EXPECT_EQ(namesIn(folder), names);
  EXPECT_TRUE(state.backupNames().empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, KillTest,
                         testing::Values(SavePath::replace, SavePath::inPlaceBeside,
                                         SavePath::inPlaceInState));

// ---- Killed and concurrent writers -----------------------------------------------

// Kills a child that saves again and again, at random moments, twenty times:
// the file is always one whole version, and at most the one temp file of the
// killed save is left, which the next save removes.
TEST(ProcessTest, KilledWriterLeavesOneWholeVersion) {
  TempDir dir;
  const std::string head = profileWithKLast(512 * 1024);
  const std::string front = head.substr(0, head.size() - 5);  // up to "k="
  std::string path = dir.write("p.ini", head);
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<int> delay(0, 4000);
  int killedInSave = 0;
  for (int round = 0; round < 20; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (long i = 0;; ++i)
        WritePrivateProfileStringA("s", "k", std::to_string(i).c_str(), path.c_str());
    }
    usleep(static_cast<useconds_t>(delay(random)));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    std::string now = readBytes(path);
    bool whole = now.size() > front.size() + 2 && now.compare(0, front.size(), front) == 0 &&
                 now.compare(now.size() - 2, 2, "\r\n") == 0;
    std::string value = whole ? now.substr(front.size(), now.size() - front.size() - 2) : "";
    EXPECT_TRUE(whole &&
                (value == "old" || value.find_first_not_of("0123456789") == std::string::npos))
        << "round " << round << ": the file is not one whole version";
    std::set<std::string> names = namesIn(dir.path());
    names.erase("p.ini");
    if (!names.empty()) ++killedInSave;
    EXPECT_LE(names.size(), 1u) << "round " << round;
  }
  RecordProperty("roundsKilledDuringASave", killedInSave);
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "last", path.c_str()));
  EXPECT_EQ(namesIn(dir.path()), onlyTheFile);
}

// Two processes save their own key a hundred times each into one file: the
// lock and the read under it keep either from undoing the other's saves. A
// save that found the file busy for longer than it waits (the other's saves
// and their syncs on a busy disk) is made again, as a user would.
TEST(ProcessTest, ConcurrentWritersKeepBothKeys) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[s]\r\n");
  const int saves = 100;
  pid_t children[2];
  const char* keys[2] = {"a", "b"};
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      for (int i = 1; i <= saves; ++i)
        while (!WritePrivateProfileStringA("s", keys[c], std::to_string(i).c_str(), path.c_str()))
          if (GetLastError() != ERROR_SHARING_VIOLATION) _exit(1);
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
  }
  std::string after = readBytes(path);
  EXPECT_TRUE(after == "[s]\r\na=100\r\nb=100\r\n" || after == "[s]\r\nb=100\r\na=100\r\n")
      << after;
  EXPECT_EQ(namesIn(dir.path()), onlyTheFile);
}

}  // namespace
