// The whole-line scan against the byte scan it replaced: on seeded random
// files, cut into random blocks and with small caps so that lines past the
// cap are common, both must report the same events and end in the same state.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/kernel32/profile_scan.h"
#include "profile_scan_before.h"

namespace {

// Every event as text; value bytes joined, since the two cut them differently.
class Log final : public profile::ScanEvents {
 public:
  std::vector<std::string> events;

  void lineStart(uint64_t at) override { add("line", at); }
  void contentLine(uint64_t at) override { add("content", at); }
  void valueLead(uint64_t at) override { add("lead", at); }
  void valueStart(uint64_t at) override { add("start", at); }
  void valueBytes(const char* data, size_t size) override {
    if (events.empty() || events.back().rfind("bytes ", 0) != 0) events.push_back("bytes ");
    events.back().append(data, size);
  }
  void valueEnd(uint64_t at) override { add("end", at); }
  void sectionEnd(uint64_t at) override { add("section end", at); }

 private:
  void add(const char* what, uint64_t at) { events.push_back(what + (" " + std::to_string(at))); }
};

template <class Scan>
void scan(Scan& scan, const std::string& file, const std::vector<size_t>& blocks) {
  size_t at = 0;
  for (size_t size : blocks) {
    if (!scan.feed(file.data() + at, size)) break;
    at += size;
  }
  scan.finish();
}

// Pieces that the rules look at, so that random files hit them often.
std::string randomFile(std::mt19937& random) {
  static const char* const pieces[] = {
      "[",     "]",     "=",         "\n",        "\r",       "\r\n",         " ",     "\t",
      "s",     "S",     "k",         "K",         "v",        "\"",           ";",     "t",
      "\x1A",  "\x93",  "\x93]",     "\x81",      "\x81 ",    "\xEF\xBB\xBF", "\0",    "[s]",
      "[s]\n", "k=v\n", "  [ s ]\r", " k = v \n", "\x83\x61", "\x83\x41",     "[\x93", "\x93]]"};
  std::string out;
  int count = static_cast<int>(random() % 40);
  for (int i = 0; i < count; ++i) {
    if (random() % 30 == 0) {
      out += std::string(1 + random() % 20, " ks\t"[random() % 4]);
    } else {
      const char* piece = pieces[random() % std::size(pieces)];
      out += piece[0] == '\0' ? std::string(1, '\0') : std::string(piece);
    }
  }
  return out;
}

std::vector<size_t> randomBlocks(std::mt19937& random, size_t size) {
  std::vector<size_t> blocks;
  size_t most = random() % 3 == 0 ? size + 1 : 1 + random() % 8;
  while (size > 0) {
    size_t n = std::min(size, 1 + random() % most);
    blocks.push_back(n);
    size -= n;
  }
  return blocks;
}

TEST(ProfileScanTest, AgreesWithTheByteScan) {
  static const char* const sections[] = {"s", "S", " s ", "", "\x93]", "\x83\x61", "ss", "t"};
  static const char* const keys[] = {"k", "K", " k\t", "", "kk", "\"", "\x83\x41", ";"};
  static const size_t caps[] = {3, 4, 5, 6, 9, 17, profile::lineCap};
  std::mt19937 random(19);
  for (int i = 0; i < 40000; ++i) {
    std::string file = randomFile(random);
    std::vector<size_t> blocks = randomBlocks(random, file.size());
    profile::Name section = profile::trimmedName(sections[random() % std::size(sections)]);
    profile::Name key = profile::trimmedName(keys[random() % std::size(keys)]);
    size_t cap = caps[random() % std::size(caps)];

    Log before, now;
    byte_scan::ProfileScan old(section, key, before);
    profile::ProfileScan lines(section, key, now, cap);
    scan(old, file, blocks);
    scan(lines, file, blocks);
    std::string shown = testing::PrintToString(file) + " [" +
                        std::string(section.text, section.length) + "] " +
                        std::string(key.text, key.length) + ", cap " + std::to_string(cap);
    ASSERT_EQ(now.events, before.events) << shown;
    ASSERT_EQ(lines.inSection(), old.inSection()) << shown;
    ASSERT_EQ(lines.keyFound(), old.keyFound()) << shown;
    ASSERT_EQ(lines.firstLineEnd(), old.firstLineEnd()) << shown;
    ASSERT_EQ(lines.textStart(), old.textStart()) << shown;
  }
}

// Lines a byte below, at and a byte above the cap, cut by block boundaries
// near their start and end: the events are those of the scan without a cap.
TEST(ProfileScanTest, LinesAroundTheCap) {
  const size_t cap = profile::lineCap;
  using Text = std::string (*)(size_t size);
  struct Row {
    const char* name;
    const char* front;  // the lines before
    Text line;          // the line's text of `size` bytes
    Text section = [](size_t) { return std::string("s"); };
  } rows[] = {
      {"value", "[s]\n", [](size_t n) { return "k=" + std::string(n - 2, 'v'); }},
      {"quoted value", "[s]\n", [](size_t n) { return "k=\"" + std::string(n - 4, 'v') + "\""; }},
      {"blanks before the value", "[s]\n",
       [](size_t n) { return "k=" + std::string(n - 3, ' ') + "v"; }},
      {"blanks after the key", "[s]\n",
       [](size_t n) { return "k" + std::string(n - 3, ' ') + "=v"; }},
      {"other key", "[s]\n", [](size_t n) { return std::string(n - 2, 'k') + "=v"; }},
      {"no '='", "[s]\n", [](size_t n) { return "k" + std::string(n - 1, ' '); }},
      {"next header", "[s]\n", [](size_t n) { return "[" + std::string(n - 1, 't'); }},
      {"header", "[t]\n", [](size_t n) { return "[s" + std::string(n - 3, ' ') + "]"; }},
      {"header without ']'", "[t]\n", [](size_t n) { return "[s" + std::string(n - 2, ' '); }},
      {"other header", "[t]\n", [](size_t n) { return "[" + std::string(n - 1, 's'); }},
      // At cap + 2 the cap falls between a lead byte and its second byte ']'.
      {"double-byte name", "[t]\n",
       [](size_t n) { return "[" + std::string(n - 4, 's') + "\x93]]"; },
       [](size_t n) { return std::string(n - 4, 's') + "\x93]"; }},
      // A name asked for that is as long as the line.
      {"long name", "[t]\n", [](size_t n) { return "[" + std::string(n - 2, 's') + "]"; },
       [](size_t n) { return std::string(n - 2, 's'); }},
      {"long name, one byte more", "[t]\n",
       [](size_t n) { return "[" + std::string(n - 2, 's') + "]"; },
       [](size_t n) { return std::string(n - 1, 's'); }},
  };
  for (const Row& row : rows) {
    for (size_t size : {cap - 1, cap, cap + 1, cap + 2}) {
      for (size_t cut : {size_t{1}, size_t{7}, cap / 2}) {
        std::string front = row.front + std::string(cut, ' ');
        std::string file = front + row.line(size) + "\r\nk=after\n[u]\n";
        // The first block ends `cut` bytes into the line's text, the second
        // a byte before its end.
        size_t first = front.size() + cut, second = size - cut - 1;
        std::vector<size_t> blocks = {first, second, file.size() - first - second};
        std::string section = row.section(size);
        profile::Name name{section.c_str(), section.size()}, key{"k", 1};
        Log want, got;
        byte_scan::ProfileScan old(name, key, want);
        profile::ProfileScan lines(name, key, got);
        scan(old, file, blocks);
        scan(lines, file, blocks);
        EXPECT_EQ(got.events, want.events) << row.name << ", " << size << " bytes, " << cut;
        EXPECT_EQ(lines.inSection(), old.inSection()) << row.name << ", " << size;
        EXPECT_EQ(lines.keyFound(), old.keyFound()) << row.name << ", " << size;
      }
    }
  }
}

}  // namespace
