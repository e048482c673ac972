// Files that other programs change during a save: lines appended are kept,
// a changed line starts the save again, another program's own save is not
// undone, and a program that holds the file open reads and writes the saved
// file.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/profile_call_hooks.h"
#include "tests/support/test_files.h"
#include "save_cases.h"

namespace {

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

}  // namespace
