// What a save cannot do fails whole and says why: no memory, refused texts,
// unusable paths, read-only files and folders, a full disk.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <new>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/save/save.h"
#include "platform/system/system_calls.h"
#include "tests/support/save_users.h"
#include "tests/support/test_files.h"
#include "save_cases.h"

namespace {

// ---- Memory ----------------------------------------------------------------------

// Bytes of address space the process has mapped now.
size_t mappedBytes() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm != nullptr) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// A new key in [s], whose k=v is followed by 48 MiB of empty lines: the new
// line goes before them, and the save holds none of them in memory. The
// child may map 32 MiB more than it has.
TEST(MemoryTest, LongRunOfBlankLinesIsNotHeld) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own mappings do not fit under an address space limit";
#endif
  std::string blanks;
  for (int i = 0; i < 24 * 1024 * 1024; ++i) blanks += "\r\n";
  const std::string before = "[s]\r\nk=v\r\n" + blanks + "[t]\r\n";
  const std::string after = "[s]\r\nk=v\r\nn=x\r\n" + blanks + "[t]\r\n";
  blanks.clear();
  blanks.shrink_to_fit();
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "in place" : "replaced");
    TempDir dir;
    std::string path = dir.write("p.ini", before);
    if (linked) {
      ASSERT_EQ(link(path.c_str(), dir.file(linkName).c_str()), 0);
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit limit{};
      limit.rlim_cur = limit.rlim_max = mappedBytes() + (32u << 20);
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
      _exit(WritePrivateProfileStringA("s", "n", "x", path.c_str()) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the save failed or ended the process: " << status;
    EXPECT_TRUE(readBytes(path) == after);
  }
}

// Makes half the new content, then finds no memory for the rest.
class OutOfMemory final : public NewContent {
 public:
  int write(int, uint64_t, SaveOutput& out) override {
    std::string half(100 * 1024, 'x');
    out.put(half);
    out.flush();
    throw std::bad_alloc();
  }
};

TEST(MemoryTest, FailedAllocationIsAFailedSave) {
  struct Row {
    const char* what;
    bool exists;
    bool linked;
  } rows[] = {{"replaced", true, false}, {"in place", true, true}, {"created", false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    const std::string before = profileWithKLast(200 * 1024);
    std::string path = row.exists ? dir.write("p.ini", before) : dir.file("p.ini");
    std::set<std::string> names = row.exists ? onlyTheFile : std::set<std::string>{};
    if (row.linked) {
      ASSERT_EQ(link(path.c_str(), dir.file(linkName).c_str()), 0);
      names.insert(linkName);
    }
    OutOfMemory content;
    EXPECT_EQ(saveFile(path, content).error, ENOMEM);
    if (row.exists) {
      EXPECT_TRUE(readBytes(path) == before);
    }
    EXPECT_EQ(namesIn(dir.path()), names);
  }
}

// ---- Refused texts and unusable paths ------------------------------------------

struct RefusedCase {
  const char* section;
  const char* key;
  const char* text;
};

const RefusedCase refusedCases[] = {
    {"s", "k", "a\rb"},   // CR in the value
    {"s", "k", "a\nb"},   // LF in the value
    {"s", "k", "\r\n"},   // a bare line end
    {"s", "k\r", "v"},    // CR in the key
    {"s\n", "k", "v"},    // LF in the section
    {"s]", "k", "v"},     // ']' in the section
    {"a]b", "k", "v"},    // ']' inside the section
    {"\x83", "k", "v"},   // a lead byte that would take the closing ']'
    {"\x83 ", "k", "v"},  // the same once trimmed
    // ']' after a lead byte and a byte below 0x40, which it does not take
    {"\x83\x31]", "k", "v"},
    {"s", "k=x", "v"},    // '=' in the key
    {"s", "[k", "v"},     // a key that would read as a header
    {"s", " \t[k", "v"},  // the same after its blanks
    {"s", "", "v"},       // no key at all
    {"s", "  ", "v"},     // blanks only
    {nullptr, "k", "v"},  // NULL names and text (deleting) are not offered
    {"s", nullptr, "v"},
    {"s", "k", nullptr},
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
  for (const char* text : {c.section, c.key, c.text})
    *out << (text ? testing::PrintToString(text) : "NULL") << " ";
}

class RefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, LeavesFileByteIdentical) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  const std::string before = "[s]\r\nk=old\r\n";
  std::string path = dir.write("p.ini", before);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.text, path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(readBytes(path), before);
  EXPECT_EQ(namesIn(dir.path()), onlyTheFile);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedTest, testing::ValuesIn(refusedCases));

TEST(PathTest, UnusablePathsWriteNothing) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  dir.write("file.ini", "");
  std::filesystem::create_symlink("loop.ini", dir.file("loop.ini"));
  std::string tooLong(300, 'n');
  struct Row {
    const char* what;
    const char* path;
    DWORD error;
  } rows[] = {
      // No file is named: the box reads "file not found" when Save comes first.
      {"no path", "", ERROR_FILE_NOT_FOUND},
      {"NULL", nullptr, ERROR_INVALID_PARAMETER},
      // A missing folder is never created.
      {"a missing folder", "none/p.ini", ERROR_PATH_NOT_FOUND},
      {"a file as a folder", "file.ini/p.ini", ERROR_PATH_NOT_FOUND},
      // A folder is no file.
      {"a folder", "sub", ERROR_ACCESS_DENIED},
      {"a name ending in '/'", "sub/", ERROR_ACCESS_DENIED},
      {"a symlink to itself", "loop.ini", ERROR_PATH_NOT_FOUND},
      {"a name longer than the file system takes", tooLong.c_str(), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const Row& row : rows) {
    std::string path = row.path == nullptr || row.path[0] == '\0' ? "" : dir.file(row.path);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "v", row.path ? path.c_str() : nullptr))
        << row.what;
    EXPECT_EQ(GetLastError(), row.error) << row.what;
  }
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"file.ini", "loop.ini", "sub"}));
  EXPECT_TRUE(namesIn(dir.file("sub")).empty());
}

// Names of files that are not regular nor folders that a save opened.
std::string openedNodes;

int openNoting(int folder, const char* name, int flags, mode_t mode) {
  struct stat info;
  if (fstatat(folder, name, &info, 0) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
    openedNodes += std::string(name) + " ";
  return systemCalls.openat.real(folder, name, flags, mode);
}

// A pipe, a socket, or a device behind the saver's own link is no file: it
// is refused as access denied, and not even opened, since opening a device
// can act on it.
TEST(PathTest, NoRegularFileIsRefusedUnopened) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("pipe.ini").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/null", dir.file("device.ini").c_str()), 0);
  std::vector<std::string> names = {"pipe.ini", "device.ini"};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = dir.file("socket.ini");
  int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  if (socketPath.size() < sizeof address.sun_path) {
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
      names.push_back("socket.ini");
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    openedNodes.clear();
    replaceSystemCall("openat", openNoting);
    SetLastError(ERROR_SUCCESS);
    BOOL ok = WritePrivateProfileStringA("s", "k", "v", dir.file(name).c_str());
    restoreSystemCalls();
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(openedNodes, "");
  }
  close(listening);
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>(names.begin(), names.end()));
}

// ---- Read-only files and folders -------------------------------------------------

// Without any write permission bit a file is read-only for everyone, like the
// Windows attribute: this holds for root too, whom the bits would not stop.
TEST(ReadOnlyTest, FileWithoutWriteBits) {
  TempDir dir;
  const std::string before = "[s]\r\nk=old\r\n";
  std::string path = dir.write("p.ini", before);
  chmod(path.c_str(), 0444);
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "new", path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(readBytes(path), before);
  EXPECT_EQ(namesIn(dir.path()), onlyTheFile);
}

// An immutable file (chattr +i) cannot be replaced even by root.
TEST(ReadOnlyTest, ImmutableFile) {
  TempDir dir;
  const std::string before = "[s]\r\nk=old\r\n";
  std::string path = dir.write("p.ini", before);
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    close(fd);
    GTEST_SKIP() << "no file flags here: " << std::strerror(errno);
  }
  int immutable = flags | FS_IMMUTABLE_FL;
  if (ioctl(fd, FS_IOC_SETFLAGS, &immutable) != 0) {
    close(fd);
    GTEST_SKIP() << "cannot make a file immutable here: " << std::strerror(errno);
  }
  BOOL ok = WritePrivateProfileStringA("s", "k", "new", path.c_str());
  DWORD error = GetLastError();
  ioctl(fd, FS_IOC_SETFLAGS, &flags);
  close(fd);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(readBytes(path), before);
  EXPECT_EQ(namesIn(dir.path()), onlyTheFile);
}

// Mounts that unmount themselves; tests that need one skip without root.
class Mount {
 public:
  explicit Mount(std::string at) : at_(std::move(at)) {}
  ~Mount() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  bool bindReadOnly() {
    mounted_ = mount(at_.c_str(), at_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    return mounted_ &&
           mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  bool tmpfs(const char* options) {
    mounted_ = mount("tmpfs", at_.c_str(), "tmpfs", 0, options) == 0;
    return mounted_;
  }

 private:
  std::string at_;
  bool mounted_ = false;
};

// A real read-only folder: a read-only bind mount, which binds root as well.
TEST(ReadOnlyTest, FolderOnReadOnlyMount) {
  TempDir dir;
  std::string folder = dir.file("ro");
  std::filesystem::create_directory(folder);
  const std::string before = "[s]\r\nk=old\r\n";
  std::string path = dir.write("ro/p.ini", before);
  Mount readOnly(folder);
  if (!readOnly.bindReadOnly()) GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "new", path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "new", (folder + "/new.ini").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(readBytes(path), before);
  EXPECT_EQ(namesIn(folder), onlyTheFile);
}

// A real full disk: a 64 KiB tmpfs holding a 40 KiB profile has no room for
// the new copy beside it.
TEST(FullDiskTest, SmallTmpfs) {
  TempDir dir;
  std::string folder = dir.file("small");
  std::filesystem::create_directory(folder);
  Mount small(folder);
  if (!small.tmpfs("size=64k"))
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  std::string before = profileWithKLast(40 * 1024);
  std::string path = folder + "/p.ini";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(before.data(), 1, before.size(), out), before.size());
  ASSERT_EQ(std::fclose(out), 0);
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "new", path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_TRUE(readBytes(path) == before);
  EXPECT_EQ(namesIn(folder), onlyTheFile);
}

// Under a file-size limit (ulimit -f) that the new content passes, a write
// past it raises SIGXFSZ, which ends the process: the save must fail as a
// full disk instead, in a process that goes on, and leave the old file.
TEST(FullDiskTest, FileSizeLimit) {
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "in place" : "replaced");
    TempDir dir;
    const std::string before = profileWithKLast(300 * 1024);
    std::string path = dir.write("p.ini", before);
    std::set<std::string> names = onlyTheFile;
    if (linked) {
      ASSERT_EQ(link(path.c_str(), dir.file(linkName).c_str()), 0);
      names.insert(linkName);
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit limit{before.size() + 2, before.size() + 2};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
      BOOL ok = WritePrivateProfileStringA("s", "k", "a longer value", path.c_str());
      _exit(ok ? 0 : GetLastError() == ERROR_DISK_FULL ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the save ended the process, signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << "not a failed save with ERROR_DISK_FULL";
    EXPECT_TRUE(readBytes(path) == before);
    EXPECT_EQ(namesIn(dir.path()), names);
  }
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

}  // namespace
