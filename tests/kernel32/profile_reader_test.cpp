#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/test_files.h"

using namespace std::string_literals;

namespace {

const char noFile[] = "(no file)";

struct ReadCase {
  std::string file;  // bytes of the profile, or noFile
  const char* section;
  const char* key;
  const char* defaultText;
  DWORD size;
  std::string want;
};

const ReadCase readCases[] = {
    {"[a]\nk=v\n", "a", "k", "d", 260, "v"},
    // Section and key names match without regard to ASCII case.
    {"[Sec]\nKey=v\n", "sEC", "kEY", "d", 260, "v"},
    // Blanks around keys and values are trimmed, inner blanks kept.
    {"[a]\n  k \t=  v  w \t\n", "a", "k", "d", 260, "v  w"},
    // An indented header, blanks inside its brackets and text after ']'.
    {" \t[  a b  ]  junk\nk=v\n", "a b", "k", "d", 260, "v"},
    // The names asked for are trimmed too.
    {"[a]\nk=v\n", " a\t", "\tk ", "d", 260, "v"},
    // Enclosing double quotes go, the blanks inside them stay.
    {"[a]\nk= \" v \" \n", "a", "k", "d", 260, " v "},
    {"[a]\nk='v'\n", "a", "k", "d", 260, "v"},
    // Quotes that do not match, or stand alone, or only inside, stay.
    {"[a]\nk=\"v'\n", "a", "k", "d", 260, "\"v'"},
    {"[a]\nk=\"\n", "a", "k", "d", 260, "\""},
    {"[a]\nk=a\"b\"\n", "a", "k", "d", 260, "a\"b\""},
    {"[a]\nk=\"\"\n", "a", "k", "d", 260, ""},
    // The first of two equal keys wins.
    {"[a]\nk=1\nK=2\n", "a", "k", "d", 260, "1"},
    // Only the first matching section counts: the second [a] is not searched.
    {"[a]\nx=1\n[A]\nk=2\n", "a", "k", "d", 260, "d"},
    {"[b]\nk=1\n[a]\nk=2\n", "a", "k", "d", 260, "2"},
    // A key of the next section is not the section's own.
    {"[a]\nx=1\n[b]\nk=2\n", "a", "k", "d", 260, "d"},
    // Missing file, section and key give the default.
    {noFile, "a", "k", "d", 260, "d"},
    {"[a]\nk=v\n", "b", "k", "d", 260, "d"},
    {"[a]\nk=v\n", "a", "x", "d", 260, "d"},
    // The default loses its trailing blanks only; NULL is empty.
    {"[a]\n", "a", "k", " d \t ", 260, " d"},
    {"[a]\n", "a", "k", nullptr, 260, ""},
    // An empty value is found: it is not the default.
    {"[a]\nk=\n", "a", "k", "d", 260, ""},
    {"[a]\r\nk=  \r\n", "a", "k", "d", 260, ""},
    // Cut to size - 1 bytes: value, unquoted value, default.
    {"[a]\nk=abcdef\n", "a", "k", "d", 4, "abc"},
    {"[a]\nk=\"abcdef\"\n", "a", "k", "d", 4, "abc"},
    {"[a]\nk=\"abc\"\n", "a", "k", "d", 4, "abc"},
    {"[a]\nk=ab  c\n", "a", "k", "d", 4, "ab "},
    {"[a]\n", "a", "k", "abcdef", 3, "ab"},
    {"[a]\nk=abc\n", "a", "k", "d", 1, ""},
    // A cut never ends in half a double-byte character: value and default.
    {"[a]\nk=\x92\x6C\x92\x6C\n", "a", "k", "d", 4, "\x92\x6C"},
    {"[a]\nk=\x92\x6C\n", "a", "k", "d", 2, ""},
    {"[a]\n", "a", "k", "\x92\x6C\x92\x6C", 4, "\x92\x6C"},
    // A ']' that is the second byte of ゾ (83 5D) does not end the name.
    {"[\x83\x5D]\nk=v\n", "\x83\x5D", "k", "d", 260, "v"},
    {"[\x83\x5D\x83\x5D]\nk=v\n", "\x83\x5D", "k", "d", 260, "d"},
    // A lead byte takes no byte below 0x40: the ']' after that one ends the name.
    {"[\x83\x31]\nk=v\n", "\x83\x31", "k", "d", 260, "v"},
    // Second bytes are not case-folded: 83 41 and 83 61 are two characters.
    {"[\x83\x41]\nk=v\n", "\x83\x61", "k", "d", 260, "d"},
    // ASCII after a double-byte character still folds.
    {"[a]\n\x82\xA0K=v\n", "a", "\x82\xA0k", "d", 260, "v"},
    // CR LF and LF both end lines, mixed too, and a last line without one.
    {"[a]\r\nk=v\r\n", "a", "k", "d", 260, "v"},
    {"[a]\r\nx=1\nk=v", "a", "k", "d", 260, "v"},
    // A lone CR ends a line, as CR LF and LF do; CR-only files read alike.
    {"[a]\nk=x\ry\n", "a", "k", "d", 260, "x"},
    {"[a]\rk=v\r", "a", "k", "d", 260, "v"},
    {"[b]\rk=1\r[a]\r\rx=2\rk=v", "a", "k", "d", 260, "v"},
    // A CR before CR LF ends a line of its own: the next line is blank.
    {"[a]\r\r\nk=v\r\n", "a", "k", "d", 260, "v"},
    // The line after a lone CR may be a header, and ends the section.
    {"[a]\rx=1\r[b]\rk=v\r", "a", "k", "d", 260, "d"},
    // A ';' line is an ordinary line: "; k=x" is the key "; k", not "k".
    {"[a]\n; k=x\nk=v\n", "a", "k", "d", 260, "v"},
    {"[a]\n;k=x\n", "a", ";k", "d", 260, "x"},
    // Lines before the first header belong to no section, not even "".
    {"k=top\n[a]\nx=1\n", "", "k", "d", 260, "d"},
    {"k=top\n[a]\nx=1\n", "a", "k", "d", 260, "d"},
    // "[]" is the section "".
    {"[]\nk=v\n", "", "k", "d", 260, "v"},
    // A header without ']' is named by the rest of its line.
    {"[a \nk=v\n", "a", "k", "d", 260, "v"},
    // A line without '=' is no key; a value may hold '='.
    {"[a]\nk\nk=a=b\n", "a", "k", "d", 260, "a=b"},
    // '[' inside a line starts no section, before or inside the section.
    {"[b]\nz= [a]\nk=1\n[a]\nx=[c]\nk=2\n", "a", "k", "d", 260, "2"},
    // A UTF-8 byte order mark is not part of the first header.
    {"\xEF\xBB\xBF[a]\nk=v\n", "a", "k", "d", 260, "v"},
    {"\xEF\xBB[a]\nk=v\n", "a", "k", "d", 260, "d"},
    // Ctrl-Z and NUL bytes are ordinary bytes: the file goes on after them.
    {"[a]\n\x1A\nx=\0\nk=v\n"s, "a", "k", "d", 260, "v"},
};

// Names the row in test lists by what it asks for.
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << testing::PrintToString(c.section ? c.section : "NULL") << " "
       << testing::PrintToString(c.key ? c.key : "NULL") << " size " << c.size;
}

class ReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadTest, GivesValueOrDefault) {
  const ReadCase& c = GetParam();
  TempDir dir;
  std::string path = c.file == noFile ? dir.file("missing.ini") : dir.write("p.ini", c.file);
  char buffer[260];
  std::memset(buffer, '#', sizeof buffer);
  DWORD n = GetPrivateProfileStringA(c.section, c.key, c.defaultText, buffer, c.size, path.c_str());
  EXPECT_EQ(std::string(buffer, n), c.want) << "file " << testing::PrintToString(c.file);
  EXPECT_EQ(buffer[n], '\0');
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadTest, testing::ValuesIn(readCases));

TEST(ReadTest, JapaneseNamesFromFixture) {
  // 設定 / 名前 / 値 and ゾーン, whose ゾ ends in 5D, in code page 932.
  std::string path = fixturePath("profile/cp932_names.ini");
  char buffer[260];
  DWORD n = GetPrivateProfileStringA("\x90\xDD\x92\xE8", "\x96\xBC\x91\x4F", "", buffer, 260,
                                     path.c_str());
  EXPECT_EQ(std::string(buffer, n), "\x92\x6C");
  n = GetPrivateProfileStringA("\x83\x5D\x81\x5B\x83\x93", "id", "", buffer, 260, path.c_str());
  EXPECT_EQ(std::string(buffer, n), "7");
}

TEST(ReadTest, NoBufferOrNoRoomWritesNothing) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[a]\nk=v\n");
  char buffer[4] = "xyz";
  EXPECT_EQ(GetPrivateProfileStringA("a", "k", "d", buffer, 0, path.c_str()), 0u);
  EXPECT_STREQ(buffer, "xyz");
  EXPECT_EQ(GetPrivateProfileStringA("a", "k", "d", nullptr, 4, path.c_str()), 0u);
}

TEST(ReadTest, WhatCannotBeReadGivesTheDefault) {
  TempDir dir;
  std::string path = dir.write("p.ini", "[a]\nk=v\n");
  std::string missing = dir.file("missing.ini");
  std::string underFile = path + "/p.ini";
  struct Row {
    const char* section;
    const char* key;
    const char* path;
    DWORD error;
  } rows[] = {
      // No path: no system profile to fall back on.
      {"a", "k", "", ERROR_INVALID_PARAMETER},
      {"a", "k", dir.path().c_str(), ERROR_ACCESS_DENIED},  // a folder
      {"a", "k", missing.c_str(), ERROR_FILE_NOT_FOUND},
      {"a", "k", underFile.c_str(), ERROR_PATH_NOT_FOUND},
      {nullptr, "k", path.c_str(), ERROR_INVALID_PARAMETER},  // listing sections is not offered
      {"a", nullptr, path.c_str(), ERROR_INVALID_PARAMETER},  // nor listing keys
      // The file was read: a missing key is no failure.
      {"a", "x", path.c_str(), ERROR_SUCCESS},
  };
  for (const Row& row : rows) {
    char buffer[260];
    SetLastError(12345);
    DWORD n = GetPrivateProfileStringA(row.section, row.key, "dflt", buffer, 260, row.path);
    EXPECT_EQ(std::string(buffer, n), "dflt") << row.path;
    EXPECT_EQ(GetLastError(), row.error) << row.path;
  }
  char buffer[260];
  SetLastError(12345);
  GetPrivateProfileStringA("a", "k", "dflt", buffer, 260, path.c_str());
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

// Lines that cross the 64 KiB block boundary at every byte near it.
TEST(ReadTest, LinesAcrossBlockBoundary) {
  const size_t block = 64 * 1024;
  std::string tail = "[a]\r\nkey = \"value\"\r\n";
  const std::string head = "[b]\r\nx=";
  // From the tail ending two bytes before the boundary to it starting two after.
  for (size_t shift = 0; shift <= tail.size() + 4; ++shift) {
    size_t tailStart = block - tail.size() - 2 + shift;
    std::string filler(tailStart - head.size() - 2, 'f');
    TempDir dir;
    std::string path = dir.write("p.ini", head + filler + "\r\n" + tail);
    char buffer[260];
    DWORD n = GetPrivateProfileStringA("a", "key", "d", buffer, 260, path.c_str());
    EXPECT_EQ(std::string(buffer, n), "value") << "shift " << shift;
  }
}

// Headers whose last double-byte character lies at the scan's cap (64 KiB
// of text): the rest of the line past the cap keeps the rule that the
// first ']' that is no second byte ends the name.
TEST(ReadTest, HeaderNamesAroundTheLineCap) {
  const size_t cap = 64 * 1024;
  struct Row {
    const char* tail;  // the header's last bytes
    const char* name;  // what of the tail its name holds
    const char* cut;   // a name that the header is not
  } rows[] = {
      {"\x93]]", "\x93]", "\x93"},  // ']' as a second byte
      {"\x93\x31]", "\x93\x31", "\x93\x31]"},
  };
  for (const Row& row : rows) {
    for (size_t size : {cap - 1, cap, cap + 1, cap + 2}) {
      std::string pad(size - 1 - std::strlen(row.tail), 's');
      TempDir dir;
      std::string path = dir.write("p.ini", "[t]\n[" + pad + row.tail + "\nk=v\n");
      char buffer[260];
      DWORD n =
          GetPrivateProfileStringA((pad + row.name).c_str(), "k", "d", buffer, 260, path.c_str());
      EXPECT_EQ(std::string(buffer, n), "v") << row.name << ", " << size << " bytes";
      n = GetPrivateProfileStringA((pad + row.cut).c_str(), "k", "d", buffer, 260, path.c_str());
      EXPECT_EQ(std::string(buffer, n), "d") << row.cut << ", " << size << " bytes";
    }
  }
}

TEST(ReadTest, LongLines) {
  TempDir dir;
  std::string big(200000, 'v');
  // A long line before the header, a long key line that does not match, then
  // a long value: the value is cut, and its quotes still recognised.
  std::string path =
      dir.write("p.ini", "x=" + big + "\n[a]\nother=" + big + "\nk=\"" + big + "\"  \n");
  char buffer[260];
  DWORD n = GetPrivateProfileStringA("a", "k", "d", buffer, 260, path.c_str());
  EXPECT_EQ(std::string(buffer, n), big.substr(0, 259));
  std::string whole(big.size() + 1, '\0');
  n = GetPrivateProfileStringA("a", "k", "d", whole.data(), static_cast<DWORD>(whole.size()),
                               path.c_str());
  EXPECT_EQ(n, big.size());
  EXPECT_EQ(whole.substr(0, n), big);
}

}  // namespace
