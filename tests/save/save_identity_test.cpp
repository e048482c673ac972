// The file stays itself when it is saved, as the users who save it see it:
// owner, group, mode, links and extended attributes; a new file follows the
// umask.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "tests/support/save_users.h"
#include "tests/support/test_files.h"
#include "save_cases.h"

namespace {

// ---- Users -------------------------------------------------------------------

enum class Saver { root, nobody, staffMember, daemon };

// One row of the table: who saves, what the file and its folder look like beforehand, and what
// must come of it. The modes are octal and may carry set-id or sticky bits, as in 02664 or 01777.
struct IdentityCase {
  const char* what;
  Saver saver;
  Saver owner;      // of the file: root, nobody or daemon
  bool staffGroup;  // the file's group is staff, else the owner's own
  mode_t mode;
  // Decides whether the saver can make or rename names beside the file: with 0755 only root can,
  // with 0777 everyone can, and with 01777 a user cannot rename over another user's file.
  mode_t folderMode;  // of a folder root owns
  bool linked;        // the file has a second name
  DWORD error;        // ERROR_SUCCESS: the save goes through
  // Compared only when the save goes through, so the false in the denied rows has no meaning.
  bool inPlace;       // the file is the same inode afterwards
};

// The rows differ in few fields, so that a failure points at one rule. The staff member could
// rename a new file into the 0777 folder, but could not give it to daemon, so that row expects the
// same inode; root can hand a new file back, so its daemon:staff row expects another.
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

// GoogleTest finds this by argument-dependent lookup and prints the row's description instead of
// its raw bytes.
void PrintTo(const IdentityCase& c, std::ostream* out) {
  *out << c.what;
}

class IdentityTest : public testing::TestWithParam<IdentityCase> {};

// Builds the file as the row says, saves it as the row's user, and compares owner, group, mode,
// content and names with those taken just before the save.
TEST_P(IdentityTest, OwnerGroupModeAndLinksStay) {
  const IdentityCase& c = GetParam();
  Ids ids;
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  if (!lookUp(&ids)) GTEST_SKIP() << "no daemon, nobody, staff or nogroup here";
  // The staff member is nobody with one more supplementary group. The rows for the two on a 0664
  // daemon:staff file therefore differ in group membership alone: one saves, the other is denied.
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
  // The other users need search permission here to reach the folder below.
  chmod(dir.path().c_str(), 0755);
  std::string folder = dir.file("f");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // The mode given to mkdir is cut by the umask; chmod sets it exactly, sticky bit included.
  ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
  const std::string before = "; settings\r\n[s]\r\nk=old\r\n";
  std::string path = dir.write("f/p.ini", before);
  User owner = user(c.owner);
  ASSERT_EQ(chown(path.c_str(), owner.uid, c.staffGroup ? ids.staff : owner.gid), 0);
  // Must follow the chown, which can clear set-id bits such as the one in 04755.
  ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
  std::set<std::string> names = {"p.ini"};
  if (c.linked) {
    ASSERT_EQ(link(path.c_str(), (folder + "/q.ini").c_str()), 0);
    names.insert("q.ini");
  }
  // Taken after the owner, mode and link are set, so it is the state that the save has to keep.
  struct stat old = statOf(path);

  SaveResult result = saveAs(user(c.saver), path, "new");
  EXPECT_EQ(result.ok, c.error == ERROR_SUCCESS);
  EXPECT_EQ(result.error, c.error);
  // A denied save must leave the old bytes untouched.
  std::string after = c.error == ERROR_SUCCESS ? "; settings\r\n[s]\r\nk=new\r\n" : before;
  EXPECT_EQ(readBytes(path), after);
  struct stat now = statOf(path);
  EXPECT_EQ(now.st_uid, old.st_uid);
  EXPECT_EQ(now.st_gid, old.st_gid);
  // The mask drops the file type but keeps the set-id and sticky bits with the permissions.
  EXPECT_EQ(now.st_mode & 07777, old.st_mode & 07777);
  if (c.error == ERROR_SUCCESS) {
    EXPECT_EQ(now.st_ino == old.st_ino, c.inPlace);
  }
  if (c.linked) {
    // The second name shows the new value only if the save wrote to the shared inode; a replaced
    // file would leave the old content here.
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
  // A save in place would keep the attributes by itself, so only a new inode shows that they were
  // copied.
  EXPECT_NE(statOf(path).st_ino, old) << "expected a replaced file";
  char value[16] = "";
  EXPECT_EQ(getxattr(path.c_str(), "user.origin", value, sizeof value), 4);
  // The value was stored as 4 bytes without a terminator, so the length is given.
  EXPECT_EQ(std::string(value, 4), "kept");
}

TEST(ModeTest, PermissionBitsAreKept) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[s]\r\nk=old\r\n");
  // Bits that neither the umask nor the usual default would give.
  chmod(path.c_str(), 0604);
  // A new file made under this umask would lose the 4 for others: 0604 & ~0077 is 0600. The umask
  // belongs to the whole process, so it is put back before anything is checked.
  mode_t saved = umask(0077);
  BOOL ok = WritePrivateProfileStringA("s", "k", "new", path.c_str());
  umask(saved);
  EXPECT_TRUE(ok);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
}

// The file does not exist yet, so there is no old mode to keep: 0666 & ~0027 gives 0640.
TEST(ModeTest, NewFileFollowsTheUmask) {
  TempDir dir;
  mode_t saved = umask(0027);
  BOOL ok = WritePrivateProfileStringA("s", "k", "v", dir.file("p.ini").c_str());
  umask(saved);
  EXPECT_TRUE(ok);
  struct stat info;
  ASSERT_EQ(stat(dir.file("p.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

}  // namespace
