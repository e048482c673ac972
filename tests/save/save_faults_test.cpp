// The writer under failures of its system calls: every failure leaves the
// old file as it was and no temporary file beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <map>
#include <new>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tests/support/profile_call_hooks.h"
#include "tests/support/save_users.h"
#include "tests/support/test_files.h"
#include "save_cases.h"

namespace {

// ---- Injected failures -------------------------------------------------------

struct Fault {
  const char* call;    // a row of the system-call table
  int nth;             // which call of that kind fails, from 1
  int error;           // errno; 0 makes a write return 0
  bool after = false;  // every later call of that kind fails too
};

Fault fault;
std::map<std::string, int> callCounts;

bool hit(const char* call) {
  if (std::strcmp(call, fault.call) != 0) return false;
  int n = ++callCounts[call];
  if (n != fault.nth && !(fault.after && n > fault.nth)) return false;
  errno = fault.error;
  return true;
}

class InjectedFault {
 public:
  explicit InjectedFault(Fault f) {
    checkSystemCallName(f.call);
    fault = f;
    callCounts.clear();
    callHook = hit;
    hookEveryCall();
  }
  ~InjectedFault() {
    restoreSystemCalls();
    callHook = nullptr;
  }
};

const char* const linkName = "other.ini";

struct FaultCase {
  const char* what;
  Fault fault;
  DWORD error;              // GetLastError after the save; ERROR_SUCCESS: it still works
  bool linked = false;      // the file has a second link, so it is saved in place
  bool backupLeft = false;  // the old content stays in a backup beside it
  const char* text = "new";
};

// Calls of a save of the 300 KiB file. Replacing: openat 1 opens the file,
// 2 makes the temp file; 5 reads and pwrites of blocks; fsync 1 the temp
// file, 2 the folder.
// In place: openat 1 opens the file for writing, 2 makes the backup; pwrite
// 1-5 and fsync 1 write the backup, rename 1 names it, fsync 2 syncs its
// folder; pwrite 6 writes the changed end of the file, fsync 3 syncs it.
const FaultCase faultCases[] = {
    {"reading the old file fails", {"read", 1, EIO}, ERROR_WRITE_FAULT},
    {"reading fails after the first block", {"read", 2, EIO}, ERROR_WRITE_FAULT},
    {"the folder takes no new file: saved in place", {"openat", 2, EACCES}, ERROR_SUCCESS},
    {"nothing can be opened for writing", {"openat", 1, EACCES, true}, ERROR_ACCESS_DENIED},
    {"the first write fails", {"pwrite", 1, EIO}, ERROR_WRITE_FAULT},
    {"the disk fills up after the first block", {"pwrite", 2, ENOSPC}, ERROR_DISK_FULL},
    {"the quota is used up", {"pwrite", 2, EDQUOT}, ERROR_DISK_FULL},
    {"a write makes no progress", {"pwrite", 3, 0}, ERROR_WRITE_FAULT},
    {"flushing the temp file to disk fails", {"fsync", 1, EIO}, ERROR_WRITE_FAULT},
    {"closing the temp file fails", {"close", 1, EIO}, ERROR_WRITE_FAULT},
    {"the rename fails", {"rename", 1, EIO}, ERROR_WRITE_FAULT},
    // A file system without locks (ENOLCK) saves all the same: neither the
    // file's lock nor the temp file's stops it, and no temp file stays.
    {"no locks here: saved all the same", {"flock", 1, ENOLCK, true}, ERROR_SUCCESS},
    // Another name is made, and the one whose lock was taken does not stay.
    {"the temp file's lock is taken", {"flock", 2, EWOULDBLOCK}, ERROR_SUCCESS},
    // In place.
    {"the file cannot be opened for writing", {"openat", 1, EACCES}, ERROR_ACCESS_DENIED, true},
    {"no room for the backup", {"openat", 2, ENOSPC}, ERROR_DISK_FULL, true},
    {"the backup fills the disk", {"pwrite", 3, ENOSPC}, ERROR_DISK_FULL, true},
    {"syncing the backup fails", {"fsync", 1, EIO}, ERROR_WRITE_FAULT, true},
    {"naming the backup fails", {"rename", 1, EIO}, ERROR_WRITE_FAULT, true},
    {"syncing the backup's folder fails", {"fsync", 2, EIO}, ERROR_WRITE_FAULT, true},
    {"the disk fills up in place: the old bytes go back",
     {"pwrite", 6, ENOSPC},
     ERROR_DISK_FULL,
     true},
    {"syncing the file fails: the old bytes go back", {"fsync", 3, EIO}, ERROR_WRITE_FAULT, true},
    {"shortening the file fails: the old bytes go back",
     {"ftruncate", 1, EIO},
     ERROR_WRITE_FAULT,
     true,
     false,
     "n"},
    {"no locks here, in place: saved all the same",
     {"flock", 1, ENOLCK, true},
     ERROR_SUCCESS,
     true},
    {"the backup's lock is taken", {"flock", 2, EWOULDBLOCK}, ERROR_SUCCESS, true},
    {"putting the old bytes back fails too: the backup stays",
     {"pwrite", 6, EIO, true},
     ERROR_WRITE_FAULT,
     true,
     true},
    // chattr +i set during the rewrite: every later write is refused.
    {"an immutable file midway: the backup stays",
     {"pwrite", 6, EPERM, true},
     ERROR_ACCESS_DENIED,
     true,
     true},
    // chattr +a before the cut of a shorter value.
    {"an append-only file refuses the cut: the old bytes go back",
     {"ftruncate", 1, EPERM},
     ERROR_ACCESS_DENIED,
     true,
     false,
     "n"},
};

void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.what;
}

class FaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, LeavesOldFileAndNoTemp) {
  const FaultCase& c = GetParam();
  TempDir dir;
  // Several blocks, so that failures after the first block are reached.
  std::string before = profileWithKLast(300 * 1024);
  std::string after = before;
  after.replace(after.size() - 5, 3, c.text);
  std::string path = dir.write("p.ini", before);
  std::set<std::string> names = onlyTheFile;
  if (c.linked) {
    ASSERT_EQ(link(path.c_str(), dir.file(linkName).c_str()), 0);
    names.insert(linkName);
  }
  {
    InjectedFault injected(c.fault);
    BOOL ok = WritePrivateProfileStringA("s", "k", c.text, path.c_str());
    DWORD error = GetLastError();
    EXPECT_EQ(ok, c.error == ERROR_SUCCESS);
    EXPECT_EQ(error, c.error);
    EXPECT_GE(callCounts[c.fault.call], c.fault.nth) << "the failing call was not reached";
  }
  EXPECT_TRUE(readBytes(path) == (c.error == ERROR_SUCCESS ? after : before));
  if (c.linked) {
    EXPECT_TRUE(readBytes(dir.file(linkName)) == readBytes(path));
  }
  std::vector<std::string> backups = backupsIn(dir.path(), "p.ini");
  ASSERT_EQ(backups.size(), c.backupLeft ? 1u : 0u);
  for (const std::string& backup : backups) {
    names.insert(std::filesystem::path(backup).filename().string());
    EXPECT_TRUE(readBytes(backup) == before);
  }
  EXPECT_EQ(namesIn(dir.path()), names);
  // The next save, without the failure, works.
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "next", path.c_str()));
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultTest, testing::ValuesIn(faultCases));

// Bytes that the save holds back are read from the file again: blank lines
// of the section, and a line that the first block boundary cuts. A failed
// read there fails the save and leaves the file.
TEST(HeldBytesTest, FailedReadAgainFailsTheSave) {
  const size_t block = 64 * 1024;
  const std::string rows[] = {
      "[s]\r\nx=" + std::string(block, 'v') + "\r\n",
      "[s]\r\nx=1\r\n" + std::string(block, ' ') + "\r\n\r\n[t]\r\n",
  };
  for (const std::string& before : rows) {
    TempDir dir;
    std::string path = dir.write("p.ini", before);
    {
      InjectedFault injected({"pread", 1, EIO});
      EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "new", path.c_str()));
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
      EXPECT_GE(callCounts["pread"], 1) << "nothing was read again";
    }
    EXPECT_TRUE(readBytes(path) == before);
    EXPECT_EQ(namesIn(dir.path()), onlyTheFile);
  }
}

// ---- Every call, every position -----------------------------------------------

// A save by each way, failed at each of its calls in turn: at the n-th call
// of each kind, for every n the save reaches, with each errno. Whatever fails, the save
// reports success with the new content in place, or failure with the old
// content byte for byte; either way nothing is left beside the file.
struct WayCase {
  const char* what;
  bool exists;  // else the save creates the file
  bool linked;  // a second link: saved in place
  const char* text;
  bool noNewFiles = false;  // the folder takes none: the backup goes to the state folder
  bool appendOnly = false;  // chattr +a on the folder (root only)
};

const WayCase wayCases[] = {
    {"replaced", true, false, "new"},
    {"created", false, false, "new"},
    {"in place, as long", true, true, "new"},
    {"in place, shorter", true, true, "n"},
    {"in place, longer", true, true, "a longer value"},
    {"in place, backup in the state folder", true, false, "a longer value", true},
    {"in place, in an append-only folder", true, false, "n", false, true},
};

// Sets or clears chattr +a on `folder`; 0 or an errno.
int makeAppendOnly(const std::string& folder, bool on) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  int flags = 0;
  int error = fd < 0 || ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ? errno : 0;
  flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
  if (error == 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) error = errno;
  if (fd >= 0) close(fd);
  return error;
}

// The folder of the file being saved, when it takes no new files.
ino_t refusingFolder = 0;

int openRefusingNewFiles(int folder, const char* name, int flags, mode_t mode) {
  struct stat info;
  if ((flags & O_CREAT) != 0 && fstat(folder, &info) == 0 && info.st_ino == refusingFolder) {
    errno = EACCES;
    return -1;
  }
  return Hooked<&SystemCalls::openat>::call(folder, name, flags, mode);
}

void PrintTo(const WayCase& c, std::ostream* out) {
  *out << c.what;
}

std::map<std::string, int> seen;

bool countCall(const char* call) {
  ++seen[call];
  return false;
}

// Every errno that a call of a save can give.
const int callErrors[] = {EPERM, EACCES, ENOSPC, EDQUOT, EIO, EINTR, ESTALE, EXDEV, EBUSY, EROFS};

class EveryCallTest : public testing::TestWithParam<WayCase> {};

TEST_P(EveryCallTest, EachFailureLeavesOneWholeVersion) {
  const WayCase& c = GetParam();
  // Two blocks and a little more.
  const std::string before = profileWithKLast(140 * 1024);
  std::string after = before;
  after.replace(after.size() - 5, 3, c.text);
  if (!c.exists) after = "[s]\r\nk=" + std::string(c.text) + "\r\n";
  auto prepare = [&](const TempDir& dir) {
    std::string path = c.exists ? dir.write("p.ini", before) : dir.file("p.ini");
    if (c.linked) {
      EXPECT_EQ(link(path.c_str(), dir.file(linkName).c_str()), 0);
    }
    return path;
  };
  StateFolder state;
  auto refuseNewFiles = [&](const TempDir& dir) {
    struct stat info;
    refusingFolder = c.noNewFiles && stat(dir.path().c_str(), &info) == 0 ? info.st_ino : 0;
    replaceSystemCall("openat", openRefusingNewFiles);
  };
  {
    TempDir dir;
    std::string path = prepare(dir);
    if (int error = c.appendOnly ? makeAppendOnly(dir.path(), true) : 0)
      GTEST_SKIP() << "cannot make a folder append-only here: " << std::strerror(error);
    seen.clear();
    callHook = countCall;
    hookEveryCall();
    refuseNewFiles(dir);
    struct stat old {};
    stat(path.c_str(), &old);
    EXPECT_TRUE(WritePrivateProfileStringA("s", "k", c.text, path.c_str()));
    restoreSystemCalls();
    callHook = nullptr;
    if (c.appendOnly) makeAppendOnly(dir.path(), false);
    struct stat now {};
    stat(path.c_str(), &now);
    if (c.exists) {
      EXPECT_EQ(now.st_ino == old.st_ino, c.linked || c.noNewFiles || c.appendOnly)
          << "not saved the way meant";
    }
  }
  const std::map<std::string, int> counts = seen;
  int runs = 0;
  for (int error : callErrors) {
    for (const auto& [name, count] : counts) {
      for (int n = 1; n <= count; ++n, ++runs) {
        const char* call = name.c_str();
        SCOPED_TRACE(name + " " + std::to_string(n) + " fails with " + strerrorname_np(error));
        TempDir dir;
        std::string path = prepare(dir);
        if (c.appendOnly) {
          ASSERT_EQ(makeAppendOnly(dir.path(), true), 0);
        }
        BOOL ok;
        DWORD code;
        {
          InjectedFault injected({call, n, error});
          refuseNewFiles(dir);
          ok = WritePrivateProfileStringA("s", "k", c.text, path.c_str());
          code = GetLastError();
        }
        if (c.appendOnly) makeAppendOnly(dir.path(), false);
        EXPECT_EQ(ok != FALSE, code == ERROR_SUCCESS) << "error " << code;
        // An interrupted call is made again.
        if (error == EINTR) {
          EXPECT_TRUE(ok) << "an interrupted call failed the save";
        }
        EXPECT_TRUE(state.backupNames().empty()) << "a backup is left in the state folder";
        std::set<std::string> names = onlyTheFile;
        if (c.linked) names.insert(linkName);
        if (!ok && !c.exists) names.clear();
        EXPECT_EQ(namesIn(dir.path()), names);
        if (!ok && !c.exists) continue;
        EXPECT_TRUE(readBytes(path) == (ok ? after : before))
            << (ok ? "reported success without the new content"
                   : "reported failure without the old content");
      }
    }
  }
  RecordProperty("runs", runs);
  EXPECT_GE(runs, 8) << "too few calls to be tested";
}

INSTANTIATE_TEST_SUITE_P(Ways, EveryCallTest, testing::ValuesIn(wayCases));

TEST(FaultTest, ShortAndInterruptedWritesAreCompleted) {
  TempDir dir;
  std::string before = profileWithKLast(200 * 1024);
  std::string path = dir.write("p.ini", before);
  replaceSystemCall("pwrite", [](int fd, const void* data, size_t size, off_t at) -> ssize_t {
    static int calls = 0;
    if (++calls % 5 == 0) {
      errno = EINTR;
      return -1;
    }
    return systemCalls.pwrite.real(fd, data, size < 7 ? size : 7, at);
  });
  BOOL ok = WritePrivateProfileStringA("s", "k", "new", path.c_str());
  restoreSystemCalls();
  EXPECT_TRUE(ok);
  std::string after = before;
  after.replace(after.size() - 5, 3, "new");
  EXPECT_TRUE(readBytes(path) == after);
  EXPECT_EQ(namesIn(dir.path()), onlyTheFile);
}

// Once renamed, the new file is in place and its content on disk; a failed
// sync of the folder (fsync 2, after the temp file's) only means that a crash
// could bring back the old file whole. The save has happened.
TEST(FaultTest, FailedFolderSyncStillSaves) {
  struct Row {
    const char* what;
    const char* before;  // nullptr: no file yet
  } rows[] = {{"replaced", "[s]\r\nk=old\r\n"}, {"created", nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    std::string path = row.before ? dir.write("p.ini", row.before) : dir.file("p.ini");
    {
      InjectedFault injected({"fsync", 2, EIO});
      EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "new", path.c_str()));
      EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
      EXPECT_EQ(callCounts["fsync"], 2) << "the folder was not synced";
    }
    EXPECT_EQ(readBytes(path), "[s]\r\nk=new\r\n");
    EXPECT_EQ(namesIn(dir.path()), onlyTheFile);
  }
}

// The reader treats a file it cannot read to the end like a missing one.
TEST(FaultTest, FailedReadGivesTheDefault) {
  TempDir dir;
  std::string path = dir.write("p.ini", profileWithKLast(200 * 1024));
  InjectedFault injected({"read", 2, EIO});
  char buffer[260];
  DWORD n = GetPrivateProfileStringA("s", "k", "dflt", buffer, 260, path.c_str());
  EXPECT_EQ(std::string(buffer, n), "dflt");
  EXPECT_EQ(GetLastError(), ERROR_READ_FAULT);
}

// Reads go through the same calls: each failure is the reader's default with
// its reason, and no handle (or a failed ReadFile) from the file functions.
struct ReadFaultCase {
  const char* what;
  Fault fault;
  DWORD readerError;  // GetLastError after GetPrivateProfileStringA
  DWORD fileError;    // after CreateFileA, or after ReadFile when it opened
};

const ReadFaultCase readFaultCases[] = {
    {"the open is refused", {"openat", 1, EACCES}, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {"the file went before the open",
     {"openat", 1, ENOENT},
     ERROR_FILE_NOT_FOUND,
     ERROR_FILE_NOT_FOUND},
    {"the open fails for no reason of its own",
     {"openat", 1, EIO},
     ERROR_READ_FAULT,
     ERROR_READ_FAULT},
    {"what it is cannot be learnt", {"fstat", 1, EIO}, ERROR_READ_FAULT, ERROR_ACCESS_DENIED},
    {"the first read fails", {"read", 1, EIO}, ERROR_READ_FAULT, ERROR_READ_FAULT},
};

TEST(FaultTest, EachFailedReadIsReported) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[s]\r\nk=old\r\n");
  for (const ReadFaultCase& c : readFaultCases) {
    SCOPED_TRACE(c.what);
    {
      InjectedFault injected(c.fault);
      char buffer[260];
      SetLastError(ERROR_SUCCESS);
      DWORD n = GetPrivateProfileStringA("s", "k", "dflt", buffer, 260, path.c_str());
      EXPECT_EQ(std::string(buffer, n), "dflt");
      EXPECT_EQ(GetLastError(), c.readerError);
    }
    InjectedFault injected(c.fault);
    SetLastError(ERROR_SUCCESS);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      char buffer[64];
      DWORD got = 0;
      EXPECT_FALSE(ReadFile(file, buffer, sizeof buffer, &got, nullptr));
      EXPECT_EQ(got, 0u);
      CloseHandle(file);
    }
    EXPECT_EQ(GetLastError(), c.fileError);
    EXPECT_EQ(callCounts[c.fault.call], c.fault.nth) << "the call was not made";
  }
  char buffer[260];
  DWORD n = GetPrivateProfileStringA("s", "k", "dflt", buffer, 260, path.c_str());
  EXPECT_EQ(std::string(buffer, n), "old") << "a failed read changed the file";
}

// A temp file left by a writer that was killed does not stop the next save,
// which removes it.
TEST(FaultTest, LeftoverTempsAreRemoved) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[s]\r\nk=old\r\n");
  dir.write(".vantrel-save-0123456789abcdef.tmp", "half a file");
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "new", path.c_str()));
  EXPECT_EQ(readBytes(path), "[s]\r\nk=new\r\n");
  EXPECT_EQ(namesIn(dir.path()), onlyTheFile);
}

}  // namespace
