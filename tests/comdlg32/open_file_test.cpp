// Our open-file dialog: what it writes back of a user's choice.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/comdlg32/open_file.h"

namespace {

TEST(FinishFileChoice, TooLongLeavesTheNeededSizeInTheFirstTwoBytes) {
  char path[8] = "old";
  OPENFILENAMEA settings{};
  settings.lpstrFile = path;
  settings.nMaxFile = sizeof path;
  EXPECT_EQ(finishFileChoice(settings, "0123456789"), FALSE);
  WORD needed;
  std::memcpy(&needed, path, sizeof needed);
  EXPECT_EQ(needed, 11);
  EXPECT_EQ(finishFileChoice(settings, "0123456"), TRUE);
  EXPECT_STREQ(path, "0123456");
}

}  // namespace
