// Saves of files that other users and programs have set up: planted links,
// a folder's default ACL, privileges that a write takes away, a mount point,
// record locks, and backup names made beforehand. Each once lost, leaked or
// blocked a save.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <signal.h>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/system/system_calls.h"
#include "lock_holder.h"
#include "tests/support/save_users.h"
#include "tests/support/test_files.h"

namespace {

const std::string before = "[s]\r\nk=old\r\n";
const std::string after = "[s]\r\nk=new\r\n";

bool save(const std::string& path) {
  return WritePrivateProfileStringA("s", "k", "new", path.c_str());
}

// The value of the attribute `name` of `path`, or "absent".
std::string attributeOf(const std::string& path, const char* name) {
  char value[256];
  ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "absent" : std::string(value, static_cast<size_t>(n));
}

// ---- Links of /proc -------------------------------------------------------------

// `sleep 30 < f.ini &` and a save through /proc/$!/fd/0: the link stands for
// the open file, whatever its text says. The text of a removed file's,
// "f.ini (deleted)", names no file to be made; one still named is saved
// under its name.
struct ProcLinkCase {
  const char* what;
  bool removed;
  bool byNobody;  // the process that holds the file open is another user's
};

void PrintTo(const ProcLinkCase& c, std::ostream* out) {
  *out << c.what;
}

const ProcLinkCase procLinkCases[] = {
    {"Removed", true, false},
    {"RemovedHeldByAnotherUser", true, true},
    {"StillNamed", false, false},
};

class ProcLinkTest : public testing::TestWithParam<ProcLinkCase> {};

TEST_P(ProcLinkTest, SavesTheFileItsNameNamesOrNone) {
  const ProcLinkCase& c = GetParam();
  Ids ids{};
  if (c.byNobody && (geteuid() != 0 || !lookUp(&ids))) GTEST_SKIP() << "needs root and nobody";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  std::string path = dir.write("f.ini", before);
  chmod(path.c_str(), 0666);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = open(path.c_str(), O_RDONLY);
    bool held =
        fd >= 0 && dup2(fd, 0) == 0 && (!c.byNobody || become(User{ids.nobody, ids.nogroup, {}}));
    if (write(ready[1], &held, 1) != 1 || !held) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  bool held = false;
  EXPECT_EQ(read(ready[0], &held, 1), 1);
  close(ready[0]);
  ASSERT_TRUE(held);
  if (c.removed) {
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
  std::string link = "/proc/" + std::to_string(child) + "/fd/0";
  SetLastError(ERROR_SUCCESS);
  BOOL ok = WritePrivateProfileStringA("s", "k", "new", link.c_str());
  DWORD error = GetLastError();
  std::string open = readBytes(link);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  if (c.removed) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ERROR_CANT_RESOLVE_FILENAME);
    EXPECT_EQ(open, before);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{});
  } else {
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(readBytes(path), after);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"f.ini"});
  }
}

INSTANTIATE_TEST_SUITE_P(Attacks, ProcLinkTest, testing::ValuesIn(procLinkCases),
                         [](const auto& info) { return std::string(info.param.what); });

// ---- Planted links ---------------------------------------------------------------

enum class LinkOwner { otherUser, saver, folderOwner };

struct PlantedCase {
  const char* what;
  LinkOwner owner;
  bool dangling;  // to a name in root's private folder that is not there
  bool followed;
  bool ofFolder = false;  // the link is a folder of the saved path: to root's private one
};

const PlantedCase plantedCases[] = {
    {"another user's link to root's private file", LinkOwner::otherUser, false, false},
    {"another user's dangling link into root's private folder", LinkOwner::otherUser, true, false},
    {"the saver's own link", LinkOwner::saver, false, true},
    {"a link of the folder's owner", LinkOwner::folderOwner, false, true},
    {"another user's link to root's private folder, in the path", LinkOwner::otherUser, false,
     false, true},
    {"another user's folder link, to a new file", LinkOwner::otherUser, true, false, true},
    {"the folder owner's folder link, in the path", LinkOwner::folderOwner, false, true, true},
};

void PrintTo(const PlantedCase& c, std::ostream* out) {
  *out << c.what;
}

class PlantedLinkTest : public testing::TestWithParam<PlantedCase> {};

// Root saves shared.ini in a sticky folder that anyone may write (daemon's):
// a link there is followed only as fs.protected_symlinks lets the kernel.
TEST_P(PlantedLinkTest, FollowedOnlyAsTheKernelWould) {
  const PlantedCase& c = GetParam();
  Ids ids;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
  if (!lookUp(&ids)) GTEST_SKIP() << "no daemon or nobody here";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  std::string secret = dir.file("private");
  ASSERT_EQ(mkdir(secret.c_str(), 0700), 0);
  std::string target = dir.write("private/secret.ini", before);
  chmod(target.c_str(), 0600);
  if (c.dangling) target = secret + "/new.ini";
  std::string shared = dir.file("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
  ASSERT_EQ(chown(shared.c_str(), ids.daemon, ids.daemonGroup), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  std::string link = shared + (c.ofFolder ? "/evil" : "/shared.ini");
  ASSERT_EQ(symlink((c.ofFolder ? secret : target).c_str(), link.c_str()), 0);
  uid_t owner = c.owner == LinkOwner::otherUser ? ids.nobody
                : c.owner == LinkOwner::saver   ? 0
                                                : ids.daemon;
  ASSERT_EQ(lchown(link.c_str(), owner, static_cast<gid_t>(-1)), 0);

  SetLastError(ERROR_SUCCESS);
  BOOL ok = save(c.ofFolder ? link + target.substr(secret.size()) : link);
  if (c.followed) {
    EXPECT_TRUE(ok) << "error " << GetLastError();
    EXPECT_EQ(readBytes(target), after);
  } else {
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(namesIn(secret), std::set<std::string>{"secret.ini"});
    EXPECT_EQ(readBytes(secret + "/secret.ini"), before);
  }
  EXPECT_EQ(namesIn(shared), std::set<std::string>{c.ofFolder ? "evil" : "shared.ini"});
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedLinkTest, testing::ValuesIn(plantedCases));

// ---- ACLs and privileges -------------------------------------------------------

// A POSIX ACL as the kernel keeps it in system.posix_acl_*: version 2, then
// (tag, permissions, id) entries in the order of their tags.
struct AclEntry {
  uint16_t tag, permissions;
  uint32_t id;
};
enum : uint16_t { userObj = 1, user = 2, groupObj = 4, mask = 0x10, other = 0x20 };

std::string acl(std::initializer_list<AclEntry> entries) {
  std::string bytes;
  auto add = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  add(2, 4);
  for (const AclEntry& e : entries) {
    add(e.tag, 2);
    add(e.permissions, 2);
    add(e.id, 4);
  }
  return bytes;
}

const char accessAcl[] = "system.posix_acl_access";
const char defaultAcl[] = "system.posix_acl_default";

struct AclCase {
  const char* what;
  bool linked;             // saved in place
  bool ownAcl;             // the file has an ACL of its own, else none
  bool lookFails = false;  // every read of an ACL fails
};

const AclCase aclCases[] = {
    {"replaced, no ACL: the folder's default does not creep in", false, false},
    {"replaced, an ACL of its own: the same after", false, true},
    {"in place, no ACL", true, false},
    {"in place, an ACL of its own", true, true},
    {"replaced, no ACL, and no ACL can be read", false, false, true},
};

void PrintTo(const AclCase& c, std::ostream* out) {
  *out << c.what;
}

class AclTest : public testing::TestWithParam<AclCase> {};

// The folder gives uid 12345 read and write by default: a 0640 file without
// an ACL must not gain that entry by a save.
TEST_P(AclTest, TheOldFilesAclExactly) {
  const AclCase& c = GetParam();
  TempDir dir;
  std::string folder = dir.file("d");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  std::string inherited =
      acl({{userObj, 7, 0}, {user, 6, 12345}, {groupObj, 5, 0}, {mask, 7, 0}, {other, 5, 0}});
  if (setxattr(folder.c_str(), defaultAcl, inherited.data(), inherited.size(), 0) != 0)
    GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
  std::string path = dir.write("d/p.ini", before);
  removexattr(path.c_str(), accessAcl);
  if (c.ownAcl) {
    std::string own =
        acl({{userObj, 6, 0}, {user, 4, 12346}, {groupObj, 4, 0}, {mask, 4, 0}, {other, 0, 0}});
    ASSERT_EQ(setxattr(path.c_str(), accessAcl, own.data(), own.size(), 0), 0);
  } else {
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  }
  if (c.linked) {
    ASSERT_EQ(link(path.c_str(), dir.file("q.ini").c_str()), 0);
  }
  std::string oldAcl = attributeOf(path, accessAcl);
  struct stat old;
  ASSERT_EQ(stat(path.c_str(), &old), 0);
  if (c.lookFails) {
    replaceSystemCall("fgetxattr", [](int fd, const char* name, void* value, size_t size) {
      if (std::strcmp(name, accessAcl) != 0)
        return systemCalls.fgetxattr.real(fd, name, value, size);
      errno = EIO;
      return ssize_t{-1};
    });
  }
  BOOL ok = save(path);
  restoreSystemCalls();
  EXPECT_TRUE(ok) << "error " << GetLastError();
  struct stat now;
  ASSERT_EQ(stat(path.c_str(), &now), 0);
  EXPECT_EQ(readBytes(path), after);
  EXPECT_EQ(now.st_ino == old.st_ino, c.linked);
  EXPECT_EQ(attributeOf(path, accessAcl) == oldAcl, true) << "the ACL changed";
  EXPECT_EQ(now.st_mode & 07777, old.st_mode & 07777);
  EXPECT_EQ(namesIn(folder), std::set<std::string>{"p.ini"});
}

INSTANTIATE_TEST_SUITE_P(Cases, AclTest, testing::ValuesIn(aclCases));

// ---- Who may read a backup -------------------------------------------------------

// The backup beside a file saved in place may be read by whoever may read
// the file (a reader of a stopped save reads it), and by nobody else: it
// gets the file's group and read bits, but no group bit where the file's
// group bits are an ACL's mask, and no ACL of its folder's.
struct BackupModeCase {
  const char* what;
  mode_t mode;
  bool staff;         // the file's group is staff
  bool ownAcl;        // the file's ACL gives uid 12346 read, its group nothing
  bool folderAcl;     // the folder gives uid 12345 read and write by default
  mode_t backupMode;  // expected
};

const BackupModeCase backupModeCases[] = {
    {"open to all", 0644, false, false, false, 0644},
    {"open to its group", 0640, true, false, false, 0640},
    {"the owner's alone", 0600, false, false, false, 0600},
    {"an ACL of its own", 0640, false, true, false, 0600},
    {"a folder's default ACL", 0640, true, false, true, 0640},
};

void PrintTo(const BackupModeCase& c, std::ostream* out) {
  *out << c.what;
}

class BackupModeTest : public testing::TestWithParam<BackupModeCase> {};

ino_t backupOf = 0;
std::string backupFolder;
struct stat backupSeen;
std::string backupAcl;

ssize_t writeLookingAtTheBackup(int fd, const void* data, size_t size, off_t at) {
  struct stat info;
  if (backupOf != 0 && fstat(fd, &info) == 0 && info.st_ino == backupOf) {
    backupOf = 0;
    for (const auto& entry : std::filesystem::directory_iterator(backupFolder))
      if (entry.path().filename().string().find(".vantrel-backup-") != std::string::npos) {
        lstat(entry.path().c_str(), &backupSeen);
        backupAcl = attributeOf(entry.path().string(), accessAcl);
      }
  }
  return systemCalls.pwrite.real(fd, data, size, at);
}

TEST_P(BackupModeTest, ReadableByTheFilesReadersOnly) {
  const BackupModeCase& c = GetParam();
  Ids ids{};
  if (geteuid() != 0 || !lookUp(&ids)) GTEST_SKIP() << "needs root and staff";
  TempDir dir;
  backupFolder = dir.file("d");
  ASSERT_EQ(mkdir(backupFolder.c_str(), 0755), 0);
  if (c.folderAcl) {
    std::string inherited =
        acl({{userObj, 7, 0}, {user, 6, 12345}, {groupObj, 5, 0}, {mask, 7, 0}, {other, 5, 0}});
    if (setxattr(backupFolder.c_str(), defaultAcl, inherited.data(), inherited.size(), 0) != 0)
      GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
  }
  std::string path = dir.write("d/p.ini", before);
  removexattr(path.c_str(), accessAcl);
  ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
  if (c.staff) {
    ASSERT_EQ(chown(path.c_str(), 0, ids.staff), 0);
  }
  if (c.ownAcl) {
    std::string own =
        acl({{userObj, 6, 0}, {user, 4, 12346}, {groupObj, 0, 0}, {mask, 4, 0}, {other, 0, 0}});
    if (setxattr(path.c_str(), accessAcl, own.data(), own.size(), 0) != 0)
      GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
  }
  ASSERT_EQ(link(path.c_str(), dir.file("q.ini").c_str()), 0);  // saved in place
  struct stat file;
  ASSERT_EQ(stat(path.c_str(), &file), 0);
  backupOf = file.st_ino;
  backupSeen = {};
  backupAcl.clear();
  replaceSystemCall("pwrite", writeLookingAtTheBackup);
  BOOL ok = save(path);
  restoreSystemCalls();
  EXPECT_TRUE(ok) << "error " << GetLastError();
  ASSERT_EQ(backupOf, 0u) << "the file was not written in place";
  EXPECT_EQ(backupSeen.st_mode & 07777, c.backupMode);
  EXPECT_EQ(backupSeen.st_gid, file.st_gid);
  EXPECT_EQ(backupAcl, "absent");
  EXPECT_EQ(readBytes(path), after);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupModeTest, testing::ValuesIn(backupModeCases));

// A file capability (security.capability, version 2: the magic word, then the
// permitted and inheritable sets) that the kernel drops on every write.
TEST(PrivilegeTest, FileCapabilityStays) {
  const uint32_t capability[5] = {0x02000001u, 1u << 10, 0, 0, 0};  // cap_net_bind_service+ep
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "in place" : "replaced");
    TempDir dir;
    std::string path = dir.write("p.ini", before);
    chmod(path.c_str(), 0755);
    if (setxattr(path.c_str(), "security.capability", capability, sizeof capability, 0) != 0)
      GTEST_SKIP() << "cannot give a file capabilities here: " << std::strerror(errno);
    if (linked) {
      ASSERT_EQ(link(path.c_str(), dir.file("q.ini").c_str()), 0);
    }
    std::string old = attributeOf(path, "security.capability");
    EXPECT_TRUE(save(path)) << "error " << GetLastError();
    EXPECT_EQ(readBytes(path), after);
    EXPECT_EQ(attributeOf(path, "security.capability") == old, true) << "the capability is gone";
  }
}

// Another user who may write the file writes their own bytes into it just
// before the save gives the set-user-id bit back: the kernel took it from
// their write, and the save must not hand it to their bytes. Replaced, that
// is the file's owner, daemon, who owns the new file once root has given it
// over; in place, a member of the file's group.
struct SetIdRaceCase {
  const char* what;
  bool inPlace;
};

const SetIdRaceCase setIdRaceCases[] = {
    {"replaced: the owner writes the new file", false},
    {"in place: a member of the group writes the file", true},
};

void PrintTo(const SetIdRaceCase& c, std::ostream* out) {
  *out << c.what;
}

std::string raceFolder;
User raceWriter;
bool raceInPlace = false;
const std::string foreign = "[s]\r\nk=bad\r\n";

// The writer comes right before each change of mode that sets the bit.
int fchmodAfterAWrite(int fd, mode_t mode) {
  if ((mode & S_ISUID) != 0) {
    std::string target = raceFolder + "/p.ini";
    for (const auto& entry : std::filesystem::directory_iterator(raceFolder))
      if (!raceInPlace && entry.path().filename().string().rfind(".vantrel-save-", 0) == 0)
        target = entry.path().string();
    pid_t child = fork();
    if (child == 0) {
      int out = become(raceWriter) ? open(target.c_str(), O_WRONLY) : -1;
      _exit(out >= 0 && pwrite(out, foreign.data(), foreign.size(), 0) ==
                            static_cast<ssize_t>(foreign.size())
                ? 0
                : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user could not write";
  }
  return systemCalls.fchmod.real(fd, mode);
}

class SetIdRaceTest : public testing::TestWithParam<SetIdRaceCase> {};

TEST_P(SetIdRaceTest, NoOtherUsersBytesGetTheBit) {
  const SetIdRaceCase& c = GetParam();
  Ids ids;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  if (!lookUp(&ids)) GTEST_SKIP() << "no daemon, nobody or staff here";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  raceFolder = dir.path();
  raceInPlace = c.inPlace;
  raceWriter = c.inPlace ? User{ids.nobody, ids.nogroup, {ids.staff}}
                         : User{ids.daemon, ids.daemonGroup, {ids.daemonGroup}};
  std::string path = dir.write("p.ini", before);
  ASSERT_EQ(chown(path.c_str(), ids.daemon, ids.staff), 0);
  ASSERT_EQ(chmod(path.c_str(), 04775), 0);
  if (c.inPlace) {
    ASSERT_EQ(link(path.c_str(), dir.file("q.ini").c_str()), 0);
  }
  replaceSystemCall("fchmod", fchmodAfterAWrite);
  BOOL ok = save(path);
  restoreSystemCalls();
  struct stat now;
  ASSERT_EQ(stat(path.c_str(), &now), 0);
  std::string content = readBytes(path);
  EXPECT_FALSE((now.st_mode & S_ISUID) != 0 && content == foreign)
      << "the other user's bytes are set-user-id: " << testing::PrintToString(content);
  if (ok) {
    EXPECT_EQ(content, after);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetIdRaceTest, testing::ValuesIn(setIdRaceCases));

// A save of daemon's set-user-id file by root, killed while it writes the
// new content: the temp file it leaves (daemon's, which root's cleanups do
// not take) holds part of a content, and must not be set-user-id.
TEST(SetIdRaceTest, KilledSaveLeavesNoSetIdTemp) {
  Ids ids;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  if (!lookUp(&ids)) GTEST_SKIP() << "no daemon here";
  TempDir dir;
  std::string path = dir.write("p.ini", before);
  ASSERT_EQ(chown(path.c_str(), ids.daemon, ids.daemonGroup), 0);
  ASSERT_EQ(chmod(path.c_str(), 06755), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    replaceSystemCall("pwrite", [](int, const void*, size_t, off_t) -> ssize_t {
      raise(SIGKILL);
      return -1;
    });
    save(path);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save wrote nothing";
  EXPECT_EQ(readBytes(path), before);
  for (const std::string& name : namesIn(dir.path())) {
    if (name == "p.ini") continue;
    struct stat info;
    ASSERT_EQ(stat(dir.file(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & (S_ISUID | S_ISGID), 0u) << name << " is set-id";
  }
}

// ---- A mount point ----------------------------------------------------------------

// A file bind-mounted over another cannot be renamed over (EBUSY): it is
// written in place, and the file mounted there changes.
TEST(MountTest, BindMountedFileIsWrittenInPlace) {
  TempDir dir;
  std::string source = dir.write("source.ini", before);
  std::string mounted = dir.write("mounted.ini", "[other]\r\n");
  if (mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
  BOOL ok = save(mounted);
  DWORD error = GetLastError();
  std::string seen = readBytes(mounted);
  umount2(mounted.c_str(), MNT_DETACH);
  EXPECT_TRUE(ok) << "error " << error;
  EXPECT_EQ(seen, after);
  EXPECT_EQ(readBytes(source), after);
  EXPECT_EQ(readBytes(mounted), "[other]\r\n");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"mounted.ini", "source.ini"}));
}

// ---- A pipe for a name --------------------------------------------------------------

// Someone who may write the folder makes the file's name a pipe the moment
// the new file is renamed there, while a line is appended to the old one:
// the save, which copies such lines after the rename, must not wait for ever
// for a reader of that pipe.
std::string pipePath;
int oldFileFd = -1;

int renameThenPipe(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
  int result = systemCalls.rename.real(fromFolder, from, toFolder, to, flags);
  const char line[] = "log=line\r\n";
  if (write(oldFileFd, line, sizeof line - 1) != sizeof line - 1) _exit(4);
  if (unlink(pipePath.c_str()) != 0 || mkfifo(pipePath.c_str(), 0600) != 0) _exit(5);
  return result;
}

TEST(PipeTest, NameTurnedPipeAfterTheRenameHoldsNoSave) {
  TempDir dir;
  pipePath = dir.write("p.ini", before);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    oldFileFd = open(pipePath.c_str(), O_WRONLY | O_APPEND);
    replaceSystemCall("rename", renameThenPipe);
    alarm(10);  // ends a save that waits for the pipe
    save(pipePath);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? "the save waited for the pipe"
                                                             : "the child failed");
  EXPECT_EQ(std::filesystem::status(pipePath).type(), std::filesystem::file_type::fifo);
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
