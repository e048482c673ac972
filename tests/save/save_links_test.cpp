// What the file's name leads to: links of /proc, links planted by other
// users, a chain of symlinks, a mount point, a pipe put in its place. The save
// writes the file the name names, as the kernel would follow it, or none.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <set>
#include <signal.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/system_calls.h"
#include "tests/support/save_users.h"
#include "tests/support/test_files.h"
#include "save_cases.h"

namespace {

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

// ---- Symlinks and modes ---------------------------------------------------------

TEST(LinkTest, SymlinkStaysAndItsTargetChanges) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("data"));
  std::string real = dir.write("data/real.ini", "[s]\r\nk=old\r\n");
  // A chain: p.ini -> link.ini -> data/real.ini, both relative.
  std::filesystem::create_symlink("data/real.ini", dir.file("link.ini"));
  std::filesystem::create_symlink("link.ini", dir.file("p.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "new", dir.file("p.ini").c_str()));
  EXPECT_EQ(readBytes(real), "[s]\r\nk=new\r\n");
  EXPECT_EQ(std::filesystem::read_symlink(dir.file("p.ini")), "link.ini");
  EXPECT_EQ(std::filesystem::read_symlink(dir.file("link.ini")), "data/real.ini");
  // The temp file was made, and is gone, in the target's folder.
  EXPECT_EQ(namesIn(dir.file("data")), std::set<std::string>{"real.ini"});
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"data", "link.ini", "p.ini"}));
}

TEST(LinkTest, DanglingSymlinkCreatesItsTarget) {
  TempDir dir;
  std::filesystem::create_symlink("made.ini", dir.file("p.ini"));
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "v", dir.file("p.ini").c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("p.ini")));
  EXPECT_EQ(readBytes(dir.file("made.ini")), "[s]\r\nk=v\r\n");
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

}  // namespace
