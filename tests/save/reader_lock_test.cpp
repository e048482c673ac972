// Readers and saves: the profile reader and the file handles the browser's
// scanner reads through never see a file half-written by a save, and a lock
// that another program keeps holds them up for a second at most.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <cstring>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/system/system_calls.h"
#include "tests/support/profile_call_hooks.h"
#include "tests/support/save_users.h"
#include "tests/support/test_files.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Reader { profileReader, fileHandle };

// What `reader` finds of k in [s] of `path`: the value, or (through a
// handle, as the scanner reads) the line after "k=".
std::string readValue(Reader reader, const std::string& path) {
  if (reader == Reader::profileReader) {
    char value[64] = "";
    GetPrivateProfileStringA("s", "k", "", value, sizeof value, path.c_str());
    return value;
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(no handle)";
  std::string text(4096, '\0');
  DWORD got = 0;
  BOOL ok = ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
  CloseHandle(file);
  if (!ok) return "(no read)";
  text.resize(got);
  size_t at = text.find("k=");
  return at == std::string::npos ? "(no key)" : text.substr(at + 2, text.find('\r', at) - at - 2);
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void PrintTo(Reader reader, std::ostream* out) {
  *out << (reader == Reader::profileReader ? "the profile reader" : "a file handle");
}

class ReaderLockTest : public testing::TestWithParam<Reader> {};

// Set by the test for the hook below.
std::string readPath;
Reader readBy;
struct stat savedFile;
int readerPipe = -1;
pid_t readerChild = -1;

// Right before the save's first write into the file itself, another process
// starts to read it; the save goes on a moment later, while that reader
// would be reading.
ssize_t writeWithAReader(int fd, const void* data, size_t size, off_t at) {
  struct stat info;
  if (readerChild < 0 && fstat(fd, &info) == 0 && info.st_ino == savedFile.st_ino) {
    int result[2];
    if (pipe(result) != 0) return -1;
    readerChild = fork();
    if (readerChild == 0) {
      // Not one of the saver's descriptors, which hold its lock, stays open.
      for (int other = 3; other < 1024; ++other)
        if (other != result[1]) close(other);
      std::string value = readValue(readBy, readPath);
      _exit(write(result[1], value.data(), value.size()) == static_cast<ssize_t>(value.size()) ? 0
                                                                                               : 1);
    }
    close(result[1]);
    readerPipe = result[0];
    usleep(300 * 1000);
  }
  return systemCalls.pwrite.real(fd, data, size, at);
}

TEST_P(ReaderLockTest, ReaderWaitsForASaveInPlace) {
  TempDir dir;
  readPath = dir.write("p.ini", "[s]\r\nk=old value\r\n[t]\r\nx=1\r\n");
  ASSERT_EQ(link(readPath.c_str(), dir.file("q.ini").c_str()), 0);  // saved in place
  ASSERT_EQ(stat(readPath.c_str(), &savedFile), 0);
  readBy = GetParam();
  readerChild = -1;
  replaceSystemCall("pwrite", writeWithAReader);
  BOOL ok = WritePrivateProfileStringA("s", "k", "new value", readPath.c_str());
  restoreSystemCalls();
  EXPECT_TRUE(ok);
  ASSERT_GT(readerChild, 0) << "the save did not write in place";
  std::string seen(64, '\0');
  ssize_t n = read(readerPipe, seen.data(), seen.size());
  close(readerPipe);
  waitpid(readerChild, nullptr, 0);
  seen.resize(n > 0 ? static_cast<size_t>(n) : 0);
  EXPECT_EQ(seen, "new value") << "the reader did not wait for the save";
}

int lockTries = 0;

bool countLockTries(const char* call) {
  if (std::strcmp(call, "flock") == 0) ++lockTries;
  return false;
}

// Another program's exclusive lock: the reader waits a second, then reads;
// the next reads of that file in the same moment do not wait again.
TEST_P(ReaderLockTest, ForeignLockHoldsAReaderASecondAtMost) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[s]\r\nk=old value\r\n");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    int fd = open(path.c_str(), O_RDONLY);
    char locked = fd >= 0 && flock(fd, LOCK_EX) == 0;
    if (write(ready[1], &locked, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char locked = 0;
  ASSERT_EQ(read(ready[0], &locked, 1), 1);
  ASSERT_TRUE(locked);
  // Counted, not timed: a try every 4 ms at the soonest is 251 in a second
  // at the most, however slow the machine.
  Clock::time_point start = Clock::now();
  callHook = countLockTries;
  hookEveryCall();
  lockTries = 0;
  std::string first = readValue(GetParam(), path);
  double waited = secondsSince(start);
  int firstTries = lockTries;
  lockTries = 0;
  std::string second = readValue(GetParam(), path);
  int secondTries = lockTries;
  restoreSystemCalls();
  callHook = nullptr;
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(first, "old value");
  EXPECT_EQ(second, "old value");
  EXPECT_GE(waited, 0.8);
  EXPECT_LE(firstTries, 252);
  EXPECT_EQ(secondTries, 1);
}

// A save in place stopped half-way through its rewrite (Ctrl-Z, a debugger,
// slow storage), with its backup beside the file or in the state folder, by
// root; the reader is root too, or nobody.
struct StoppedCase {
  const char* what;
  Reader reader;
  bool inState;
  bool byNobody = false;         // the reader
  bool nobodysOwn = false;       // the file is nobody's, 0600: its backup is root's
  bool waitsForTheSave = false;  // the reader cannot read the backup
};

const StoppedCase stoppedCases[] = {
    {"the profile reader, backup beside", Reader::profileReader, false},
    {"a file handle, backup beside", Reader::fileHandle, false},
    {"the profile reader, backup in the state folder", Reader::profileReader, true},
    {"a file handle, backup in the state folder", Reader::fileHandle, true},
    {"another user, a file open to all", Reader::profileReader, false, true},
    {"another user's file of mode 0600", Reader::fileHandle, false, true, true, true},
};

void PrintTo(const StoppedCase& c, std::ostream* out) {
  *out << c.what;
}

class StoppedSaveTest : public testing::TestWithParam<StoppedCase> {};

ino_t stoppedFolder = 0;  // takes no new files, when not 0
int stoppedPipe = -1;     // told once the save is about to stop

int openRefusingNewFiles(int folder, const char* name, int flags, mode_t mode) {
  struct stat info;
  if ((flags & O_CREAT) != 0 && fstat(folder, &info) == 0 && info.st_ino == stoppedFolder) {
    errno = EACCES;
    return -1;
  }
  return systemCalls.openat.real(folder, name, flags, mode);
}

// The first write into the file itself puts a few bytes, then the process
// stops; it writes the rest once it is let go on.
ssize_t writeThenStop(int fd, const void* data, size_t size, off_t at) {
  struct stat info;
  if (stoppedPipe >= 0 && fstat(fd, &info) == 0 && info.st_ino == savedFile.st_ino && size > 3) {
    ssize_t n = systemCalls.pwrite.real(fd, data, 3, at);
    char stopping = 1;
    if (write(stoppedPipe, &stopping, 1) != 1) return -1;
    stoppedPipe = -1;
    raise(SIGSTOP);
    return n;
  }
  return systemCalls.pwrite.real(fd, data, size, at);
}

// What the reader found, or "(not yet)" when it is still waiting after
// `seconds`.
std::string resultWithin(int fd, double seconds) {
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, static_cast<int>(seconds * 1000)) != 1) return "(not yet)";
  std::string seen(64, '\0');
  ssize_t n = read(fd, seen.data(), seen.size());
  seen.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return seen;
}

// A reader never gets the torn file: it reads the old content whole from
// the backup that the save keeps, within its usual wait, or, where it may
// not read that backup, waits for the save.
TEST_P(StoppedSaveTest, ReaderNeverGetsTheTornFile) {
  const StoppedCase& c = GetParam();
  Ids ids{};
  if (c.byNobody && (geteuid() != 0 || !lookUp(&ids))) GTEST_SKIP() << "needs root and nobody";
  StateFolder state;
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  readPath = dir.write("p.ini", "[s]\r\nk=old value\r\n[t]\r\nx=1\r\n");
  ASSERT_EQ(link(readPath.c_str(), dir.file("q.ini").c_str()), 0);  // saved in place
  if (c.nobodysOwn) {
    ASSERT_EQ(chown(readPath.c_str(), ids.nobody, ids.nogroup), 0);
    ASSERT_EQ(chmod(readPath.c_str(), 0600), 0);
  }
  ASSERT_EQ(stat(readPath.c_str(), &savedFile), 0);
  struct stat folder;
  ASSERT_EQ(stat(dir.path().c_str(), &folder), 0);
  int stopped[2];
  ASSERT_EQ(pipe(stopped), 0);
  pid_t saver = fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    close(stopped[0]);
    stoppedPipe = stopped[1];
    stoppedFolder = c.inState ? folder.st_ino : 0;
    replaceSystemCall("pwrite", writeThenStop);
    replaceSystemCall("openat", openRefusingNewFiles);
    _exit(WritePrivateProfileStringA("s", "k", "a much longer value", readPath.c_str()) ? 0 : 1);
  }
  close(stopped[1]);
  char stopping = 0;
  ASSERT_EQ(read(stopped[0], &stopping, 1), 1) << "the save did not write in place";
  close(stopped[0]);
  int status = 0;
  ASSERT_EQ(waitpid(saver, &status, WUNTRACED), saver);
  ASSERT_TRUE(WIFSTOPPED(status));
  std::string torn = readBytes(readPath);
  int result[2];
  ASSERT_EQ(pipe(result), 0);
  pid_t reader = fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    close(result[0]);
    if (c.byNobody && !become(User{ids.nobody, ids.nogroup, {}})) _exit(3);
    std::string value = readValue(c.reader, readPath);
    _exit(write(result[1], value.data(), value.size()) == static_cast<ssize_t>(value.size()) ? 0
                                                                                             : 1);
  }
  close(result[1]);
  std::string early = resultWithin(result[0], 2.0);
  kill(saver, SIGCONT);
  waitpid(saver, &status, 0);
  std::string late = c.waitsForTheSave ? resultWithin(result[0], 5.0) : "";
  close(result[0]);
  waitpid(reader, nullptr, 0);
  EXPECT_NE(torn, "[s]\r\nk=old value\r\n[t]\r\nx=1\r\n") << "the save stopped before writing";
  if (c.waitsForTheSave) {
    EXPECT_EQ(early, "(not yet)");
    EXPECT_EQ(late, "a much longer value");
  } else {
    EXPECT_EQ(early, "old value");
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save failed";
  EXPECT_EQ(readValue(c.reader, readPath), "a much longer value");
  EXPECT_TRUE(state.backupNames().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedSaveTest, testing::ValuesIn(stoppedCases));

// Another user who may only read the file locks it, and plants a locked
// file under a backup's name beside it in a folder that anyone may write:
// the reader does not take that for a save's backup, and reads the file.
TEST(PlantedBackupTest, AnotherUsersBackupIsNotRead) {
  Ids ids{};
  if (geteuid() != 0 || !lookUp(&ids)) GTEST_SKIP() << "needs root and nobody";
  TempDir dir;
  chmod(dir.path().c_str(), 01777);
  std::string path = dir.write("p.ini", "[s]\r\nk=old value\r\n");
  std::string planted = dir.file("p.ini.vantrel-backup-0123456789abcdef");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    if (!become(User{ids.nobody, ids.nogroup, {}})) _exit(3);
    int file = open(path.c_str(), O_RDONLY);
    int fake = open(planted.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    const char text[] = "[s]\r\nk=planted\r\n";
    char locked = file >= 0 && fake >= 0 && flock(file, LOCK_EX) == 0 &&
                  flock(fake, LOCK_EX) == 0 && write(fake, text, sizeof text - 1) > 0;
    if (write(ready[1], &locked, 1) != 1) _exit(1);
    for (;;) pause();
  }
  char locked = 0;
  ASSERT_EQ(read(ready[0], &locked, 1), 1);
  for (Reader reader : {Reader::profileReader, Reader::fileHandle}) {
    SCOPED_TRACE(reader == Reader::profileReader ? "the profile reader" : "a file handle");
    if (locked) {
      EXPECT_EQ(readValue(reader, path), "old value");
    }
  }
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  ASSERT_TRUE(locked) << "nobody could not lock and plant";
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderLockTest,
                         testing::Values(Reader::profileReader, Reader::fileHandle),
                         [](const testing::TestParamInfo<Reader>& info) {
                           return info.param == Reader::profileReader ? "ProfileReader"
                                                                      : "FileHandle";
                         });

}  // namespace
