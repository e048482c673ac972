// Readers and another program's lease: a file that a program holds by a
// write lease (a file server, a client that caches it) reads as it is once
// that program has given it up, or fails with a reason. The reader never
// answers with the default while the file is there.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/lease_holder.h"
#include "tests/support/save_users.h"
#include "tests/support/test_files.h"

namespace {

enum class Reader { profileReader, fileHandle };

struct ReadResult {
  char value[64];
  DWORD error;
};

// k of [s] in `path` as `reader` finds it: the profile reader's value (the
// default "dflt" when it cannot read the file), or through a handle, as the
// scanner reads, the line after "k=".
ReadResult readValue(Reader reader, const std::string& path) {
  ReadResult result{"", ERROR_SUCCESS};
  SetLastError(ERROR_SUCCESS);
  if (reader == Reader::profileReader) {
    GetPrivateProfileStringA("s", "k", "dflt", result.value, sizeof result.value, path.c_str());
    result.error = GetLastError();
    return result;
  }
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    result.error = GetLastError();
    return result;
  }
  char text[64] = "";
  DWORD got = 0;
  if (!ReadFile(file, text, sizeof text - 1, &got, nullptr)) result.error = GetLastError();
  CloseHandle(file);
  const char* at = std::strstr(text, "k=");
  if (at != nullptr) std::snprintf(result.value, sizeof result.value, "%.*s", 3, at + 2);
  return result;
}

// The same, in a child process that runs as `user`.
ReadResult readValueAs(const User& user, Reader reader, const std::string& path) {
  int result[2];
  EXPECT_EQ(pipe(result), 0);
  pid_t child = fork();
  if (child == 0) {
    close(result[0]);
    if (!become(user)) _exit(3);
    ReadResult read = readValue(reader, path);
    _exit(write(result[1], &read, sizeof read) == sizeof read ? 0 : 4);
  }
  close(result[1]);
  ReadResult read{"(no answer)", 0xFFFFFFFFu};
  EXPECT_EQ(::read(result[0], &read, sizeof read), static_cast<ssize_t>(sizeof read))
      << "the reading process did not report";
  close(result[0]);
  waitpid(child, nullptr, 0);
  return read;
}

enum class Who { me, nobody, daemon };

struct LeaseCase {
  const char* what;
  LeaseAnswer answer;
  Who holder;  // also the file's owner: a lease is the owner's
  Who reader;
  const char* value;  // what the reader finds
  DWORD error;
};

void PrintTo(const LeaseCase& c, std::ostream* out) {
  *out << c.what;
}

const LeaseCase leaseCases[] = {
    // The holder writes what it cached before it lets go: that is the file.
    {"LetGo", LeaseAnswer::letsGo, Who::me, Who::me, "new", ERROR_SUCCESS},
    {"KeptAsAReadLease", LeaseAnswer::downgrades, Who::me, Who::me, "new", ERROR_SUCCESS},
    // A holder that never answers: a reason, never the default as the file.
    {"Kept", LeaseAnswer::keeps, Who::me, Who::me, "dflt", ERROR_SHARING_VIOLATION},
    {"LetGoByAnotherUser", LeaseAnswer::letsGo, Who::nobody, Who::me, "new", ERROR_SUCCESS},
    {"KeptFromAnotherUser", LeaseAnswer::keeps, Who::nobody, Who::daemon, "dflt",
     ERROR_SHARING_VIOLATION},
    {"LetGoToAnotherUser", LeaseAnswer::letsGo, Who::nobody, Who::daemon, "new", ERROR_SUCCESS},
};

class ReaderLeaseTest : public testing::TestWithParam<LeaseCase> {};

TEST_P(ReaderLeaseTest, ReadsTheFileOnceGivenUpOrSaysWhy) {
  const LeaseCase& c = GetParam();
  Ids ids{};
  bool others = c.holder != Who::me || c.reader != Who::me;
  if (others && (geteuid() != 0 || !lookUp(&ids))) GTEST_SKIP() << "needs root, nobody and daemon";
  auto userOf = [&](Who who) {
    return who == Who::nobody   ? User{ids.nobody, ids.nogroup, {}}
           : who == Who::daemon ? User{ids.daemon, ids.daemonGroup, {}}
                                : User{geteuid(), getegid(), {}};
  };
  User holder = userOf(c.holder), reader = userOf(c.reader);
  for (Reader by : {Reader::profileReader, Reader::fileHandle}) {
    SCOPED_TRACE(by == Reader::profileReader ? "the profile reader" : "a file handle");
    TempDir dir;
    chmod(dir.path().c_str(), 0755);
    std::string path = dir.write("p.ini", "[s]\r\nk=old\r\n");
    ASSERT_EQ(chown(path.c_str(), holder.uid, holder.gid), 0);
    chmod(path.c_str(), 0644);
    LeaseHolder lease(path, c.answer, "[s]\r\nk=new\r\n", c.holder == Who::me ? nullptr : &holder);
    ReadResult read = c.reader == Who::me ? readValue(by, path) : readValueAs(reader, by, path);
    EXPECT_TRUE(lease.told()) << "the holder was not asked to give the file up";
    EXPECT_STREQ(read.value, by == Reader::fileHandle && c.error != ERROR_SUCCESS ? "" : c.value);
    EXPECT_EQ(read.error, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Holders, ReaderLeaseTest, testing::ValuesIn(leaseCases),
                         [](const auto& info) { return std::string(info.param.what); });

// A save waits for the lease as long as for a lock, and starts from what
// the holder wrote before it let go.
TEST(SaveLeaseTest, WritesOnceGivenUpOrSaysWhy) {
  struct Row {
    LeaseAnswer answer;
    BOOL ok;
    DWORD error;
    const char* after;
  } rows[] = {
      {LeaseAnswer::letsGo, TRUE, ERROR_SUCCESS, "[s]\r\nk=mine\r\nc=1\r\n"},
      {LeaseAnswer::downgrades, TRUE, ERROR_SUCCESS, "[s]\r\nk=mine\r\nc=1\r\n"},
      {LeaseAnswer::keeps, FALSE, ERROR_SHARING_VIOLATION, "[s]\r\nk=old\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.answer));
    TempDir dir;
    std::string path = dir.write("p.ini", "[s]\r\nk=old\r\n");
    BOOL ok = FALSE;
    DWORD error = ERROR_SUCCESS;
    {
      LeaseHolder lease(path, row.answer, "[s]\r\nk=new\r\nc=1\r\n");
      SetLastError(ERROR_SUCCESS);
      ok = WritePrivateProfileStringA("s", "k", "mine", path.c_str());
      error = GetLastError();
      EXPECT_TRUE(lease.told());
    }  // gone before the file is read here
    EXPECT_EQ(ok, row.ok);
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(readBytes(path), row.after);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"p.ini"});
  }
}

}  // namespace
