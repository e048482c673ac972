// The native layer's code pages: conversions, lead bytes, and file names
// that cross between the program's ANSI bytes and the file system's UTF-8.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <string>

#include "tests/support/code_page_guard.h"
#include "tests/support/test_files.h"

namespace {

// "保存します" in code page 932 and in UTF-8.
const std::string saving932 = "\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82\xB7";
const std::string savingUtf8 = "保存します";

std::string convert(UINT from, UINT to, const std::string& text) {
  int units = MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::u16string wide(static_cast<size_t>(units), u'\0');
  EXPECT_EQ(
      MultiByteToWideChar(from, 0, text.data(), static_cast<int>(text.size()), wide.data(), units),
      units);
  int bytes = WideCharToMultiByte(to, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  EXPECT_EQ(WideCharToMultiByte(to, 0, wide.data(), units, out.data(), bytes, nullptr, nullptr),
            bytes);
  return out;
}

struct ConversionCase {
  const char* what;
  UINT from, to;
  std::string in, out;
};

const ConversionCase conversionCases[] = {
    {"932 to UTF-8", 932, CP_UTF8, saving932, savingUtf8},
    {"UTF-8 to 932", CP_UTF8, 932, savingUtf8, saving932},
    {"half-width kana", 932, CP_UTF8, "\xB1", "ｱ"},
    // 0x5C is a backslash in code page 932, not a yen sign.
    {"backslash", 932, CP_UTF8, "C:\\x", "C:\\x"},
    {"a character 932 lacks becomes '?'", CP_UTF8, 932, "a\u00E9b", "a?b"},
    {"a byte that is no character becomes U+FFFD", 932, CP_UTF8,
     "a\x80"
     "b",
     "a\uFFFDb"},
    {"malformed UTF-8 becomes U+FFFD", CP_UTF8, CP_UTF8, "a\xFF", "a\uFFFD"},
    {"outside the basic plane", CP_UTF8, CP_UTF8, "\U0001F600", "\U0001F600"},
};

TEST(CodePage, ConvertsBetweenCodePages) {
  for (const ConversionCase& c : conversionCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(convert(c.from, c.to, c.in), c.out);
  }
}

TEST(CodePage, ActiveCodePageIsTheStartUpChoice) {
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_TRUE(IsDBCSLeadByte(0x82));
  EXPECT_EQ(convert(CP_ACP, CP_UTF8, saving932), savingUtf8);
  {
    ScopedCodePage codePage(CP_UTF8);
    EXPECT_EQ(GetACP(), CP_UTF8);
    for (int b = 0; b <= 0xFF; ++b) ASSERT_FALSE(IsDBCSLeadByte(static_cast<BYTE>(b))) << b;
    EXPECT_EQ(convert(932, CP_ACP, saving932), savingUtf8);
    // Only the two code pages the layer knows.
    EXPECT_FALSE(setAnsiCodePage(1252));
    EXPECT_EQ(GetACP(), CP_UTF8);
  }
  EXPECT_EQ(GetACP(), 932u);
}

TEST(CodePage, InvalidCharactersFailWhenAsked) {
  WCHAR wide[8];
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "\x80", 1, wide, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  // Too small a buffer fails rather than cutting.
  EXPECT_EQ(MultiByteToWideChar(932, 0, "abc", -1, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(MultiByteToWideChar(932, 0, "abc", -1, wide, 4), 4);  // with the zero
}

// A file made under its UTF-8 name on disk, then named by the program.
struct NameCase {
  const char* what;
  std::string onDisk;  // the file system's name
  std::string as932;   // the program's name under 932; "" when it has none
  std::string asUtf8;  // ... under UTF-8; "" when it has none
};

const NameCase nameCases[] = {
    {"ASCII", "plain.ini", "plain.ini", "plain.ini"},
    {"Japanese", "日本語の設定.ini", "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x90\xDD\x92\xE8.ini",
     "日本語の設定.ini"},
    // Bytes that are not UTF-8 (a name made by a program that wrote
    // code page 932 straight to the disk): UTF-8 takes them as they are;
    // 932 cannot name them without guessing, so it refuses.
    {"not UTF-8", "\x93\xFA.ini", "", "\x93\xFA.ini"},
    // Characters that code page 932 lacks.
    {"outside 932", "caf\u00E9\U0001F600.ini", "", "caf\u00E9\U0001F600.ini"},
    // U+301C has bytes in 932 only as those of U+FF5E: another name.
    {"a character 932 stores as another", "\u301C.ini", "", "\u301C.ini"},
};

class FileNames : public testing::TestWithParam<UINT> {};

TEST_P(FileNames, OpenTheSameFileAsTheFileSystemNamesIt) {
  ScopedCodePage codePage(GetParam());
  TempDir dir;
  for (const NameCase& c : nameCases) {
    SCOPED_TRACE(c.what);
    const std::string& ansiName = GetParam() == 932 ? c.as932 : c.asUtf8;
    std::string disk = dir.write(c.onDisk, "[a]\nk=" + std::string(c.what) + "\n");
    std::string ansi;
    ASSERT_EQ(ansiPath(disk, ansi), !ansiName.empty());
    if (ansiName.empty()) continue;
    EXPECT_EQ(ansi, dir.path() + "/" + ansiName);
    std::string back;
    ASSERT_TRUE(fileSystemPath(ansi.c_str(), back));
    EXPECT_EQ(back, disk);

    // Every way in reaches the one file.
    HANDLE file = CreateFileA(ansi.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    char value[64];
    GetPrivateProfileStringA("a", "k", "missing", value, sizeof value, ansi.c_str());
    EXPECT_STREQ(value, c.what);
    ASSERT_TRUE(WritePrivateProfileStringA("a", "k", "saved", ansi.c_str()));
    EXPECT_EQ(readBytes(disk), "[a]\nk=saved\n");
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, FileNames, testing::Values(932u, CP_UTF8),
                         [](const auto& info) { return "CP" + std::to_string(info.param); });

TEST(FileNames, BytesThatAreNoCharacterOf932NameNoFile) {
  TempDir dir;
  std::string path = dir.path() + "/\x80.ini";
  std::string name;
  EXPECT_FALSE(fileSystemPath(path.c_str(), name));
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "v", path.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  struct stat info;
  EXPECT_NE(stat((dir.path() + "/\x80.ini").c_str(), &info), 0);  // nothing was made
}

// The reader's cut keeps whole characters of the code page in use.
TEST(CodePage, ReaderCutKeepsWholeUtf8Characters) {
  ScopedCodePage codePage(CP_UTF8);
  TempDir dir;
  std::string path = dir.write("cut.ini", "[a]\nk=日本\n");  // E6 97 A5 E6 9C AC
  const struct {
    DWORD size;
    const char* value;
  } cuts[] = {{7, "日本"}, {6, "日"}, {4, "日"}, {3, ""}};
  for (const auto& c : cuts) {
    SCOPED_TRACE(c.size);
    char value[16];
    GetPrivateProfileStringA("a", "k", "", value, c.size, path.c_str());
    EXPECT_STREQ(value, c.value);
  }
}

// The reader's and the writer's cases whose answer depends on the code page:
// lead bytes of 932 hide a ']' and keep a cut whole; UTF-8 has none.
struct ProfileCodePageCase {
  const char* what;
  std::string file;
  const char* section;
  const char* text;                 // to write, or nullptr for a read of key k
  DWORD size;                       // the read's buffer
  std::string under932, underUtf8;  // the value read, or the file written ("" refused)
};

const ProfileCodePageCase profileCodePageCases[] = {
    {"a cut keeps whole characters", "[a]\nk=\x92\x6C\x92\x6C\n", "a", nullptr, 4, "\x92\x6C",
     "\x92\x6C\x92"},
    {"... of either code page", "[a]\nk=日本\n", "a", nullptr, 6, "\xE6\x97\xA5\xE6\x9C", "日"},
    {"a second byte 5D ends no name under 932", "[\x83\x5D]\nk=v\n", "\x83\x5D", nullptr, 260, "v",
     ""},
    {"the writer finds the same section", "[\x83\x5D]\nk=1\n", "\x83\x5D", "2", 0,
     "[\x83\x5D]\nk=2\n", ""},
    {"a section ending in a lead byte is refused under 932 only", "[a]\n", "\x82", "v", 0, "",
     "[a]\n[\x82]\nk=v\n"},
};

TEST(CodePage, ProfileFunctionsFollowTheCodePage) {
  for (UINT page : {932u, CP_UTF8}) {
    ScopedCodePage codePage(page);
    for (const ProfileCodePageCase& c : profileCodePageCases) {
      SCOPED_TRACE(testing::Message() << c.what << " under " << page);
      TempDir dir;
      std::string path = dir.write("p.ini", c.file);
      const std::string& want = page == 932 ? c.under932 : c.underUtf8;
      if (c.text == nullptr) {
        char value[260];
        GetPrivateProfileStringA(c.section, "k", "", value, c.size, path.c_str());
        EXPECT_EQ(std::string(value), want);
      } else {
        EXPECT_EQ(WritePrivateProfileStringA(c.section, "k", c.text, path.c_str()) != FALSE,
                  !want.empty());
        EXPECT_EQ(readBytes(path), want.empty() ? c.file : want);
      }
    }
  }
}

}  // namespace
