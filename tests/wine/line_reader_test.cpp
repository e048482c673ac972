// The Windows build's line reader: only a file on a disk is read, so a pipe
// or a device named in the path box cannot hold the dialog in a read.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/line_reader.h"
#include "e2e_settings.h"

namespace {

struct OpenAttempt {
  std::string path;
  bool opened = false;
};

DWORD WINAPI attemptOpen(LPVOID data) {
  OpenAttempt* attempt = static_cast<OpenAttempt*>(data);
  auto reader = std::make_unique<LineReader>();
  attempt->opened = reader->open(attempt->path.c_str());
  return 0;
}

TEST(LineReaderOnWindows, RefusesWhatIsNotAFileOnADisk) {
  auto reader = std::make_unique<LineReader>();
  ASSERT_TRUE(reader->open((e2eSettings.fixtures + "\\three_lines_then_b.ini").c_str()));
  EXPECT_STREQ(reader->readLine(), "[a]");

  char pipe[64];
  std::snprintf(pipe, sizeof pipe, "\\\\.\\pipe\\vantrel-e2e-%lu",
                static_cast<unsigned long>(GetCurrentProcessId()));
  // A pipe that never writes: a read from it waits until the pipe closes.
  HANDLE server = CreateNamedPipeA(pipe, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                   4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const char* const refused[] = {"NUL", pipe};  // a device, a named pipe
  for (const char* path : refused) {
    // In a thread of its own, so that a read that waits fails the test
    // instead of hanging it.
    OpenAttempt attempt{path};
    HANDLE thread = CreateThread(nullptr, 0, attemptOpen, &attempt, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    if (WaitForSingleObject(thread, 5000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << path << " holds the reader in a read";
      CloseHandle(server);  // ends that read
      server = INVALID_HANDLE_VALUE;
      WaitForSingleObject(thread, INFINITE);
    }
    CloseHandle(thread);
    EXPECT_FALSE(attempt.opened) << path;
  }
  if (server != INVALID_HANDLE_VALUE) CloseHandle(server);
}

}  // namespace
