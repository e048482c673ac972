// Who may read the file and its backup, and the privileges a write takes
// away: a folder's default ACL, the file's ACL, file capabilities and set-id
// bits, which only the save's own bytes get back.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/system/system_calls.h"
#include "tests/support/save_users.h"
#include "tests/support/test_files.h"
#include "save_cases.h"

namespace {

// The value of the attribute `name` of `path`, or "absent".
std::string attributeOf(const std::string& path, const char* name) {
  char value[256];
  ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "absent" : std::string(value, static_cast<size_t>(n));
}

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

}  // namespace
