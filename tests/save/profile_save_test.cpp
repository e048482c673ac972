// The writer on the real file system, as the users who save: owner, group,
// mode and links stay; locks held by others, names left by others and
// programs that append do not lose or block a save; a save killed at any of
// its calls leaves the file whole, or torn beside a whole backup of it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "lock_holder.h"
#include "tests/support/profile_call_hooks.h"
#include "tests/support/save_users.h"
#include "tests/support/test_files.h"

namespace {

using Clock = std::chrono::steady_clock;

struct stat statOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// A profile of about `size` bytes whose section [s] with k=old comes first,
// so that a longer value moves every byte after it.
std::string profileOf(size_t size) {
  std::string text = "[s]\r\nk=old\r\n[pad]\r\n";
  for (int i = 0; text.size() < size; ++i) text += "line" + std::to_string(i) + "=some value\r\n";
  return text;
}

std::string replaced(std::string text, const std::string& value) {
  size_t at = text.find("k=old");
  return text.replace(at + 2, 3, value);
}

// How the backups of the file at `path` begin in the state folder: its full
// path, with '%' written "%25" and '/' "%2F".
std::string stateBackupBase(const std::string& path) {
  char real[PATH_MAX];
  std::string name = realpath(path.c_str(), real) ? real : path, base;
  for (char c : name) base += c == '%' ? "%25" : c == '/' ? "%2F" : std::string(1, c);
  return base;
}

// ---- Users -------------------------------------------------------------------

enum class Saver { root, nobody, staffMember, daemon };

struct IdentityCase {
  const char* what;
  Saver saver;
  Saver owner;      // of the file: root, nobody or daemon
  bool staffGroup;  // the file's group is staff, else the owner's own
  mode_t mode;
  mode_t folderMode;  // of a folder root owns
  bool linked;        // the file has a second name
  DWORD error;        // ERROR_SUCCESS: the save goes through
  bool inPlace;       // the file is the same inode afterwards
};

const IdentityCase identityCases[] = {
    {"root, its own file: replaced", Saver::root, Saver::root, false, 0644, 0755, false,
     ERROR_SUCCESS, false},
    {"root, daemon:staff 0664: replaced and given back", Saver::root, Saver::daemon, true, 0664,
     0755, false, ERROR_SUCCESS, false},
    {"root, a set-group-id file: the bit stays", Saver::root, Saver::daemon, true, 02664, 0755,
     false, ERROR_SUCCESS, false},
    {"root, a hard link: in place", Saver::root, Saver::root, false, 0644, 0755, true,
     ERROR_SUCCESS, true},
    {"a staff member, daemon:staff 0664: in place", Saver::staffMember, Saver::daemon, true, 0664,
     0777, false, ERROR_SUCCESS, true},
    {"a staff member, in a sticky folder", Saver::staffMember, Saver::daemon, true, 0664, 01777,
     false, ERROR_SUCCESS, true},
    {"nobody, not in staff, daemon:staff 0664: denied", Saver::nobody, Saver::daemon, true, 0664,
     0777, false, ERROR_ACCESS_DENIED, false},
    {"nobody, daemon's 0644 file: denied", Saver::nobody, Saver::daemon, false, 0644, 0777, false,
     ERROR_ACCESS_DENIED, false},
    {"nobody, its own file: replaced", Saver::nobody, Saver::nobody, false, 0640, 0777, false,
     ERROR_SUCCESS, false},
    {"nobody, its own file in root's folder: in place", Saver::nobody, Saver::nobody, false, 0644,
     0755, false, ERROR_SUCCESS, true},
    {"nobody, daemon's 0666 file in root's folder: in place", Saver::nobody, Saver::daemon, false,
     0666, 0755, false, ERROR_SUCCESS, true},
    {"nobody, its own file of a group it is not in: in place", Saver::nobody, Saver::nobody, true,
     0664, 0777, false, ERROR_SUCCESS, true},
    {"nobody, its own hard link: in place", Saver::nobody, Saver::nobody, false, 0644, 0777, true,
     ERROR_SUCCESS, true},
    // The kernel clears set-id bits on a write by a user without CAP_FSETID.
    {"nobody, its own set-user-id file: replaced, the bit stays", Saver::nobody, Saver::nobody,
     false, 04755, 0777, false, ERROR_SUCCESS, false},
    {"nobody, its own set-group-id file in root's folder: in place, the bit stays", Saver::nobody,
     Saver::nobody, false, 02775, 0755, false, ERROR_SUCCESS, true},
    {"nobody, its own read-only file: denied", Saver::nobody, Saver::nobody, false, 0444, 0777,
     false, ERROR_ACCESS_DENIED, false},
};

void PrintTo(const IdentityCase& c, std::ostream* out) {
  *out << c.what;
}

class IdentityTest : public testing::TestWithParam<IdentityCase> {};

TEST_P(IdentityTest, OwnerGroupModeAndLinksStay) {
  const IdentityCase& c = GetParam();
  Ids ids;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  if (!lookUp(&ids)) GTEST_SKIP() << "no daemon, nobody, staff or nogroup here";
  auto user = [&](Saver who) -> User {
    switch (who) {
      case Saver::root:
        return {0, 0, {0}};
      case Saver::nobody:
        return {ids.nobody, ids.nogroup, {ids.nogroup}};
      case Saver::staffMember:
        return {ids.nobody, ids.nogroup, {ids.nogroup, ids.staff}};
      case Saver::daemon:
        return {ids.daemon, ids.daemonGroup, {ids.daemonGroup}};
    }
    return {};
  };
  StateFolder state;
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  std::string folder = dir.file("f");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
  const std::string before = "; settings\r\n[s]\r\nk=old\r\n";
  std::string path = dir.write("f/p.ini", before);
  User owner = user(c.owner);
  ASSERT_EQ(chown(path.c_str(), owner.uid, c.staffGroup ? ids.staff : owner.gid), 0);
  ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
  std::set<std::string> names = {"p.ini"};
  if (c.linked) {
    ASSERT_EQ(link(path.c_str(), (folder + "/q.ini").c_str()), 0);
    names.insert("q.ini");
  }
  struct stat old = statOf(path);

  SaveResult result = saveAs(user(c.saver), path, "new");
  EXPECT_EQ(result.ok, c.error == ERROR_SUCCESS);
  EXPECT_EQ(result.error, c.error);
  std::string after = c.error == ERROR_SUCCESS ? "; settings\r\n[s]\r\nk=new\r\n" : before;
  EXPECT_EQ(readBytes(path), after);
  struct stat now = statOf(path);
  EXPECT_EQ(now.st_uid, old.st_uid);
  EXPECT_EQ(now.st_gid, old.st_gid);
  EXPECT_EQ(now.st_mode & 07777, old.st_mode & 07777);
  if (c.error == ERROR_SUCCESS) {
    EXPECT_EQ(now.st_ino == old.st_ino, c.inPlace);
  }
  if (c.linked) {
    EXPECT_EQ(readBytes(folder + "/q.ini"), after);
  }
  EXPECT_EQ(namesIn(folder), names);
  EXPECT_TRUE(state.backupNames().empty());
  // The owner can still save its own file.
  if (c.error == ERROR_SUCCESS) {
    SaveResult again = saveAs(owner, path, "owner's");
    EXPECT_TRUE(again.ok) << "error " << again.error;
    EXPECT_EQ(readBytes(path), "; settings\r\n[s]\r\nk=owner's\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, IdentityTest, testing::ValuesIn(identityCases));

// Extended attributes go with a replaced file.
TEST(IdentityTest, AttributesStay) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[s]\r\nk=old\r\n");
  if (setxattr(path.c_str(), "user.origin", "kept", 4, 0) != 0)
    GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
  ino_t old = statOf(path).st_ino;
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "new", path.c_str()));
  EXPECT_NE(statOf(path).st_ino, old) << "expected a replaced file";
  char value[16] = "";
  EXPECT_EQ(getxattr(path.c_str(), "user.origin", value, sizeof value), 4);
  EXPECT_EQ(std::string(value, 4), "kept");
}

// Mounts that unmount themselves; tests that need one skip without root.
class Tmpfs {
 public:
  explicit Tmpfs(std::string at) : at_(std::move(at)) {}
  ~Tmpfs() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  bool mount(const char* options) {
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", 0, options) == 0;
    return mounted_;
  }

 private:
  std::string at_;
  bool mounted_ = false;
};

// On a small tmpfs: replaced, in place, and in place when the disk fills up
// under the backup or under the growing file.
TEST(TmpfsTest, SavesAndFullDisk) {
  StateFolder state;
  TempDir dir;
  std::string folder = dir.file("small");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  Tmpfs tmpfs(folder);
  if (!tmpfs.mount("size=64k")) GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
  struct Row {
    const char* what;
    size_t size;
    bool linked;
    size_t valueSize;
    DWORD error;
  } rows[] = {
      {"replaced", 8 * 1024, false, 3, ERROR_SUCCESS},
      {"in place", 8 * 1024, true, 3, ERROR_SUCCESS},
      {"no room for the backup", 40 * 1024, true, 3, ERROR_DISK_FULL},
      {"no room for the grown file", 20 * 1024, true, 30 * 1024, ERROR_DISK_FULL},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string before = profileOf(row.size);
    std::string path = folder + "/p.ini";
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, before.data(), before.size()), static_cast<ssize_t>(before.size()));
    close(fd);
    std::set<std::string> names = {"p.ini"};
    if (row.linked) {
      ASSERT_EQ(link(path.c_str(), (folder + "/q.ini").c_str()), 0);
      names.insert("q.ini");
    }
    std::string value(row.valueSize, 'v');
    BOOL ok = WritePrivateProfileStringA("s", "k", value.c_str(), path.c_str());
    EXPECT_EQ(ok, row.error == ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), row.error);
    EXPECT_TRUE(readBytes(path) == (ok ? replaced(before, value) : before));
    EXPECT_EQ(namesIn(folder), names);
    for (const std::string& name : names) unlink((folder + "/" + name).c_str());
  }
}

// ---- Locks -------------------------------------------------------------------

bool flockExclusive(int fd) {
  return flock(fd, LOCK_EX) == 0;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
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

// ---- Files that change during a save --------------------------------------------

// Appends a line to `appendTo` from inside the save, at the call that `when`
// names: as another program would between the save's read and its rename.
std::string appendTo;
int appendsLeft = 0;
int appended = 0;

void appendLine() {
  if (appendsLeft == 0) return;
  --appendsLeft;
  int fd = open(appendTo.c_str(), O_WRONLY | O_APPEND);
  std::string line = "log" + std::to_string(++appended) + "=line\r\n";
  if (fd >= 0 && write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
  }
  close(fd);
}

// The calls before which a line is appended.
enum class At {
  check,         // the first fsync of each attempt: the new content's (or the backup's)
  rename,        // the rename, right after the check
  inPlaceWrite,  // each write into the file itself, in place
};

struct ChangeCase {
  const char* what;
  bool linked;  // saved in place
  At at;
  int appends;  // lines appended, one at each such call
  DWORD error;
  const char* text = "new";  // than "old": as long, shorter or longer
  bool noRoom = false;       // the new content's tail finds the disk full
};

const ChangeCase changeCases[] = {
    // An append leaves what the save read as it was: no new start.
    {"an append before the check: carried over", false, At::check, 1, ERROR_SUCCESS},
    {"an append at each sync: all carried over", false, At::check, 2, ERROR_SUCCESS},
    {"an append after the check: carried over", false, At::rename, 1, ERROR_SUCCESS},
    {"in place, an append before the check", true, At::check, 1, ERROR_SUCCESS},
    {"in place, an append at each sync", true, At::check, 2, ERROR_SUCCESS},
    {"in place, as long: a line appended while it is written stays", true, At::inPlaceWrite, 1,
     ERROR_SUCCESS},
    {"in place, shorter: lines appended while it is written move up after it", true,
     At::inPlaceWrite, 2, ERROR_SUCCESS, "n"},
    {"in place, longer: lines appended while it is written go after its tail", true,
     At::inPlaceWrite, 2, ERROR_SUCCESS, "a longer value"},
    {"in place, longer, no room for the tail: the old content and the line stay", true,
     At::inPlaceWrite, 1, ERROR_DISK_FULL, "a longer value", true},
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.what;
}

class ChangeTest : public testing::TestWithParam<ChangeCase> {};

struct stat appendTarget;

bool isAppendTarget(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && info.st_dev == appendTarget.st_dev &&
         info.st_ino == appendTarget.st_ino;
}

TEST_P(ChangeTest, AppendedLinesAreKept) {
  const ChangeCase& c = GetParam();
  TempDir dir;
  const std::string before = "[s]\r\nk=old\r\n";
  std::string path = dir.write("p.ini", before);
  if (c.linked) {
    ASSERT_EQ(link(path.c_str(), dir.file("q.ini").c_str()), 0);
  }
  appendTo = path;
  appendTarget = statOf(path);
  appendsLeft = c.appends;
  appended = 0;
  switch (c.at) {
    case At::check:
      replaceSystemCall("fsync", [](int fd) {
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) appendLine();
        return systemCalls.fsync.real(fd);
      });
      break;
    case At::rename:
      replaceSystemCall("rename", [](int a, const char* b, int d, const char* e, unsigned f) {
        appendLine();
        return systemCalls.rename.real(a, b, d, e, f);
      });
      break;
    case At::inPlaceWrite:
      replaceSystemCall("pwrite", [](int fd, const void* data, size_t size, off_t at) {
        if (isAppendTarget(fd)) appendLine();
        return systemCalls.pwrite.real(fd, data, size, at);
      });
      break;
  }
  if (c.noRoom) {
    replaceSystemCall("write", [](int fd, const void* data, size_t size) -> ssize_t {
      if (!isAppendTarget(fd)) return systemCalls.write.real(fd, data, size);
      errno = ENOSPC;
      return -1;
    });
  }
  BOOL ok = WritePrivateProfileStringA("s", "k", c.text, path.c_str());
  DWORD error = GetLastError();
  restoreSystemCalls();
  EXPECT_EQ(ok, c.error == ERROR_SUCCESS);
  EXPECT_EQ(error, c.error);
  std::string lines;
  for (int i = 1; i <= appended; ++i) lines += "log" + std::to_string(i) + "=line\r\n";
  EXPECT_EQ(appended, c.appends);
  EXPECT_EQ(readBytes(path), (ok ? "[s]\r\nk=" + std::string(c.text) + "\r\n" : before) + lines);
  if (c.linked) {
    EXPECT_EQ(readBytes(dir.file("q.ini")), readBytes(path));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangeTest, testing::ValuesIn(changeCases));

// Another program changes a line the save read, at the save's first sync
// (the new content's, or the backup's): the save starts again from the
// changed file, and gives up when each of its three readings was changed.
// (A change of the old value alone would not matter: the new one replaces it.)
int changesLeft = 0;
int changesMade = 0;

TEST(ChangeTest, ChangedFileStartsTheSaveAgain) {
  struct Row {
    const char* what;
    bool linked;
    int changes;
    DWORD error;
    const char* result;
  } rows[] = {
      {"replaced, one change", false, 1, ERROR_SUCCESS, "[s]\r\nk=new\r\nx=ab1\r\n"},
      {"replaced, a change at every reading", false, 3, ERROR_SHARING_VIOLATION,
       "[s]\r\nk=old\r\nx=ab3\r\n"},
      {"in place, one change", true, 1, ERROR_SUCCESS, "[s]\r\nk=new\r\nx=ab1\r\n"},
      {"in place, a change at every reading", true, 3, ERROR_SHARING_VIOLATION,
       "[s]\r\nk=old\r\nx=ab3\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    appendTo = dir.write("p.ini", "[s]\r\nk=old\r\nx=abc\r\n");
    if (row.linked) {
      ASSERT_EQ(link(appendTo.c_str(), dir.file("q.ini").c_str()), 0);
    }
    appendTarget = statOf(appendTo);
    changesLeft = row.changes;
    changesMade = 0;
    bool synced = false;
    static bool* syncedNow;
    syncedNow = &synced;
    replaceSystemCall("fsync", [](int fd) {
      struct stat info;
      if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && !*syncedNow && changesLeft > 0) {
        *syncedNow = true;
        --changesLeft;
        std::string value = "ab" + std::to_string(++changesMade);
        int other = open(appendTo.c_str(), O_WRONLY);
        if (other < 0 || pwrite(other, value.data(), 3, 14) != 3) ADD_FAILURE();
        close(other);
      }
      return systemCalls.fsync.real(fd);
    });
    // Each reading gets one change: the first sync of each.
    replaceSystemCall("openat", [](int folder, const char* name, int flags, mode_t mode) {
      if (std::strcmp(name, "p.ini") == 0 && (flags & O_APPEND) == 0) *syncedNow = false;
      return systemCalls.openat.real(folder, name, flags, mode);
    });
    BOOL ok = WritePrivateProfileStringA("s", "k", "new", appendTo.c_str());
    DWORD error = GetLastError();
    restoreSystemCalls();
    EXPECT_EQ(ok, row.error == ERROR_SUCCESS);
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(changesMade, row.changes);
    EXPECT_EQ(readBytes(appendTo), row.result);
  }
}

// Another program saves the file its own way in the instant between the
// save's last look and its rename: an editor that renames its new file over
// the name (vim, sed -i), or one that removes the file. Its change is not
// undone: the save starts again from what is there now, and gives up when
// that keeps happening.
enum class OtherSave { renamed, removed };
OtherSave otherSave;
int otherSavesLeft = 0;
std::string otherFolder;

int renameAfterOthers(int fromFolder, const char* from, int toFolder, const char* to,
                      unsigned flags) {
  // Once for each new file: not again when the save swaps names back.
  static std::string lastFrom;
  if (otherSavesLeft > 0 && std::strncmp(from, ".vantrel-save-", 14) == 0 &&
      std::strncmp(to, "p.ini", 5) == 0 && lastFrom != from) {
    lastFrom = from;
    --otherSavesLeft;
    std::string path = otherFolder + "/p.ini";
    if (otherSave == OtherSave::removed) {
      unlink(path.c_str());
    } else {
      std::string theirs = otherFolder + "/p.ini~";
      std::FILE* out = std::fopen(theirs.c_str(), "wb");
      std::string text = "[s]\r\nk=old\r\neditor=" + std::to_string(otherSavesLeft) + "\r\n";
      if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size())
        ADD_FAILURE() << "the editor could not save";
      if (out != nullptr) std::fclose(out);
      if (rename(theirs.c_str(), path.c_str()) != 0) ADD_FAILURE() << "the editor's rename failed";
    }
  }
  return systemCalls.rename.real(fromFolder, from, toFolder, to, flags);
}

TEST(ChangeTest, OtherProgramsSaveBeforeTheRenameIsKept) {
  struct Row {
    const char* what;
    OtherSave how;
    int times;
    DWORD error;
    const char* result;
    bool linked = false;  // saved in place: the editor comes as its backup is named
  } rows[] = {
      {"an editor's save by rename", OtherSave::renamed, 1, ERROR_SUCCESS,
       "[s]\r\nk=new\r\neditor=0\r\n"},
      {"an editor's save by rename, in place", OtherSave::renamed, 1, ERROR_SUCCESS,
       "[s]\r\nk=new\r\neditor=0\r\n", true},
      {"an editor's save before every rename", OtherSave::renamed, 3, ERROR_SHARING_VIOLATION,
       "[s]\r\nk=old\r\neditor=0\r\n"},
      {"the file removed", OtherSave::removed, 1, ERROR_SUCCESS, "[s]\r\nk=new\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string before = "[s]\r\nk=old\r\nmine=1\r\n";
    std::string path = dir.write("p.ini", before);
    std::set<std::string> names = {"p.ini"};
    if (row.linked) {
      ASSERT_EQ(link(path.c_str(), dir.file("q.ini").c_str()), 0);
      names.insert("q.ini");
    }
    otherFolder = dir.path();
    otherSave = row.how;
    otherSavesLeft = row.times;
    replaceSystemCall("rename", renameAfterOthers);
    BOOL ok = WritePrivateProfileStringA("s", "k", "new", path.c_str());
    DWORD error = GetLastError();
    restoreSystemCalls();
    EXPECT_EQ(otherSavesLeft, 0) << "the other program did not get its turn";
    EXPECT_EQ(ok, row.error == ERROR_SUCCESS);
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(readBytes(path), row.result);
    // The file the editor took the name from is another now, and as it was.
    if (row.linked) {
      EXPECT_EQ(readBytes(dir.file("q.ini")), before);
    }
    EXPECT_EQ(namesIn(dir.path()), names);
  }
}

// A logger that opens, appends a line and closes, again and again, while the
// file is saved: every line is there once, and so is the last value. In
// place, each value is longer than the last, so that every save's tail meets
// the logger's lines.
TEST(ChangeTest, ConcurrentAppenderLosesNoLine) {
  struct Row {
    const char* what;
    bool linked;  // saved in place
  } rows[] = {{"replaced", false}, {"in place", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto value = [&](int i) { return row.linked ? std::string(i + 1, 'v') : std::to_string(i); };
    TempDir dir;
    std::string path = dir.write("p.ini", "[s]\r\nk=old\r\n[log]\r\n");
    if (row.linked) {
      ASSERT_EQ(link(path.c_str(), dir.file("q.ini").c_str()), 0);
    }
    const int lines = 400;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < lines; ++i) {
        int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        std::string line = "line" + std::to_string(i) + "=x\r\n";
        if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
          _exit(1);
        close(fd);
        usleep(250);
      }
      _exit(0);
    }
    int saved = 0;
    for (int i = 0; i < 200; ++i)
      if (WritePrivateProfileStringA("s", "k", value(i).c_str(), path.c_str())) saved = i;
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string after = readBytes(path);
    EXPECT_EQ(after.rfind("[s]\r\nk=" + value(saved) + "\r\n[log]\r\n", 0), 0u);
    for (int i = 0; i < lines; ++i) {
      std::string line = "\nline" + std::to_string(i) + "=x\r\n";
      size_t at = after.find(line);
      EXPECT_NE(at, std::string::npos) << "lost " << line;
      if (at != std::string::npos) {
        EXPECT_EQ(after.find(line, at + 1), std::string::npos) << line;
      }
    }
  }
}

// A program appends a line every 2 ms while the 4 MiB file is saved. So
// that it does append while every save reads, whatever the machine's speed,
// every 16th read of the save waits until it has appended one more line:
// every save goes through all the same, and every line is there once.
int appenderLines = -1;  // one byte for each line appended
int readsSeen = 0;
int appendsAwaited = 0;

bool awaitAnAppend(const char* call) {
  if ((std::strcmp(call, "read") == 0 || std::strcmp(call, "pread") == 0) &&
      ++readsSeen % 16 == 0) {
    char c = 0;
    if (read(appenderLines, &c, 1) != 1) ADD_FAILURE() << "the appender stopped";
    ++appendsAwaited;
  }
  return false;
}

TEST(ChangeTest, SteadyAppenderDoesNotStopSaves) {
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "in place" : "replaced");
    TempDir dir;
    std::string path = dir.write("p.ini", profileOf(4 << 20));
    if (linked) {
      ASSERT_EQ(link(path.c_str(), dir.file("q.ini").c_str()), 0);
    }
    int lines[2];
    ASSERT_EQ(pipe(lines), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(lines[0]);
      for (int i = 0;; ++i) {
        int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        std::string line = "log" + std::to_string(i) + "=x\r\n";
        if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
          _exit(1);
        close(fd);
        // Blocks once the pipe is full: the test reads as far as it waits.
        if (write(lines[1], "l", 1) != 1) _exit(1);
        usleep(2000);
      }
    }
    close(lines[1]);
    appenderLines = lines[0];
    readsSeen = 0;
    appendsAwaited = 0;
    callHook = awaitAnAppend;
    hookEveryCall();
    for (int i = 0; i < 5; ++i) {
      std::string value = std::string(static_cast<size_t>(i) + 1, 'v');
      EXPECT_TRUE(WritePrivateProfileStringA("s", "k", value.c_str(), path.c_str()))
          << "save " << i << ": error " << GetLastError();
    }
    restoreSystemCalls();
    callHook = nullptr;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(lines[0]);
    std::string after = readBytes(path);
    EXPECT_EQ(after.rfind("[s]\r\nk=vvvvv\r\n", 0), 0u);
    // Replaced, a line appended to the new file can come before the last
    // ones copied from the old: each is there once, not always in order.
    int count = 0;
    for (;; ++count) {
      std::string line = "\nlog" + std::to_string(count) + "=x\r\n";
      size_t at = after.find(line);
      if (at == std::string::npos) break;
      EXPECT_EQ(after.find(line, at + 1), std::string::npos) << line << " is there twice";
    }
    // Each save read the whole file, 64 blocks at least.
    EXPECT_GE(appendsAwaited, 5 * 4);
    EXPECT_GE(count, appendsAwaited) << "a line appended during a save is lost";
    EXPECT_EQ(after.find("\nlog" + std::to_string(count + 1) + "=x"), std::string::npos)
        << "log" << count << " is lost";
  }
}

// Lines appended after the check that cannot be copied after the new content
// (the disk is full) are lost with the old file: the save says so.
TEST(ChangeTest, FailedCopyOfAppendedLinesIsReported) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[s]\r\nk=old\r\n");
  appendTo = path;
  appendsLeft = 1;
  appended = 0;
  replaceSystemCall("rename", [](int a, const char* b, int d, const char* e, unsigned f) {
    appendLine();
    return systemCalls.rename.real(a, b, d, e, f);
  });
  replaceSystemCall("write", [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  BOOL ok = WritePrivateProfileStringA("s", "k", "new", path.c_str());
  DWORD error = GetLastError();
  restoreSystemCalls();
  EXPECT_EQ(appended, 1);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, ERROR_DISK_FULL);
  EXPECT_EQ(readBytes(path), "[s]\r\nk=new\r\n");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"p.ini"});
}

// A program that holds the file open while it is saved: one that appends
// (exec 3>>p.ini) and one that reads it again later (tail -f). The file is
// written in place, so that what it writes afterwards reaches the saved
// file, and what it reads is the saved content.
TEST(ChangeTest, FileHeldOpenByAnotherIsWrittenInPlace) {
  struct Row {
    const char* what;
    int flags;
  } rows[] = {{"appending", O_WRONLY | O_APPEND}, {"reading", O_RDONLY}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    std::string path = dir.write("p.ini", "[s]\r\nk=old\r\n");
    struct stat old = statOf(path);
    int held = open(path.c_str(), row.flags | O_CLOEXEC);
    ASSERT_GE(held, 0);
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "new", path.c_str()));
    EXPECT_EQ(statOf(path).st_ino, old.st_ino) << "the file was replaced";
    std::string seen(64, '\0');
    if (row.flags == O_RDONLY) {
      ssize_t n = pread(held, seen.data(), seen.size(), 0);
      seen.resize(n > 0 ? static_cast<size_t>(n) : 0);
      EXPECT_EQ(seen, "[s]\r\nk=new\r\n");
    } else {
      EXPECT_EQ(write(held, "x=1\r\n", 5), 5);
      EXPECT_EQ(readBytes(path), "[s]\r\nk=new\r\nx=1\r\n");
    }
    close(held);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"p.ini"});
    // Once nobody else has it open, it is replaced again.
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "next", path.c_str()));
    EXPECT_NE(statOf(path).st_ino, old.st_ino);
  }
}

// A logger that opens the file after the save's look for other openers,
// right before the rename, and writes a line every 100 us goes on writing
// into the old file after the rename. The save follows it for a moment, not
// for as long as it writes; what it copied is the logger's first lines, in
// order.
int loggerGo = -1;
int loggerWrote = -1;

TEST(ChangeTest, HeldOpenLoggerDoesNotHoldUpTheSave) {
  TempDir dir;
  const std::string saved = "[s]\r\nk=new\r\n";
  std::string path = dir.write("p.ini", "[s]\r\nk=old\r\n");
  auto line = [](int i) { return "log" + std::to_string(i) + "=line\r\n"; };
  int go[2], wrote[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(wrote), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c = 0;
    if (read(go[0], &c, 1) != 1) _exit(1);
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0) _exit(1);
    // For 5 s, longer than any save may take.
    Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    for (int i = 1; Clock::now() < until; ++i) {
      std::string text = line(i);
      if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(1);
      if (i == 1 && write(wrote[1], &c, 1) != 1) _exit(1);
      usleep(100);
    }
    _exit(0);
  }
  close(go[0]);
  close(wrote[1]);
  loggerGo = go[1];
  loggerWrote = wrote[0];
  // Right before the rename, after the check; the rename comes once the
  // logger has written its first line.
  replaceSystemCall("rename", [](int a, const char* b, int d, const char* e, unsigned f) {
    char c = 0;
    if (loggerGo >= 0 && (write(loggerGo, &c, 1) != 1 || read(loggerWrote, &c, 1) != 1))
      ADD_FAILURE();
    loggerGo = -1;
    return systemCalls.rename.real(a, b, d, e, f);
  });
  Clock::time_point start = Clock::now();
  BOOL ok = WritePrivateProfileStringA("s", "k", "new", path.c_str());
  double took = secondsSince(start);
  restoreSystemCalls();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(go[1]);
  close(loggerWrote);
  EXPECT_TRUE(ok);
  EXPECT_LT(took, 2.0) << "the save followed the logger for as long as it wrote";
  std::string after = readBytes(path);
  ASSERT_EQ(after.compare(0, saved.size(), saved), 0);
  std::string copied = after.substr(saved.size());
  std::string stream;
  for (int i = 1; stream.size() < copied.size(); ++i) stream += line(i);
  EXPECT_GE(copied.size(), line(1).size()) << "the first line was not copied";
  EXPECT_TRUE(stream.compare(0, copied.size(), copied) == 0) << "not the logger's lines in order";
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

}  // namespace
