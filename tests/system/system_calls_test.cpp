// The system-call table: rows found by name, replaced and put back.
#include "platform/system/system_calls.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <stdexcept>
#include <string>

namespace {

TEST(SystemCallsTest, EveryRowHasANameOfItsOwnAndItsRealCall) {
  std::set<std::string> names;
  int rows = 0;
  // The lambda is generic because rows differ in type; row() yields a pointer to a member of
  // systemCalls.
  forEachSystemCall([&](auto row) {
    const auto& call = systemCalls.*row();
    ++rows;
    names.insert(call.name);
    EXPECT_TRUE(call.current == call.real) << call.name;
  });
  // The set drops duplicates, so two rows sharing a name would make it smaller than the count.
  EXPECT_EQ(names.size(), static_cast<size_t>(rows));
  EXPECT_EQ(names.count(""), 0u);
}

TEST(SystemCallsTest, AReplacedCallRunsUntilPutBack) {
  // Descriptor -1 makes the real call fail with EBADF, so EROFS shows that the replacement ran.
  replaceSystemCall("fsync", [](int) {
    errno = EROFS;
    return -1;
  });
  errno = 0;
  EXPECT_EQ(systemCalls.fsync(-1), -1);
  EXPECT_EQ(errno, EROFS);
  // A row of the same type is another row.
  errno = 0;
  EXPECT_EQ(systemCalls.close(-1), -1);
  EXPECT_EQ(errno, EBADF);
  restoreSystemCalls();
  errno = 0;
  EXPECT_EQ(systemCalls.fsync(-1), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(SystemCallsTest, AnUnknownNameOrAnotherTypeIsRefused) {
  auto failing = [](int) { return -1; };
  EXPECT_THROW(replaceSystemCall("fsnyc", failing), std::invalid_argument);
  // The name is not at fault here: the one-argument lambda does not fit lseek's type.
  EXPECT_THROW(replaceSystemCall("lseek", failing), std::invalid_argument);
  EXPECT_THROW(checkSystemCallName("sync"), std::invalid_argument);
  EXPECT_NO_THROW(checkSystemCallName("fileFlags"));
  // Each refusal must come before anything is stored, so every row still holds its real call.
  forEachSystemCall([](auto row) {
    const auto& call = systemCalls.*row();
    EXPECT_TRUE(call.current == call.real) << call.name << " changed by a refused replacement";
  });
}

}  // namespace
