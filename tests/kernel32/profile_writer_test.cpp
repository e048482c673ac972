#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_files.h"

using namespace std::string_literals;

namespace {

struct WriteCase {
  std::string before;
  const char* section;
  const char* key;
  const char* text;
  std::string after;
};

const WriteCase writeCases[] = {
    {"[a]\r\nk=old\r\n", "a", "k", "new", "[a]\r\nk=new\r\n"},
    // The line keeps its indentation, its key's spelling and the blanks
    // around '='; the old value's trailing blanks go with it.
    {"[a]\n  Key = old  \n", "a", "key", "new", "[a]\n  Key = new\n"},
    // Sections match without regard to case.
    {"[A]\nK=1\n", "a", "k", "new", "[A]\nK=new\n"},
    // Only the first of two equal keys changes.
    {"[a]\nk=1\nk=2\n", "a", "k", "new", "[a]\nk=new\nk=2\n"},
    // Only the first matching section counts: the key is added there.
    {"[a]\nx=1\n[a]\nk=2\n", "a", "k", "new", "[a]\nx=1\nk=new\n[a]\nk=2\n"},
    // Empty values, with LF, CR LF, blanks before CR LF, and at the end.
    {"[a]\nk=\n", "a", "k", "v", "[a]\nk=v\n"},
    {"[a]\nk=\r\n", "a", "k", "v", "[a]\nk=v\r\n"},
    {"[a]\nk=  \r\n", "a", "k", "v", "[a]\nk=  v\r\n"},
    {"[a]\nk=old", "a", "k", "new", "[a]\nk=new"},
    // The file ends in the value: "k=", its blanks, or a lone CR after it.
    {"[a]\nk=", "a", "k", "new", "[a]\nk=new"},
    {"[a]\nk=  ", "a", "k", "new", "[a]\nk=  new"},
    {"[a]\r\nk=\r", "a", "k", "new", "[a]\r\nk=new\r"},
    // An empty text empties the value.
    {"[a]\nk=old\n", "a", "k", "", "[a]\nk=\n"},
    // The text goes in as given, blanks and quotes included.
    {"[a]\nk=old\n", "a", "k", " \"q\" ", "[a]\nk= \"q\" \n"},
    // A new key goes after the last non-blank line, before closing blank lines.
    {"[a]\nx=1\n\n \t\n[b]\ny=2\n", "a", "k", "v", "[a]\nx=1\nk=v\n\n \t\n[b]\ny=2\n"},
    // A comment line is not blank.
    {"[a]\nx=1\n; note\n\n[b]\n", "a", "k", "v", "[a]\nx=1\n; note\nk=v\n\n[b]\n"},
    // An empty section gets the key right after its header.
    {"[a]\n[b]\n", "a", "k", "v", "[a]\nk=v\n[b]\n"},
    {"[a]\n\n[b]\n", "a", "k", "v", "[a]\nk=v\n\n[b]\n"},
    // An indented next header still ends the section.
    {"[a]\nx=1\n  [b]\n", "a", "k", "v", "[a]\nx=1\nk=v\n  [b]\n"},
    // '[' inside a line is no header.
    {"[a]\nx=[b]\n", "a", "k", "v", "[a]\nx=[b]\nk=v\n"},
    // The last section: a bare last line is ended first; blank lines stay last.
    {"[a]\nx=1", "a", "k", "v", "[a]\nx=1\nk=v\n"},
    {"[a]\nx=1\n\n  ", "a", "k", "v", "[a]\nx=1\nk=v\n\n  "},
    // A file without any line end gets CR LF.
    {"[a]", "a", "k", "v", "[a]\r\nk=v\r\n"},
    // New lines end like the file's first line.
    {"[a]\r\nx=1\n", "a", "k", "v", "[a]\r\nx=1\nk=v\r\n"},
    {"[a]\nx=1\r\n", "a", "k", "v", "[a]\nx=1\r\nk=v\n"},
    // A new section goes at the end, without a blank line before it.
    {"[a]\nx=1\n", "b", "k", "v", "[a]\nx=1\n[b]\nk=v\n"},
    {"[a]\r\nx=1", "b", "k", "v", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
    {"", "b", "k", "v", "[b]\r\nk=v\r\n"},
    // Names are written without their surrounding blanks.
    {"[a]\n", " b\t", " k ", "v", "[a]\n[b]\nk=v\n"},
    // Lines before the first header belong to no section and stay as they are.
    {"k=top\n[a]\nk=1\n", "a", "k", "v", "k=top\n[a]\nk=v\n"},
    {"k=top\n", "a", "k", "v", "k=top\n[a]\nk=v\n"},
    // A ';' line is an ordinary line: ";k" is not "k", and can be saved.
    {"[a]\n;k=1\n", "a", "k", "v", "[a]\n;k=1\nk=v\n"},
    {"[a]\n;k=1\n", "a", ";k", "v", "[a]\n;k=v\n"},
    {"[a]\n", "a", " ; k", "v", "[a]\n; k=v\n"},
    // A lone CR ends a line: CR-only files keep their line ends, and a new
    // key lands in its own section, not in the next one.
    {"[a]\rk=old\r", "a", "k", "new", "[a]\rk=new\r"},
    {"[a]\rx=1\r[b]\ry=2\r", "a", "k", "v", "[a]\rx=1\rk=v\r[b]\ry=2\r"},
    {"[a]\rx=1\r\r[b]\r", "a", "k", "v", "[a]\rx=1\rk=v\r\r[b]\r"},
    {"[a]\rx=1", "a", "k", "v", "[a]\rx=1\rk=v\r"},
    {"[a]\rx=1\r", "b", "k", "v", "[a]\rx=1\r[b]\rk=v\r"},
    // What followed a lone CR in a value is a line of its own, and stays.
    {"[a]\nk=x\ry\n", "a", "k", "v", "[a]\nk=v\ry\n"},
    // A CR before CR LF: the blank line it leaves closes the section.
    {"[a]\r\nx=1\r\r\n[b]\r\n", "a", "k", "v", "[a]\r\nx=1\rk=v\r\n\r\n[b]\r\n"},
    // ゾ (83 5D) ends in ']' and is still a section name.
    {"[\x83\x5D]\nk=1\n", "\x83\x5D", "k", "v", "[\x83\x5D]\nk=v\n"},
    {"[a]\n", "\x83\x5D", "k", "v", "[a]\n[\x83\x5D]\nk=v\n"},
    // A lead byte takes no byte below 0x40: the next lead byte takes the ']'.
    {"[\x83\x31\x83\x5D]\nk=1\n", "\x83\x31\x83\x5D", "k", "v", "[\x83\x31\x83\x5D]\nk=v\n"},
    {"[a]\n", "\x83\x31\x83\x5D", "k", "v", "[a]\n[\x83\x31\x83\x5D]\nk=v\n"},
    // Keys may hold '[', ';' and ']' after their first byte.
    {"[a]\n", "a", "k[;]", "v", "[a]\nk[;]=v\n"},
    // A byte order mark, NUL and Ctrl-Z bytes stay.
    {"\xEF\xBB\xBF[a]\r\nk=1\r\n\x1A\0\r\n"s, "a", "k", "2",
     "\xEF\xBB\xBF[a]\r\nk=2\r\n\x1A\0\r\n"s},
    // A byte order mark alone opens no line: the section follows it.
    {"\xEF\xBB\xBF", "s", "k", "v", "\xEF\xBB\xBF[s]\r\nk=v\r\n"},
    // Part of a mark is a line of the file, which is ended first.
    {"\xEF\xBB", "s", "k", "v", "\xEF\xBB\r\n[s]\r\nk=v\r\n"},
};

// Names the row in test lists by what it writes.
void PrintTo(const WriteCase& c, std::ostream* out) {
  *out << testing::PrintToString(c.section) << " " << testing::PrintToString(c.key) << " "
       << testing::PrintToString(c.text);
}

class WriteTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteTest, ChangesOnlyTheLine) {
  const WriteCase& c = GetParam();
  TempDir dir;
  std::string path = dir.write("p.ini", c.before);
  SetLastError(12345);
  EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.text, path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(readBytes(path), c.after) << "before " << testing::PrintToString(c.before);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteTest, testing::ValuesIn(writeCases));

// One key line of a file, as a row shows it: split at its first '='.
struct LineShape {
  std::string file;
  std::string line;    // the key's line within `file`, without its line end
  std::string edited;  // that line after saving "x"
};

const LineShape lineShapes[] = {
    {"[s]\nname = mock\n", "name = mock", "name = x"},
    {"[s]\nname=mock\n", "name=mock", "name=x"},
    {"[s]\nname\t=\tmock\n", "name\t=\tmock", "name\t=\tx"},
    // Blanks at both ends of the line belong to the indentation and the value.
    {"[s]\n  name = mock  \n", "  name = mock  ", "  name = x"},
    {"[s]\n\tname = mock\t\n", "\tname = mock\t", "\tname = x"},
    // Empty values, with and without blanks after '='.
    {"[s]\nname =\n", "name =", "name =x"},
    {"[s]\nname = \n", "name = ", "name = x"},
    {"[s]\nname=\t\n", "name=\t", "name=\tx"},
    {"[s]\nname = \"a quoted value\"\n", "name = \"a quoted value\"", "name = x"},
    {"[s]\nname = a=b\n", "name = a=b", "name = x"},
    {"[s]\n;name = v\n", ";name = v", ";name = x"},
    {"[s]\r\nname = mock\r\nnext = 1\r\n", "name = mock", "name = x"},
    {"[s]\nname = mock", "name = mock", "name = x"},
    {"\xEF\xBB\xBF[s]\nname = mock", "name = mock", "name = x"},
    {"[s]\nname = " + std::string(240, 'v') + "\n", "name = " + std::string(240, 'v'), "name = x"},
    // Japanese in code page 932 and in UTF-8, and bytes that are no character.
    {"[s]\n\x96\xBC\x91\x4F = \x92\x6C\n", "\x96\xBC\x91\x4F = \x92\x6C", "\x96\xBC\x91\x4F = x"},
    {"[s]\n\xE5\x90\x8D = \xE5\x80\xA4\n", "\xE5\x90\x8D = \xE5\x80\xA4", "\xE5\x90\x8D = x"},
    {"[s]\nk = \x80\xFF\xA0\x81\n", "k = \x80\xFF\xA0\x81", "k = x"},
};

void PrintTo(const LineShape& c, std::ostream* out) {
  *out << testing::PrintToString(c.line);
}

std::string replaced(const std::string& file, const std::string& line, const std::string& by) {
  std::string out = file;
  out.replace(file.find(line), line.size(), by);
  return out;
}

class LineShapeTest : public testing::TestWithParam<LineShape> {};

// The row's own texts written back change no byte; an edited value keeps the
// line's layout, and a value typed with its own blanks brings only those.
TEST_P(LineShapeTest, SavesExactly) {
  const LineShape& c = GetParam();
  size_t equals = c.line.find('=');
  std::string key = c.line.substr(0, equals);
  std::string value = c.line.substr(equals + 1);
  std::string prefix = c.line.substr(0, equals + 1);
  struct Save {
    std::string text;
    std::string expected;
  } saves[] = {
      {value, c.file},
      {value, c.file},  // and again
      {"x", replaced(c.file, c.line, c.edited)},
      {" x", replaced(c.file, c.line, prefix + " x")},
  };
  TempDir dir;
  std::string path = dir.write("p.ini", c.file);
  for (const Save& save : saves) {
    ASSERT_TRUE(WritePrivateProfileStringA("s", key.c_str(), save.text.c_str(), path.c_str()));
    EXPECT_EQ(readBytes(path), save.expected) << "text " << testing::PrintToString(save.text);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, LineShapeTest, testing::ValuesIn(lineShapes));

// Comments, blank lines, duplicates, a byte order mark, invalid CP932, NUL,
// Ctrl-Z, mixed line ends and a bare last line, around each kind of change.
TEST(WriteTest, KeepsEveryOtherByte) {
  struct Row {
    const char* section;
    const char* key;
    const char* text;
    const char* expected;
  } rows[] = {
      {"first", "key", "new", "keeps_every_byte.replaced.ini"},
      {"FIRST", "added", "v", "keeps_every_byte.key_added.ini"},
      {"third", "k", "v", "keeps_every_byte.section_added.ini"},
  };
  for (const Row& row : rows) {
    TempDir dir;
    std::string path = dir.write("p.ini", readBytes(fixturePath("profile/keeps_every_byte.ini")));
    EXPECT_TRUE(WritePrivateProfileStringA(row.section, row.key, row.text, path.c_str()));
    EXPECT_EQ(readBytes(path), readBytes(fixturePath(std::string("profile/") + row.expected)))
        << row.expected;
  }
}

TEST(WriteTest, CreatesMissingFileWithCrLf) {
  TempDir dir;
  std::string path = dir.file("new.ini");
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "v", path.c_str()));
  EXPECT_EQ(readBytes(path), "[s]\r\nk=v\r\n");
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k2", "w", path.c_str()));
  EXPECT_EQ(readBytes(path), "[s]\r\nk=v\r\nk2=w\r\n");
}

TEST(WriteTest, RelativePathIsInTheWorkingFolder) {
  TempDir dir;
  auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  BOOL ok = WritePrivateProfileStringA("s", "k", "v", "rel.ini");
  std::filesystem::current_path(before);
  EXPECT_TRUE(ok);
  EXPECT_EQ(readBytes(dir.file("rel.ini")), "[s]\r\nk=v\r\n");
}

TEST(WriteTest, WhatIsWrittenReadsBack) {
  TempDir dir;
  std::string path = dir.write("p.ini", "; profile\r\n[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n");
  struct Row {
    const char* section;
    const char* key;
    const char* text;
  } rows[] = {
      {"a", "x", "one"},
      {"a", "new", "two"},
      {"c", "z", "three"},
      {"B", "Y", "four"},
      {"\x90\xDD\x92\xE8", "\x96\xBC\x91\x4F", "\x92\x6C"},
  };
  for (const Row& row : rows)
    ASSERT_TRUE(WritePrivateProfileStringA(row.section, row.key, row.text, path.c_str()));
  for (const Row& row : rows) {
    char buffer[260];
    DWORD n = GetPrivateProfileStringA(row.section, row.key, "", buffer, 260, path.c_str());
    EXPECT_EQ(std::string(buffer, n), row.text) << row.key;
  }
  EXPECT_EQ(readBytes(path),
            "; profile\r\n[a]\r\nx=one\r\nnew=two\r\n\r\n[b]\r\ny=four\r\n[c]\r\nz=three\r\n"
            "[\x90\xDD\x92\xE8]\r\n\x96\xBC\x91\x4F=\x92\x6C\r\n");
}

// The key's line, the section's end and the insertion point at every byte
// near the 64 KiB block boundary.
TEST(WriteTest, ChangesAcrossBlockBoundary) {
  const size_t block = 64 * 1024;
  const std::string head = "[b]\r\nx=";
  struct Row {
    std::string tail;
    const char* key;
    std::string newTail;
    const char* text = "new";
  } rows[] = {
      {"[a]\r\nkey = old\r\nz=1\r\n", "key", "[a]\r\nkey = new\r\nz=1\r\n"},
      // A text with its own blanks replaces the file's, wherever the block ends.
      {"[a]\r\nkey =  \t old\r\nz=1\r\n", "key", "[a]\r\nkey = new\r\nz=1\r\n", " new"},
      {"[a]\r\nz=1\r\n \r\n[c]\r\n", "key", "[a]\r\nz=1\r\nkey=new\r\n \r\n[c]\r\n"},
      // Lone CRs, whose meaning waits for the next byte across the boundary.
      {"[a]\rkey = old\rz=1\r", "key", "[a]\rkey = new\rz=1\r"},
      {"[a]\rz=1\r \r[c]\r", "key", "[a]\rz=1\rkey=new\r\n \r[c]\r"},
  };
  for (const Row& row : rows) {
    for (size_t shift = 0; shift <= row.tail.size() + 4; ++shift) {
      size_t tailStart = block - row.tail.size() - 2 + shift;
      std::string front = head + std::string(tailStart - head.size() - 2, 'f') + "\r\n";
      TempDir dir;
      std::string path = dir.write("p.ini", front + row.tail);
      EXPECT_TRUE(WritePrivateProfileStringA("a", row.key, row.text, path.c_str()));
      EXPECT_TRUE(readBytes(path) == front + row.newTail) << "shift " << shift;
    }
  }
}

TEST(WriteTest, LongLinesPassThrough) {
  TempDir dir;
  std::string big(300000, 'v');
  std::string path =
      dir.write("p.ini", "x=" + big + "\n[a]\nk=" + big + "\n\n" + std::string(200000, ' ') + "\n");
  EXPECT_TRUE(WritePrivateProfileStringA("a", "k", "short", path.c_str()));
  // Compared as one truth value: a failure would print megabytes.
  EXPECT_TRUE(readBytes(path) ==
              "x=" + big + "\n[a]\nk=short\n\n" + std::string(200000, ' ') + "\n");
  EXPECT_TRUE(WritePrivateProfileStringA("a", "k2", big.c_str(), path.c_str()));
  EXPECT_TRUE(readBytes(path) ==
              "x=" + big + "\n[a]\nk=short\nk2=" + big + "\n\n" + std::string(200000, ' ') + "\n");
}

// Lines a byte below, at and a byte above the scan's cap (64 KiB of text),
// cut by the first block boundary: the change lands as for a short line.
TEST(WriteTest, LinesAroundTheLineCap) {
  const size_t cap = 64 * 1024, block = 64 * 1024;
  using Text = std::string (*)(size_t size);
  struct Row {
    Text line;  // the line's text, of `size` bytes
    Text after;
    bool indented = false;  // blanks before the text, which the cap does not count
  } rows[] = {
      {[](size_t n) { return "key = " + std::string(n - 6, 'v'); },
       [](size_t) { return "key = new"s; }},
      {[](size_t n) { return "key=" + std::string(n - 4, 'v'); }, [](size_t) { return "key=new"s; },
       true},
      // The key line goes after a long line of its section.
      {[](size_t n) { return std::string(n - 2, 'k') + "=v"; },
       [](size_t n) { return std::string(n - 2, 'k') + "=v\nkey=new"; }},
      {[](size_t n) { return std::string(n, 'k'); },
       [](size_t n) { return std::string(n, 'k') + "\nkey=new"; }},
  };
  for (const Row& row : rows) {
    for (size_t size : {cap - 1, cap, cap + 1}) {
      for (size_t cut : {size_t{1}, size_t{7}, cap / 2}) {
        // The text starts `cut` bytes before the block boundary.
        std::string front = row.indented ? "[a]\n" + std::string(block - cut - 4, ' ')
                                         : "[a]\nx=" + std::string(block - cut - 7, 'f') + "\n";
        TempDir dir;
        std::string path = dir.write("p.ini", front + row.line(size) + "\n[b]\n");
        EXPECT_TRUE(WritePrivateProfileStringA("a", "key", "new", path.c_str()));
        EXPECT_TRUE(readBytes(path) == front + row.after(size) + "\n[b]\n")
            << size << " bytes, cut " << cut;
      }
    }
  }
}

}  // namespace
