// Saves where file flags (chattr) are set: an append-only folder, whose
// names stay for good, and flags of the file that a new file must carry.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <memory>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/save_users.h"
#include "tests/support/test_files.h"

namespace {

// The flags of `path`; -1 when they cannot be read.
int flagsOf(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  int flags = -1;
  if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
  if (fd >= 0) close(fd);
  return flags;
}

// 0 or the errno of setting them.
int setFlags(const std::string& path, int flags) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 ? 0 : errno;
  close(fd);
  return error;
}

// Sets flags on a folder for the test's length: a folder left append-only
// could not be removed.
class FlaggedFolder {
 public:
  FlaggedFolder(std::string path, int flags) : path_(std::move(path)), old_(flagsOf(path_)) {
    error_ = old_ < 0 ? errno : setFlags(path_, old_ | flags);
  }
  ~FlaggedFolder() {
    if (error_ == 0) setFlags(path_, old_);
  }
  int error() const { return error_; }

 private:
  std::string path_;
  int old_;
  int error_;
};

const std::string before = "[s]\r\nk=old\r\n";

// ---- An append-only folder -------------------------------------------------------

struct AppendOnlyCase {
  const char* what;
  bool exists;
  bool linked;  // a second link
  const char* text;
  bool byOwner = false;  // daemon, the file's owner, saves; else root
};

const AppendOnlyCase appendOnlyCases[] = {
    {"a file of one link", true, false, "new"},
    {"a shorter value", true, false, "n"},
    {"a longer value", true, false, "a longer value"},
    {"a file of two links", true, true, "new"},
    {"a new file", false, false, "new"},
    {"saved by its owner", true, false, "a longer value", true},
};

void PrintTo(const AppendOnlyCase& c, std::ostream* out) {
  *out << c.what;
}

class AppendOnlyTest : public testing::TestWithParam<AppendOnlyCase> {};

// chattr +a on the folder: new names may be made there, but none removed or
// renamed. The save goes in place, its backup in the state folder, and
// leaves no name behind that nobody could remove.
TEST_P(AppendOnlyTest, SavedInPlaceLeavingNothing) {
  const AppendOnlyCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder append-only";
  StateFolder state;
  TempDir dir;
  std::string path = c.exists ? dir.write("p.ini", before) : dir.file("p.ini");
  std::set<std::string> names = {"p.ini"};
  if (c.linked) {
    ASSERT_EQ(link(path.c_str(), dir.file("other.ini").c_str()), 0);
    names.insert("other.ini");
  }
  Ids ids{};
  if (c.byOwner && !lookUp(&ids)) GTEST_SKIP() << "no daemon here";
  if (c.byOwner) {
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chown(path.c_str(), ids.daemon, ids.daemonGroup), 0);
  }
  FlaggedFolder appendOnly(dir.path(), FS_APPEND_FL);
  if (appendOnly.error() != 0)
    GTEST_SKIP() << "cannot make a folder append-only here: " << std::strerror(appendOnly.error());
  SaveResult result =
      c.byOwner
          ? saveAs(User{ids.daemon, ids.daemonGroup, {}}, path, c.text)
          : SaveResult{WritePrivateProfileStringA("s", "k", c.text, path.c_str()), GetLastError()};
  EXPECT_TRUE(result.ok) << "error " << result.error;
  EXPECT_EQ(readBytes(path), "[s]\r\nk=" + std::string(c.text) + "\r\n");
  EXPECT_EQ(namesIn(dir.path()), names);
  EXPECT_TRUE(state.backupNames().empty()) << "a backup is left in the state folder";
}

INSTANTIATE_TEST_SUITE_P(Cases, AppendOnlyTest, testing::ValuesIn(appendOnlyCases));

// ---- Flags of the file ---------------------------------------------------------

struct FlagCase {
  const char* what;
  int flag;
  bool byOwner;     // daemon, the file's owner, saves; else root
  bool fromFolder;  // the folder has the flag and the file does not
};

const FlagCase flagCases[] = {
    {"no dump (d)", FS_NODUMP_FL, false, false},
    {"no atime (A)", FS_NOATIME_FL, false, false},
    {"synchronous (S)", FS_SYNC_FL, false, false},
    {"data journalling (j)", FS_JOURNAL_DATA_FL, false, false},
    {"no copy on write (C)", FS_NOCOW_FL, false, false},
    {"compressed (c)", FS_COMPR_FL, false, false},
    {"no dump, saved by the owner", FS_NODUMP_FL, true, false},
    // Only root may set it: the owner's save goes in place and keeps it.
    {"data journalling, saved by the owner", FS_JOURNAL_DATA_FL, true, false},
    {"a folder's synchronous flag that the file lacks", FS_SYNC_FL, false, true},
    {"a folder's no dump flag that the file lacks", FS_NODUMP_FL, false, true},
};

void PrintTo(const FlagCase& c, std::ostream* out) {
  *out << c.what;
}

class FlagTest : public testing::TestWithParam<FlagCase> {};

// The save replaces the file, or writes it in place where the new file
// could not have them: either way the file's flags are what they were.
TEST_P(FlagTest, FileFlagsStay) {
  const FlagCase& c = GetParam();
  Ids ids{};
  if (geteuid() != 0 || !lookUp(&ids)) GTEST_SKIP() << "needs root, daemon and its group";
  StateFolder state;
  TempDir dir;
  chmod(dir.path().c_str(), 0777);
  std::string path = dir.write("p.ini", before);
  int flags = flagsOf(path);
  if (flags < 0) GTEST_SKIP() << "no file flags here: " << std::strerror(errno);
  std::unique_ptr<FlaggedFolder> folder;
  if (c.fromFolder) {
    folder = std::make_unique<FlaggedFolder>(dir.path(), c.flag);
    if (folder->error() != 0) GTEST_SKIP() << "this file system takes no such flag on a folder";
  } else if (int error = setFlags(path, flags | c.flag)) {
    GTEST_SKIP() << "this file system takes no such flag: " << std::strerror(error);
  }
  const int had = flagsOf(path);
  ASSERT_EQ((had & c.flag) != 0, !c.fromFolder);
  if (c.byOwner) {
    ASSERT_EQ(chown(path.c_str(), ids.daemon, ids.daemonGroup), 0);
    SaveResult result = saveAs(User{ids.daemon, ids.daemonGroup, {}}, path, "new");
    EXPECT_TRUE(result.ok) << "error " << result.error;
  } else {
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "new", path.c_str())) << GetLastError();
  }
  EXPECT_EQ(readBytes(path), "[s]\r\nk=new\r\n");
  EXPECT_EQ(flagsOf(path), had);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"p.ini"});
  setFlags(path, flags & ~c.flag);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlagTest, testing::ValuesIn(flagCases));

}  // namespace
