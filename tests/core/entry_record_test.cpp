/*
 * Checks how an EntryRecord moves through an INI file by its section and key indices, and which
 * texts each move leaves in it. Each test fills a record with stale texts and chosen indices,
 * calls the step methods in sequence, and compares indices and texts after them. The steps build
 * on each other: a later expectation starts from the indices the previous call left, so reordering
 * calls changes the numbers.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/entry_record.h"
#include "tests/support/test_files.h"

namespace {

// The "old" texts are markers: a locate that clears or replaces a field can be told from one that
// leaves it alone.
EntryRecord filledRecord(const std::string& path, int32_t sectionIndex, int32_t keyIndex) {
  EntryRecord record{};
  std::snprintf(record.path, textSize, "%s", path.c_str());
  std::strcpy(record.section, "old section");
  std::strcpy(record.key, "old key");
  std::strcpy(record.value, "old value");
  record.sectionIndex = sectionIndex;
  record.keyIndex = keyIndex;
  return record;
}

// Section indices count from 1 here: 1 is [a] with keys 1 and 2, 2 is [b].
std::string twoSections(const TempDir& dir) {
  return dir.write("two.ini", "[a]\nx=1\ny=2\n[b]\nz=3\n");
}

TEST(EntryRecord, ResetIndicesMovesOnlyTheIndices) {
  EntryRecord record = filledRecord("/some/file.ini", 5, 9);
  EntryRecord before = record;
  record.resetIndices();
  EXPECT_EQ(record.sectionIndex, 0);
  EXPECT_EQ(record.keyIndex, 1);
  // Compares the bytes ahead of sectionIndex, so a field laid out after it would go unchecked.
  EXPECT_EQ(std::memcmp(&record, &before, offsetof(EntryRecord, sectionIndex)), 0);
}

TEST(EntryRecord, StepSectionClampsAtZeroAndStillLocates) {
  TempDir dir;
  // Index 0 on a file whose first line is no header finds that first line.
  EntryRecord record = filledRecord(dir.write("f.ini", "x[top]=1\n[a]\n"), 0, 4);
  record.stepSection(-1);
  EXPECT_EQ(record.sectionIndex, 0);
  EXPECT_EQ(record.keyIndex, 0);
  EXPECT_EQ(std::string(record.section), "[top");  // its first byte is skipped
  EXPECT_EQ(std::string(record.key), "");          // cleared by the locate, not split
}

TEST(EntryRecord, StepSectionForwardZeroesKeyIndexAndWrapsPastTheEnd) {
  TempDir dir;
  EntryRecord record = filledRecord(twoSections(dir), 1, 7);
  record.stepSection(+1);
  EXPECT_EQ(record.sectionIndex, 2);
  EXPECT_EQ(record.keyIndex, 0);
  EXPECT_EQ(std::string(record.section), "b");
  EXPECT_EQ(std::string(record.value), "");
  record.stepSection(+1);  // no third section
  EXPECT_EQ(record.sectionIndex, 0);
  EXPECT_EQ(std::string(record.section), "");
  record.stepSection(+1);
  EXPECT_EQ(record.sectionIndex, 1);
  EXPECT_EQ(std::string(record.section), "a");
}

TEST(EntryRecord, NextKeyAndStepKeyMoveThenLocate) {
  TempDir dir;
  EntryRecord record = filledRecord(twoSections(dir), 1, 1);
  record.nextKey();
  EXPECT_EQ(record.keyIndex, 2);
  EXPECT_EQ(std::string(record.section), "a");
  EXPECT_EQ(std::string(record.key) + "=" + record.value, "y=2");
  // 2 + 13 = 15, but [a] has two lines, so the index falls back to 0 and the next step of 1 lands
  // on x=1.
  record.stepKey(13);  // past the section: back to no line
  EXPECT_EQ(record.keyIndex, 0);
  EXPECT_EQ(std::string(record.key), "");
  record.stepKey(1);
  EXPECT_EQ(std::string(record.key) + "=" + record.value, "x=1");
}

// With no file to search, the indices move by plain arithmetic: 3 + 1 = 4, then 4 + 13 = 17 with
// no fallback to 0. The section index still clamps, 2 - 5 giving 0.
TEST(EntryRecord, MissingFileKeepsTextsThroughEveryOperation) {
  TempDir dir;
  EntryRecord record = filledRecord(dir.file("gone.ini"), 2, 3);
  record.nextKey();
  EXPECT_EQ(record.keyIndex, 4);
  record.stepKey(13);
  EXPECT_EQ(record.keyIndex, 17);
  record.stepSection(-5);
  EXPECT_EQ(record.sectionIndex, 0);
  EXPECT_EQ(record.keyIndex, 0);
  EXPECT_EQ(std::string(record.section), "old section");
  EXPECT_EQ(std::string(record.key), "old key");
  EXPECT_EQ(std::string(record.value), "old value");
}

}  // namespace
