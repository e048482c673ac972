#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "core/entry_record.h"
#include "tests/fuzz/scanner_reference.h"
#include "tests/support/code_page_guard.h"
#include "tests/support/test_files.h"

namespace {

enum class Locate { section, key };

// What a record holds after one locate call; unchanged fields keep the marker.
struct Expected {
  std::string section, key, value;
  int32_t sectionIndex, keyIndex;
};

const char marker[] = "(before)";

EntryRecord recordFor(const std::string& path, int32_t sectionIndex, int32_t keyIndex) {
  EntryRecord record{};
  std::snprintf(record.path, textSize, "%s", path.c_str());
  for (char* text : {record.section, record.key, record.value}) std::strcpy(text, marker);
  record.sectionIndex = sectionIndex;
  record.keyIndex = keyIndex;
  return record;
}

void expectRecord(const EntryRecord& record, const Expected& want) {
  EXPECT_EQ(std::string(record.section), want.section);
  EXPECT_EQ(std::string(record.key), want.key);
  EXPECT_EQ(std::string(record.value), want.value);
  EXPECT_EQ(record.sectionIndex, want.sectionIndex);
  EXPECT_EQ(record.keyIndex, want.keyIndex);
  EXPECT_EQ(record.defaultValue[0], '\0');
}

EntryRecord locate(const std::string& path, Locate which, int32_t sectionIndex, int32_t keyIndex) {
  EntryRecord record = recordFor(path, sectionIndex, keyIndex);
  if (which == Locate::section)
    record.locateSection();
  else
    record.locateKey();
  return record;
}

struct LocateCase {
  Locate which;
  int32_t sectionIndex, keyIndex;
  Expected want;
};

// two_sections_and_a_note.ini, [a] x=1 "; note" y=2 [b] z=3: each section
// index and each key index of both sections, up to one past the end.
const LocateCase twoSectionsCases[] = {
    {Locate::section, 1, 7, {"a", "", "", 1, 7}},
    {Locate::section, 2, 7, {"b", "", "", 2, 7}},
    // Only two headers: the index falls back to 0.
    {Locate::section, 3, 7, {"", "", "", 0, 7}},
    {Locate::key, 1, 1, {marker, "x", "1", 1, 1}},
    // "; note" has no '=': empty texts, the index stays.
    {Locate::key, 1, 2, {marker, "", "", 1, 2}},
    {Locate::key, 1, 3, {marker, "y", "2", 1, 3}},
    // The loop meets [b] with lineCount 4 >= 4: that header line is found.
    {Locate::key, 1, 4, {marker, "", "", 1, 4}},
    {Locate::key, 1, 5, {marker, "", "", 1, 0}},
    {Locate::key, 2, 1, {marker, "z", "3", 2, 1}},
    // The final empty read at the end still counts as line 2.
    {Locate::key, 2, 2, {marker, "", "", 2, 2}},
    {Locate::key, 2, 3, {marker, "", "", 2, 0}},
};

std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

class TwoSectionsAndANote : public testing::TestWithParam<bool> {};

TEST_P(TwoSectionsAndANote, EveryIndexFindsItsLine) {
  TempDir dir;
  std::string text = readBytes(fixturePath("two_sections_and_a_note.ini"));
  std::string path = dir.write("example.ini", GetParam() ? withCrLf(text) : text);
  for (const LocateCase& row : twoSectionsCases) {
    SCOPED_TRACE(testing::Message()
                 << "sectionIndex " << row.sectionIndex << " keyIndex " << row.keyIndex);
    expectRecord(locate(path, row.which, row.sectionIndex, row.keyIndex), row.want);
  }
}

INSTANTIATE_TEST_SUITE_P(LineEnds, TwoSectionsAndANote, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "CrLf" : "Lf";
                         });

struct EdgeCase {
  const char* what;
  std::string content;
  Locate which;
  int32_t sectionIndex, keyIndex;
  Expected want;
};

const std::string v257(257, 'v');
const std::string k259 = "k=" + std::string(257, 'v');  // exactly one full read

// One case a row, kept on as few lines as fit.
// clang-format off
const EdgeCase edgeCases[] = {
    {"empty file, no first header", "", Locate::section, 1, 1, {"", "", "", 0, 1}},
    {"empty file, index 0 finds the one empty read", "", Locate::section, 0, 1,
     {"", "", "", 0, 1}},
    {"index 0 takes a first line that is no header", "x[a]=1\nb=2\n[s]\n", Locate::section,
     0, 1, {"[a", "", "", 0, 1}},
    {"index 0 numbers lines from the second line", "a=1\nb=2\n[s]\n", Locate::key, 0, 1,
     {marker, "b", "2", 0, 1}},
    {"index 0 on a header-first file runs to the end", "[a]\nx=1\n", Locate::section, 0, 1,
     {"", "", "", 0, 1}},
    {"index 0 on a header-first file finds no line", "[a]\nx=1\n", Locate::key, 0, 1,
     {marker, "", "", 0, 0}},
    {"header without ']' counts but has no name", "[abc\n[d]\n", Locate::section, 2, 1,
     {"d", "", "", 2, 1}},
    {"header without ']' gives an empty name", "[abc\n", Locate::section, 1, 1,
     {"", "", "", 1, 1}},
    {"the first of two ']' ends the name", "[a]b]\n", Locate::section, 1, 1,
     {"a", "", "", 1, 1}},
    {"a blank before '[' is no header", " [a]\n[b]\n", Locate::section, 1, 1,
     {"b", "", "", 1, 1}},
    {"split at the first '='", "[s]\nk=v=w\n", Locate::key, 1, 1, {marker, "k", "v=w", 1, 1}},
    {"empty key", "[s]\n=v\n", Locate::key, 1, 1, {marker, "", "v", 1, 1}},
    {"empty value", "[s]\nk=\n", Locate::key, 1, 1, {marker, "k", "", 1, 1}},
    {"blanks stay", "[s]\n k = v \n", Locate::key, 1, 1, {marker, " k ", " v ", 1, 1}},
    {"lone CR is a byte of the line", "[s]\nk=a\rb\nz=1\n", Locate::key, 1, 1,
     {marker, "k", "a\rb", 1, 1}},
    {"CR at the end of the file stays", "[s]\nk=a\r", Locate::key, 1, 1,
     {marker, "k", "a\r", 1, 1}},
    {"lone CR ends no header line", "[a]\r[b]\r", Locate::section, 2, 1, {"", "", "", 0, 1}},
    {"600-byte line: first piece", "[s]\nk=" + std::string(598, 'v') + "\nz=1\n", Locate::key,
     1, 1, {marker, "k", v257, 1, 1}},
    {"600-byte line: third piece is 82 bytes", "[s]\n" + std::string(598, 'v') + "=w\nz=1\n",
     Locate::key, 1, 3, {marker, std::string(80, 'v'), "w", 1, 3}},
    {"600-byte line: the next line is line 4", "[s]\nk=" + std::string(598, 'v') + "\nz=1\n",
     Locate::key, 1, 4, {marker, "z", "1", 1, 4}},
    {"259-byte line then its LF as an empty line", "[s]\n" + k259 + "\nz=1\n", Locate::key, 1,
     2, {marker, "", "", 1, 2}},
    {"259-byte line, CR LF read as one empty line", "[s]\r\n" + k259 + "\r\nz=1\r\n",
     Locate::key, 1, 3, {marker, "z", "1", 1, 3}},
    {"258-byte line ends at its CR LF", "[s]\r\n" + k259.substr(1) + "\r\nz=1\r\n",
     Locate::key, 1, 2, {marker, "z", "1", 1, 2}},
    {"260-byte line leaves a 2-byte piece", "[s]\n" + k259 + "=w\nz=1\n", Locate::key, 1, 2,
     {marker, "", "w", 1, 2}},
    {"259-byte line without LF, then one empty read", "[s]\n" + k259, Locate::key, 1, 2,
     {marker, "", "", 1, 2}},
    {"a piece that starts with '[' is a header", "[a]\nk=1\n" + std::string(259, 'x') + "[p]\n",
     Locate::section, 2, 1, {"p", "", "", 2, 1}},
    {"Ctrl-Z ends the file", "[a]\nx=1\x1A\n[b]\n", Locate::section, 2, 1, {"", "", "", 0, 1}},
    {"Ctrl-Z cuts the line", "[a]\nx=1\x1Ay=2\n", Locate::key, 1, 1, {marker, "x", "1", 1, 1}},
    {"CR before Ctrl-Z stays a byte", "[a]\nx=1\r\x1A\n", Locate::key, 1, 1,
     {marker, "x", "1\r", 1, 1}},
    {"']' as second byte of a double-byte character", "[\x93\x5D\x91\x97]\nk=v\n",
     Locate::section, 1, 1, {"\x93\x5D\x91\x97", "", "", 1, 1}},
    // UTF-8 read as code page 932: 定 ends in the lead byte 9A, which takes the ']'.
    {"every ']' inside a character: the rest of the line", "[\xE8\xA8\xAD\xE5\xAE\x9A]\nk=v\n",
     Locate::section, 1, 1, {"\xE8\xA8\xAD\xE5\xAE\x9A]", "", "", 1, 1}},
    {"half-width kana are single bytes", "[\xB1]\xB2]\n", Locate::section, 1, 1,
     {"\xB1", "", "", 1, 1}},
    {"NUL ends the text of a line", std::string("[a\0]\n", 5), Locate::section, 1, 1,
     {"", "", "", 1, 1}},
    {"NUL before '=' hides it", std::string("[s]\nk\0=v\n", 9), Locate::key, 1, 1,
     {marker, "", "", 1, 1}},
    {"a byte-order mark is no text: [first] is section 1", "\xEF\xBB\xBF[first]\nk=v\n",
     Locate::section, 1, 1, {"first", "", "", 1, 1}},
    {"a byte-order mark with CR LF", "\xEF\xBB\xBF[a]\r\nk=v\r\n", Locate::key, 1, 1,
     {marker, "k", "v", 1, 1}},
    {"only at the very start", "[a]\n\xEF\xBB\xBF[b]\n", Locate::section, 2, 1,
     {"", "", "", 0, 1}},
    {"two bytes of a mark are text", "\xEF\xBB[a]\n", Locate::section, 1, 1, {"", "", "", 0, 1}},
    {"a mark before a plain first line", "\xEF\xBB\xBFx=1\ny=2\n[s]\n", Locate::key, 0, 1,
     {marker, "y", "2", 0, 1}},
};
// clang-format on

TEST(Scanner, EdgeCases) {
  TempDir dir;
  for (const EdgeCase& c : edgeCases) {
    SCOPED_TRACE(c.what);
    std::string path = dir.write("edge.ini", c.content);
    expectRecord(locate(path, c.which, c.sectionIndex, c.keyIndex), c.want);
  }
}

// Under 932 a lead byte hides the ']' after it; UTF-8 has no lead bytes.
class LeadBytes : public testing::TestWithParam<UINT> {};

TEST_P(LeadBytes, OnlyLeadBytesOfTheCodePageHideTheNextByte) {
  ScopedCodePage codePage(GetParam());
  const bool doubleByte = GetParam() == 932;
  TempDir dir;
  // Boundaries of the two lead ranges 0x81-0x9F and 0xE0-0xFC.
  const struct {
    unsigned char byte;
    bool lead;
  } bytes[] = {{0x80, false}, {0x81, true}, {0x9F, true}, {0xA0, false},
               {0xDF, false}, {0xE0, true}, {0xFC, true}, {0xFD, false}};
  for (const auto& b : bytes) {
    SCOPED_TRACE(static_cast<int>(b.byte));
    std::string path = dir.write("lead.ini", std::string("[a") + char(b.byte) + "]]\n");
    EntryRecord record = locate(path, Locate::section, 1, 1);
    EXPECT_EQ(std::string(record.section),
              std::string("a") + char(b.byte) + (b.lead && doubleByte ? "]" : ""));
  }
  // A lead byte as the last byte of the line hides nothing.
  std::string path = dir.write("lead.ini", "[a\x81");
  EXPECT_EQ(std::string(locate(path, Locate::section, 1, 1).section), "");
  // The ']' inside 転送 in code page 932 bytes.
  path = dir.write("lead.ini", "[\x93\x5D\x91\x97]\n");
  EXPECT_EQ(std::string(locate(path, Locate::section, 1, 1).section),
            doubleByte ? "\x93\x5D\x91\x97" : "\x93");
}

INSTANTIATE_TEST_SUITE_P(CodePages, LeadBytes, testing::Values(932u, CP_UTF8),
                         [](const auto& info) { return "CP" + std::to_string(info.param); });

// A scan that runs to the end keeps only its final read: the last piece of
// the last line. What that read is, for every way a file can end.
struct FinalRead {
  const char* what;
  std::string tail;  // after the header-first start
  std::string key, value;
};

// clang-format off
const FinalRead finalReads[] = {
    {"a last line without a line end", "k=v", "k", "v"},
    {"a last LF leaves one empty read", "k=v\n", "", ""},
    {"a last CR LF leaves one empty read", "k=v\r\n", "", ""},
    {"a lone CR at the end is a byte", "k=v\r", "k", "v\r"},
    {"lone CRs end no line", "a=1\rb=2\rk=v", "a", "1\rb=2\rk=v"},
    {"a 600-byte last line: its 82-byte piece", std::string(518, 'x') + "k=" + std::string(80, 'v'),
     "k", std::string(80, 'v')},
    {"a last line of two whole pieces: one empty read", std::string(516, 'x') + "k=", "", ""},
    {"a piece that ends in CR before the LF", std::string(258, 'x') + "\r\nk=v", "k", "v"},
    {"a last line across blocks", std::string(69930, 'x') + "k=" + std::string(68, 'v'), "k",
     std::string(68, 'v')},
    {"Ctrl-Z cuts the last line", "k=v\x1Az=1\n", "k", "v"},
    {"Ctrl-Z after an LF: one empty read", "k=v\n\x1A[b]\nz=1", "", ""},
    {"a lone CR before Ctrl-Z", "k=v\r\x1A\n", "k", "v\r"},
    {"CR LF split by Ctrl-Z", "k=v\r\x1A\nz=1", "k", "v\r"},
};
// clang-format on

// A short start, and one of several blocks, so that the end falls elsewhere.
class FinalReads : public testing::TestWithParam<size_t> {};

TEST_P(FinalReads, ScansToTheEndKeepTheLastPieceOfTheLastLine) {
  std::string start = "[a]\n";
  while (start.size() < GetParam()) start += "x=1\r\n";
  TempDir dir;
  for (const FinalRead& c : finalReads) {
    SCOPED_TRACE(c.what);
    std::string path = dir.write("end.ini", start + c.tail);
    // Section 0 of a header-first file reads to the end, and so does a
    // section past the last header; keyIndex 0 then takes the last line.
    for (int32_t sectionIndex : {0, 99, -1}) {
      SCOPED_TRACE(sectionIndex);
      EntryRecord record = locate(path, Locate::key, sectionIndex, 0);
      expectRecord(record, {marker, c.key, c.value, sectionIndex, 0});
    }
    EntryRecord want = recordFor(path, 0, 1);
    referenceLocateSection(want, start + c.tail);
    EntryRecord got = locate(path, Locate::section, 0, 1);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got.section << " vs " << want.section;
  }
}

INSTANTIATE_TEST_SUITE_P(Starts, FinalReads, testing::Values(size_t{0}, size_t{200000}),
                         [](const auto& info) { return info.param ? "Long" : "Short"; });

TEST(Scanner, AByteOrderMarkBeforeAHeaderFirstFile) {
  // The mark is no text of the first line, and a first line cut into pieces
  // is cut from after it.
  const struct {
    std::string content;
    std::string key, value;
  } cases[] = {
      {"\xEF\xBB\xBF[a]\nk=v", "k", "v"},
      {"\xEF\xBB\xBF[" + std::string(258, 'h') + "k=v", "k", "v"},
      {"\xEF\xBB\xBF[k=v", "[k", "v"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content.size());
    std::string path = dir.write("mark.ini", c.content);
    expectRecord(locate(path, Locate::key, 0, 0), {marker, c.key, c.value, 0, 0});
  }
  std::string path = dir.write("mark.ini", "\xEF\xBB\xBF[a]\nk=v\nz[last]");
  expectRecord(locate(path, Locate::section, 0, 1), {"[last", "", "", 0, 1});
}

TEST(Scanner, CrossesBlockBoundariesLikeOneBuffer) {
  // Lines of every length around the reader's block size, CR LF ends, so that
  // a CR falls on the last byte of a block somewhere.
  TempDir dir;
  std::string text = "[s]\r\n";
  int lines = 0;
  while (text.size() < 3 * 64 * 1024) {
    text += "k" + std::to_string(lines) + "=" + std::string(lines % 37, 'x') + "\r\n";
    ++lines;
  }
  text += "last=yes\r\n";
  std::string path = dir.write("blocks.ini", text);
  EntryRecord record = locate(path, Locate::key, 1, lines + 1);
  EXPECT_EQ(std::string(record.key), "last");
  EXPECT_EQ(std::string(record.value), "yes");
  for (int line : {1, 1000, lines}) {
    record = locate(path, Locate::key, 1, line);
    EXPECT_EQ(std::string(record.key), "k" + std::to_string(line - 1));
    EXPECT_EQ(std::string(record.value), std::string((line - 1) % 37, 'x'));
  }
}

TEST(Scanner, LargeFilesAgreeWithThePlainReference) {
  // Several blocks of sections, short and long lines, CR LF and LF, '[' inside
  // lines and at the start of 259-byte pieces: the reader's fast paths must
  // give what a byte-at-a-time reading gives.
  std::mt19937 random(7);
  std::string text = "top=1\n";
  int sections = 0;
  while (text.size() < 400 * 1024) {
    switch (random() % 12) {
      case 0:
        text += "[s" + std::to_string(++sections) + "]\n";
        break;
      case 1:
        text += std::string(200 + random() % 400, 'x') + "\n";
        break;
      case 2:
        text += std::string(259, 'y') + "[piece" + std::to_string(++sections) + "]\n";
        break;
      case 3:
        text += "k=[not a header]\r\n";
        break;
      case 4:
        text += "\r\n";
        break;
      default:
        text += "key" + std::to_string(random() % 1000) + "=v\n";
        break;
    }
  }
  TempDir dir;
  std::string path = dir.write("large.ini", text);
  for (int32_t sectionIndex : {0, 1, 2, sections / 2, sections - 1, sections, sections + 1}) {
    for (int32_t keyIndex : {0, 1, 2, 5, 40}) {
      SCOPED_TRACE(testing::Message() << sectionIndex << " " << keyIndex);
      for (Locate which : {Locate::section, Locate::key}) {
        EntryRecord want = recordFor(path, sectionIndex, keyIndex);
        which == Locate::section ? referenceLocateSection(want, text)
                                 : referenceLocateKey(want, text);
        EntryRecord got = locate(path, which, sectionIndex, keyIndex);
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << got.section << "|" << got.key << "|" << got.sectionIndex << "|" << got.keyIndex
            << " vs " << want.section << "|" << want.key << "|" << want.sectionIndex << "|"
            << want.keyIndex;
      }
    }
  }
}

TEST(Scanner, UnopenablePathChangesNothing) {
  TempDir dir;
  const std::string paths[] = {
      "",                                                                // nothing chosen yet
      dir.file("missing.ini"),                                           // no such file
      dir.path(),                                                        // a folder
      dir.path() + "/" + std::string(259 - dir.path().size() - 1, 'n'),  // 259 bytes
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    for (Locate which : {Locate::section, Locate::key}) {
      EntryRecord before = recordFor(path, 3, 4);
      EntryRecord after = before;
      which == Locate::section ? after.locateSection() : after.locateKey();
      EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    }
  }
}

TEST(Scanner, EachCallSeesTheFileAsItIsNow) {
  TempDir dir;
  std::string path = dir.write("changing.ini", "[a]\nx=1\ny=2\n");
  EntryRecord record = recordFor(path, 1, 2);
  record.locateSection();
  dir.write("changing.ini", "[a]\n");  // shrinks between the two calls
  record.locateKey();
  EXPECT_EQ(record.keyIndex, 0);
  std::remove(path.c_str());  // vanishes: the next call changes nothing
  record.keyIndex = 1;
  record.locateKey();
  EXPECT_EQ(record.keyIndex, 1);
  EXPECT_EQ(std::string(record.section), "a");
}

}  // namespace
