#include "core/line_diff.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DiffCase {
  const char* name;
  std::string before;
  std::string after;
  int32_t own;
  LineDiff::Kind kind;
  int32_t line;
  int32_t removed;
  int32_t added;
  int32_t lost;
  int32_t firstLost;
};

void PrintTo(const DiffCase& c, std::ostream* out) {
  *out << c.name;
}

const DiffCase diffCases[] = {
    {"Same", "[a]\nk=1\n", "[a]\nk=1\n", 0, LineDiff::unchanged, 0, 0, 0, 0, 0},
    {"BothEmpty", "", "", 0, LineDiff::unchanged, 0, 0, 0, 0, 0},
    // The writer's own change of one value.
    {"OneValue", "[a]\nk=1\nz=2\n", "[a]\nk=22\nz=2\n", 2, LineDiff::oneLine, 2, 1, 1, 0, 0},
    {"LastLineWithoutLineEnd", "[a]\nk=1", "[a]\nk=2", 2, LineDiff::oneLine, 2, 1, 1, 0, 0},
    // The one line of another place than the save was for.
    {"AnotherLine", "[a]\nk=1\nk=2\n", "[a]\nk=9\nk=2\n", 3, LineDiff::oneLine, 2, 1, 1, 1, 2},
    // A key new to its section, also after a last line the write ended.
    {"NewKey", "[a]\nx=1\n[b]\n", "[a]\nx=1\nk=2\n[b]\n", 0, LineDiff::newLines, 3, 0, 1, 0, 0},
    // The last line gets a line end: a change of that line too.
    {"NewKeyAtAnUnendedEnd", "[a]\r\nx=1", "[a]\r\nx=1\r\nk=2\r\n", 0, LineDiff::manyLines, 2, 1, 2,
     1, 2},
    {"NewSection", "[a]\r\nk=1\r\n", "[a]\r\nk=1\r\n[b]\r\nk=2\r\n", 0, LineDiff::newLines, 3, 0, 2,
     0, 0},
    // Repeated lines: the inserted one is told as inserted, not as a change.
    {"RepeatedLines", "k=1\nk=1\n", "k=1\nk=1\nk=1\n", 0, LineDiff::newLines, 3, 0, 1, 0, 0},
    // A whole rewrite: line ends, blanks and a blank line; the edited line
    // is not among the lost ones.
    {"WholeRewrite", "[a]\nk = v\n\nz = 1\n", "[a]\r\nk=w\r\nz=1\r\n", 2, LineDiff::manyLines, 1, 4,
     3, 3, 1},
    {"RewriteKeepingOneLine", "k = 1\n[a]\r\nz = 2\n", "k=1\r\n[a]\r\nz=2\r\n", 0,
     LineDiff::manyLines, 1, 3, 3, 2, 1},
    // A line the write moved is kept; a line dropped is lost.
    {"LineDropped", "[a]\nx=1\ny=2\nz=3\n", "[a]\nx=1\nz=3\n", 0, LineDiff::manyLines, 3, 1, 0, 1,
     3},
    {"EverythingReplaced", "[a]\nk=1\n", "k=2\n", 0, LineDiff::manyLines, 1, 2, 1, 2, 1},
};

class LineDiffTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(LineDiffTest, TellsWhatTheWriteChanged) {
  const DiffCase& c = GetParam();
  LineDiff diff;
  diff.compare(c.before, c.after, c.own);
  EXPECT_EQ(diff.kind, c.kind);
  EXPECT_EQ(diff.line, c.line);
  EXPECT_EQ(diff.removed, c.removed);
  EXPECT_EQ(diff.added, c.added);
  EXPECT_EQ(diff.lost, c.lost);
  EXPECT_EQ(diff.firstLost, c.firstLost);
}

INSTANTIATE_TEST_SUITE_P(Writes, LineDiffTest, ::testing::ValuesIn(diffCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
