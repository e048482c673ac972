// Other programs' locks (flock, fcntl, lockf) and the names they leave or
// make beforehand: a held lock fails the save after a few seconds, one let go
// in time lets it through, and no name of another's stops a save or is taken.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lock_holder.h"
#include "tests/support/profile_call_hooks.h"
#include "tests/support/save_users.h"
#include "tests/support/test_files.h"
#include "platform/system/system_calls.h"
#include "save_cases.h"

namespace {

// ---- Locks -------------------------------------------------------------------

bool flockExclusive(int fd) {
  return flock(fd, LOCK_EX) == 0;
}

TEST(LockTest, HeldLockFailsTheSaveAfterAFewSeconds) {
  TempDir dir;
  const std::string before = "[s]\r\nk=old\r\n";
  std::string path = dir.write("p.ini", before);
  LockHolder holder(path, O_RDONLY, flockExclusive);
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "new", path.c_str()));
  double waited = secondsSince(start);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_GE(waited, 2.5);
  EXPECT_LT(waited, 10.0) << "the save hung";
  EXPECT_EQ(readBytes(path), before);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"p.ini"});
}

// The holder lets go once the save has found the lock held and waits.
LockHolder* waitedFor = nullptr;
int locksTried = 0;

bool letGoOnTheSecondTry(const char* call) {
  if (std::strcmp(call, "flock") == 0 && ++locksTried == 2) waitedFor->letGo();
  return false;
}

TEST(LockTest, LockLetGoInTimeLetsTheSaveThrough) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[s]\r\nk=old\r\n");
  LockHolder holder(path, O_RDONLY, flockExclusive);
  waitedFor = &holder;
  locksTried = 0;
  callHook = letGoOnTheSecondTry;
  hookEveryCall();
  BOOL ok = WritePrivateProfileStringA("s", "k", "new", path.c_str());
  restoreSystemCalls();
  callHook = nullptr;
  EXPECT_GE(locksTried, 2);
  EXPECT_TRUE(ok);
  EXPECT_EQ(readBytes(path), "[s]\r\nk=new\r\n");
}

// Whoever can read the folder can lock it: that stops no save.
TEST(LockTest, LockedFolderDoesNotMatter) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[s]\r\nk=old\r\n");
  LockHolder holder(dir.path(), O_RDONLY, flockExclusive);
  Clock::time_point start = Clock::now();
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "new", path.c_str()));
  EXPECT_LT(secondsSince(start), 2.0) << "the save waited for the folder's lock";
  EXPECT_EQ(readBytes(path), "[s]\r\nk=new\r\n");
}

// ---- Names left by others -------------------------------------------------------

TEST(TempNameTest, OthersNamesStayAndStopNothing) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[s]\r\nk=old\r\n");
  // A folder under the fixed name of earlier versions, and a file like ours
  // that a live save holds.
  ASSERT_EQ(mkdir(dir.file(".vantrel-save.tmp").c_str(), 0755), 0);
  std::string held = dir.write(".vantrel-save-00000000000000aa.tmp", "in use");
  std::set<std::string> names = {"p.ini", ".vantrel-save.tmp",
                                 ".vantrel-save-00000000000000aa.tmp"};
  // One like ours that belongs to another user.
  Ids ids;
  if (geteuid() == 0 && lookUp(&ids)) {
    std::string foreign = dir.write(".vantrel-save-00000000000000bb.tmp", "not ours");
    ASSERT_EQ(chown(foreign.c_str(), ids.daemon, ids.daemonGroup), 0);
    names.insert(".vantrel-save-00000000000000bb.tmp");
  }
  LockHolder holder(held, O_RDONLY, flockExclusive);
  for (const char* value : {"1", "2", "3"})
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", value, path.c_str()));
  EXPECT_EQ(readBytes(path), "[s]\r\nk=3\r\n");
  EXPECT_EQ(namesIn(dir.path()), names);
  EXPECT_EQ(readBytes(held), "in use");
}

// A profile whose own name looks like a temp file would be taken for a
// leftover by other saves: it is refused.
TEST(TempNameTest, ProfileUnderATempNameIsRefused) {
  TempDir dir;
  std::string path = dir.write(".vantrel-save-0123456789abcdef.tmp", "[s]\r\n");
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// Another save in the folder, made at this save's rename, cleans up the
// folder's leftovers: this save's temp file, still held, is not one of them.
std::string otherSavePath;

TEST(TempNameTest, OtherSaveAtTheRenameKeepsThisOnesTemp) {
  struct Row {
    const char* what;
    bool exists;  // replaced, else created
  } rows[] = {{"replaced", true}, {"created", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    std::string path = row.exists ? dir.write("p.ini", "[s]\r\nk=old\r\n") : dir.file("p.ini");
    otherSavePath = dir.file("q.ini");
    replaceSystemCall("rename", [](int a, const char* b, int d, const char* e, unsigned f) {
      std::string other;
      other.swap(otherSavePath);  // its own rename comes here too
      if (!other.empty()) {
        EXPECT_TRUE(WritePrivateProfileStringA("t", "k", "v", other.c_str()));
      }
      return systemCalls.rename.real(a, b, d, e, f);
    });
    BOOL ok = WritePrivateProfileStringA("s", "k", "new", path.c_str());
    DWORD error = GetLastError();
    restoreSystemCalls();
    EXPECT_TRUE(ok) << "error " << error;
    EXPECT_EQ(readBytes(path), "[s]\r\nk=new\r\n");
    EXPECT_EQ(readBytes(dir.file("q.ini")), "[t]\r\nk=v\r\n");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"p.ini", "q.ini"}));
  }
}

// ---- Record locks -----------------------------------------------------------------

enum class Lock { fcntlWrite, fcntlRead, lockf };

struct RecordLockCase {
  const char* what;
  Lock lock;
};

const RecordLockCase recordLockCases[] = {
    {"fcntl, a write lock", Lock::fcntlWrite},
    {"fcntl, a read lock", Lock::fcntlRead},
    {"lockf", Lock::lockf},
};

void PrintTo(const RecordLockCase& c, std::ostream* out) {
  *out << c.what;
}

// Each kind of POSIX record lock, as another program takes it.
bool lockWhole(int fd, short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  return fcntl(fd, F_SETLK, &whole) == 0;
}

LockHolder recordLockHolder(const std::string& path, Lock lock) {
  switch (lock) {
    case Lock::fcntlRead:
      return {path, O_RDONLY, [](int fd) { return lockWhole(fd, F_RDLCK); }};
    case Lock::fcntlWrite:
      return {path, O_RDWR, [](int fd) { return lockWhole(fd, F_WRLCK); }};
    default:
      return {path, O_RDWR, [](int fd) { return lockf(fd, F_TLOCK, 0) == 0; }};
  }
}

class RecordLockTest : public testing::TestWithParam<RecordLockCase> {};

TEST_P(RecordLockTest, HeldLockFailsTheSaveAfterAFewSeconds) {
  TempDir dir;
  std::string path = dir.write("p.ini", before);
  LockHolder holder = recordLockHolder(path, GetParam().lock);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(save(path));
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_GE(waited, 2.5);
  EXPECT_LT(waited, 10.0) << "the save hung";
  EXPECT_EQ(readBytes(path), before);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"p.ini"});
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordLockTest, testing::ValuesIn(recordLockCases));

// While a save writes, a program that asks for either kind of lock on the
// file is told it is taken.
std::string lockedPath;
int lockTries = 0, lockRefusals = 0;

TEST(RecordLockTest, OthersSeeTheSavesLocks) {
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "in place" : "replaced");
    TempDir dir;
    lockedPath = dir.write("p.ini", before);
    if (linked) {
      ASSERT_EQ(link(lockedPath.c_str(), dir.file("q.ini").c_str()), 0);
    }
    lockTries = lockRefusals = 0;
    // At the first sync: the new content's, or the backup's.
    replaceSystemCall("fsync", [](int fd) {
      if (lockTries > 0) return systemCalls.fsync.real(fd);
      int other = open(lockedPath.c_str(), O_RDWR);
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      ++lockTries;
      // A record lock of this process conflicts with the save's own
      // (open file description) lock, as another process's would.
      if (fcntl(other, F_SETLK, &whole) != 0 && (errno == EAGAIN || errno == EACCES))
        ++lockRefusals;
      if (flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) ++lockRefusals;
      close(other);
      return systemCalls.fsync.real(fd);
    });
    BOOL ok = save(lockedPath);
    restoreSystemCalls();
    EXPECT_TRUE(ok) << "error " << GetLastError();
    EXPECT_EQ(lockTries, 1);
    EXPECT_EQ(lockRefusals, 2) << "not both kinds of lock are taken";
  }
}

// ---- Names made beforehand --------------------------------------------------------

// Another user makes the names that backups of p.ini once had, and a hundred
// more: the save in place goes through and leaves their files alone.
TEST(BackupNameTest, NamesMadeBeforehandBlockNoSave) {
  TempDir dir;
  std::string path = dir.write("p.ini", before);
  ASSERT_EQ(link(path.c_str(), dir.file("q.ini").c_str()), 0);
  std::set<std::string> names = {"p.ini", "q.ini"};
  Ids ids;
  bool other = geteuid() == 0 && lookUp(&ids);
  for (int n = 1; n <= 100; ++n) {
    std::string name = "p.ini.vantrel-backup" + (n > 1 ? "." + std::to_string(n) : "");
    std::string made = dir.write(name, "not ours");
    if (other) {
      ASSERT_EQ(chown(made.c_str(), ids.nobody, ids.nogroup), 0);
    }
    names.insert(name);
  }
  EXPECT_TRUE(save(path)) << "error " << GetLastError();
  EXPECT_EQ(readBytes(path), after);
  EXPECT_EQ(namesIn(dir.path()), names);
  EXPECT_EQ(readBytes(dir.file("p.ini.vantrel-backup.100")), "not ours");
}

// The state folder that backups go to when the file's folder takes no new
// files, made beforehand by someone else or open to others: nobody's save
// puts no backup there (another user could swap it for content of theirs,
// which a restore would bring back), and fails instead.
struct StateFolderCase {
  const char* what;
  bool othersFolder;  // daemon's, else the saver's own
  mode_t mode;
};

const StateFolderCase stateFolderCases[] = {
    {"another user's, that the saver's group may write", true, 0770},
    {"the saver's own, which anyone may write", false, 0777},
};

void PrintTo(const StateFolderCase& c, std::ostream* out) {
  *out << c.what;
}

class StateFolderTest : public testing::TestWithParam<StateFolderCase> {};

TEST_P(StateFolderTest, TakesNoBackup) {
  const StateFolderCase& c = GetParam();
  Ids ids;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to save as nobody";
  if (!lookUp(&ids)) GTEST_SKIP() << "no daemon or nobody here";
  User saver{ids.nobody, ids.nogroup, {ids.nogroup}};
  StateFolder state;
  std::string backups = state.backups(saver.uid);
  std::string home = backups.substr(0, backups.rfind("/vantrel/"));
  ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((home + "/vantrel").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(backups.c_str(), c.mode), 0);
  ASSERT_EQ(chmod(backups.c_str(), c.mode), 0);
  uid_t owner = c.othersFolder ? ids.daemon : saver.uid;
  ASSERT_EQ(chown((home + "/vantrel").c_str(), owner, ids.nogroup), 0);
  ASSERT_EQ(chown(backups.c_str(), owner, ids.nogroup), 0);
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  std::string path = dir.write("p.ini", before);
  ASSERT_EQ(chown(path.c_str(), saver.uid, saver.gid), 0);

  SaveResult result = saveAs(saver, path, "new");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(readBytes(path), before);
  EXPECT_TRUE(namesIn(backups).empty());
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"p.ini"});
}

INSTANTIATE_TEST_SUITE_P(Cases, StateFolderTest, testing::ValuesIn(stateFolderCases));

}  // namespace
