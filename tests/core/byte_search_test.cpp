#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_search.h"

namespace {

using Way = ByteSearchWay;

// On x86 findByteSse2 is among them, which needs the processor to have SSE2,
// as every x86-64 one has.
const std::vector<Way> ways(byteSearchWays, byteSearchWays + byteSearchWayCount);

// The offset of the result from `from`, or -1 for none.
long offsetOf(const char* (*find)(const char*, char, size_t), const char* from, char c, size_t n) {
  const char* hit = find(from, c, n);
  return hit ? hit - from : -1;
}

struct Case {
  std::string text;
  size_t from, length;
  char c;
  long first, last;
};

const Case cases[] = {
    {"", 0, 0, 'a', -1, -1},                                 // nothing to search
    {"a", 0, 0, 'a', -1, -1},                                // the byte lies just past the range
    {"xa", 1, 1, 'x', -1, -1},                               // ... and just before it
    {"abcabc", 0, 6, 'c', 2, 5},                             // the first of two, the last
    {std::string(16, 'x') + "y", 0, 16, 'y', -1, -1},        // one past the first 16
    {std::string(16, 'x') + "y", 0, 17, 'y', 16, 16},        // the tail after the first 16
    {std::string(200, 'x') + "\n", 0, 201, '\n', 200, 200},  // the last of several blocks
    {std::string(100, '\xff') + "\x7f", 0, 101, '\x7f', 100, 100},    // high bytes are no match
    {std::string(40, 'x') + '\xff' + "\x7f", 0, 42, '\xff', 40, 40},  // and a high byte is found
    {std::string("ab\0cd", 5), 0, 5, '\0', 2, 2},  // a zero is a byte like any other
    {std::string(70, '\n'), 5, 60, '\n', 0, 59},   // a hit at once, in a long range
};

TEST(ByteSearch, Cases) {
  for (const Way& way : ways) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << way.name << " case " << (&c - cases));
      // A buffer of the text's length exactly, so that a sanitizer sees any read past it.
      std::vector<char> text(c.text.begin(), c.text.end());
      EXPECT_EQ(offsetOf(way.find, text.data() + c.from, c.c, c.length), c.first);
      EXPECT_EQ(offsetOf(way.findLast, text.data() + c.from, c.c, c.length), c.last);
    }
  }
}

TEST(ByteSearch, EveryAlignmentLengthAndPlace) {
  // The needle at every place in ranges of every length from every alignment,
  // and just outside the range on both sides, where it must never be found.
  constexpr size_t maxLength = 160;
  std::vector<char> buffer(16 + maxLength + 1);
  for (const Way& way : ways) {
    for (size_t align = 0; align < 16; ++align) {
      for (size_t length = 0; length <= maxLength; ++length) {
        char* from = buffer.data() + align;
        for (long place = -1; place < static_cast<long>(length); ++place) {
          std::fill(buffer.begin(), buffer.end(), 'x');
          if (align > 0) from[-1] = '\n';
          from[length] = '\n';
          if (place >= 0) from[place] = '\n';
          ASSERT_EQ(offsetOf(way.find, from, '\n', length), place)
              << way.name << " align " << align << " length " << length;
          ASSERT_EQ(offsetOf(way.findLast, from, '\n', length), place)
              << way.name << " from the end, align " << align << " length " << length;
          uint32_t offsets[2] = {99, 99};
          size_t found = way.findAll(from, '\n', length, offsets, 2);
          ASSERT_EQ(found, place >= 0 ? 1u : 0u) << way.name << " length " << length;
          if (found == 1) {
            ASSERT_EQ(offsets[0], static_cast<uint32_t>(place)) << way.name;
          }
        }
      }
    }
  }
}

TEST(ByteSearch, AllOffsetsUpToTheLimit) {
  // Needles in runs, alone and at vector edges, from an odd start.
  std::string text(200, 'x');
  for (size_t at : {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 100, 150, 151, 198, 199}) text[at] = '\n';
  std::vector<uint32_t> want;
  for (size_t i = 3; i < text.size(); ++i)
    if (text[i] == '\n') want.push_back(static_cast<uint32_t>(i - 3));
  std::vector<char> bytes(text.begin(), text.end());
  for (const Way& way : ways) {
    for (size_t max = 0; max <= want.size() + 1; ++max) {
      SCOPED_TRACE(testing::Message() << way.name << " max " << max);
      std::vector<uint32_t> offsets(max + 1, 9999);
      size_t found = way.findAll(bytes.data() + 3, '\n', bytes.size() - 3, offsets.data(), max);
      ASSERT_EQ(found, std::min(max, want.size()));
      EXPECT_EQ(std::vector<uint32_t>(offsets.begin(), offsets.begin() + found),
                std::vector<uint32_t>(want.begin(), want.begin() + found));
      EXPECT_EQ(offsets[found], 9999u);  // nothing written past the count
    }
  }
}

}  // namespace
