// Names in the open-file dialog: filter lists, patterns and typed paths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fltk/file_names.h"

namespace {

// Exercises three text helpers behind the open-file dialog without opening a window: reading a
// filter list, matching names against patterns, and joining a typed name to a directory. The last
// two run from tables whose loops print the inputs on a mismatch, so a new case is one more row.
TEST(FileNames, FilterPairsAreReadToTheDoubleZero) {
  // A zero ends each string and the empty description after the last pair ends the list. A pattern
  // starting with a digit 0-7 could not directly follow "\0", as the digit would join the octal
  // escape.
  const char pairs[] = "init Files (*.ini)\0*.ini\0All Files (*.*)\0*.*\0\0";
  std::vector<FileFilter> filters = fileFiltersFromPairs(pairs);
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].description, "init Files (*.ini)");
  EXPECT_EQ(filters[0].patterns, "*.ini");
  EXPECT_EQ(filters[1].description, "All Files (*.*)");
  EXPECT_EQ(filters[1].patterns, "*.*");
}

TEST(FileNames, ADescriptionWithoutPatternsEndsTheList) {
  EXPECT_EQ(fileFiltersFromPairs("Text\0*.txt\0Lonely\0\0").size(), 1u);
  EXPECT_TRUE(fileFiltersFromPairs("\0").empty());
  EXPECT_TRUE(fileFiltersFromPairs(nullptr).empty());
}

struct MatchCase {
  const char* name;
  const char* patterns;
  bool matches;
};

// A pattern must cover the whole name: for "abcbd", the star in "a*bd" takes "bc", not nothing.
const MatchCase matchCases[] = {
    {"a.ini", "*.ini", true},
    {"A.INI", "*.ini", true},  // letter case does not matter
    {"a.ini.bak", "*.ini", false},
    {"ini", "*.ini", false},
    {"README", "*.*", true},  // "*.*" is every name, dot or not
    {"a.txt", "*.ini;*.txt", true},
    {"a.txt", "*.ini; *.txt ", true},  // blanks around a pattern
    {"a.cfg", "*.ini;*.txt", false},
    {"ab.ini", "a?.ini", true},
    {"a.ini", "a?.ini", false},
    {"aXbXc", "a*b*c", true},  // a star gives back what the next part needs
    {"abcbd", "a*bd", true},
    {"", "*", true},
    {"x", "", false},
    {"x", ";;", false},
};

TEST(FileNames, PatternsMatchAsOnTheSystem) {
  for (const MatchCase& c : matchCases)
    EXPECT_EQ(matchesPatterns(c.name, c.patterns), c.matches) << c.name << " ~ " << c.patterns;
}

struct PathCase {
  const char* directory;
  const char* name;
  const char* path;
};

// Results are normalised: ".." removes "u" in the third row, but at the root it stays there.
const PathCase pathCases[] = {
    {"/home/u", "a.ini", "/home/u/a.ini"},
    {"/home/u", "/etc/x.ini", "/etc/x.ini"},  // an absolute name stands alone
    {"/home/u", "../v/./a.ini", "/home/v/a.ini"},
    {"/home/u", "sub/", "/home/u/sub"},
    {"/", "a", "/a"},
    {"/", "..", "/"},
    {"/home/u", "", "/home/u"},
    {"/home//u/", "a", "/home/u/a"},
};

TEST(FileNames, TypedNamesBecomePaths) {
  for (const PathCase& c : pathCases)
    EXPECT_EQ(joinedPath(c.directory, c.name), c.path) << c.directory << " + " << c.name;
}

}  // namespace
