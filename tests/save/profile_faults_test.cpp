// The writer under failures: every failure leaves the old file as it was and
// no temporary file beside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <vector>
#include <linux/fs.h>
#include <map>
#include <random>
#include <set>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/save/save.h"
#include "tests/support/profile_call_hooks.h"
#include "tests/support/save_users.h"
#include "tests/support/test_files.h"

namespace {

const std::set<std::string> onlyTheFile = {"p.ini"};

// A profile of about `size` bytes, section [s] holding k=old at its end.
std::string profileOf(size_t size) {
  std::string text = "; padding\r\n[pad]\r\n";
  for (int i = 0; text.size() < size; ++i) text += "line" + std::to_string(i) + "=some value\r\n";
  return text + "[s]\r\nk=old\r\n";
}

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
  std::string before = profileOf(300 * 1024);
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
  const std::string before = profileOf(140 * 1024);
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
  std::string before = profileOf(200 * 1024);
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
  std::string path = dir.write("p.ini", profileOf(200 * 1024));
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
    const std::string before = profileOf(200 * 1024);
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
  std::string before = profileOf(40 * 1024);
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
    const std::string before = profileOf(300 * 1024);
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

TEST(ModeTest, PermissionBitsAreKept) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[s]\r\nk=old\r\n");
  // Bits that neither the umask nor the usual default would give.
  chmod(path.c_str(), 0604);
  mode_t saved = umask(0077);
  BOOL ok = WritePrivateProfileStringA("s", "k", "new", path.c_str());
  umask(saved);
  EXPECT_TRUE(ok);
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
}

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

// ---- Killed and concurrent writers -----------------------------------------------

// Kills a child that saves again and again, at random moments, twenty times:
// the file is always one whole version, and at most the one temp file of the
// killed save is left, which the next save removes.
TEST(ProcessTest, KilledWriterLeavesOneWholeVersion) {
  TempDir dir;
  const std::string head = profileOf(512 * 1024);
  const std::string front = head.substr(0, head.size() - 5);  // up to "k="
  std::string path = dir.write("p.ini", head);
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<int> delay(0, 4000);
  int killedInSave = 0;
  for (int round = 0; round < 20; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (long i = 0;; ++i)
        WritePrivateProfileStringA("s", "k", std::to_string(i).c_str(), path.c_str());
    }
    usleep(static_cast<useconds_t>(delay(random)));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    std::string now = readBytes(path);
    bool whole = now.size() > front.size() + 2 && now.compare(0, front.size(), front) == 0 &&
                 now.compare(now.size() - 2, 2, "\r\n") == 0;
    std::string value = whole ? now.substr(front.size(), now.size() - front.size() - 2) : "";
    EXPECT_TRUE(whole &&
                (value == "old" || value.find_first_not_of("0123456789") == std::string::npos))
        << "round " << round << ": the file is not one whole version";
    std::set<std::string> names = namesIn(dir.path());
    names.erase("p.ini");
    if (!names.empty()) ++killedInSave;
    EXPECT_LE(names.size(), 1u) << "round " << round;
  }
  RecordProperty("roundsKilledDuringASave", killedInSave);
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "last", path.c_str()));
  EXPECT_EQ(namesIn(dir.path()), onlyTheFile);
}

// Two processes save their own key a hundred times each into one file: the
// lock and the read under it keep either from undoing the other's saves. A
// save that found the file busy for longer than it waits (the other's saves
// and their syncs on a busy disk) is made again, as a user would.
TEST(ProcessTest, ConcurrentWritersKeepBothKeys) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[s]\r\n");
  const int saves = 100;
  pid_t children[2];
  const char* keys[2] = {"a", "b"};
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      for (int i = 1; i <= saves; ++i)
        while (!WritePrivateProfileStringA("s", keys[c], std::to_string(i).c_str(), path.c_str()))
          if (GetLastError() != ERROR_SHARING_VIOLATION) _exit(1);
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
  }
  std::string after = readBytes(path);
  EXPECT_TRUE(after == "[s]\r\na=100\r\nb=100\r\n" || after == "[s]\r\nb=100\r\na=100\r\n")
      << after;
  EXPECT_EQ(namesIn(dir.path()), onlyTheFile);
}

}  // namespace
