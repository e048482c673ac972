/*
 * Plain C++ byte searches: the forward one passes over whole words without a match and leaves the
 * exact position to a byte loop.
 */
#include "byte_search.h"

#include <cstdint>
#include <cstring>

namespace {

const char* findByteSlowly(const char* p, char c, size_t n) {
  for (const char* end = p + n; p != end; ++p)
    if (*p == c) return p;
  return nullptr;
}

}  // namespace

const char* findByteWords(const char* p, char c, size_t n) {
  const char* const end = p + n;
  while (p != end && reinterpret_cast<uintptr_t>(p) % 4 != 0) {
    if (*p == c) return p;
    ++p;
  }
  // A word holds `c` when the word xor c*0x01010101 holds a zero byte.
  const uint32_t ones = 0x01010101u, highs = 0x80808080u;
  // Without the cast a negative char would sign-extend and spoil the pattern; 0xE9 must give
  // 0xE9E9E9E9.
  const uint32_t pattern = ones * static_cast<unsigned char>(c);
  for (; end - p >= 4; p += 4) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    word ^= pattern;
    // A borrow can also flag a byte above the real match, so this tells only that one exists.
    if (((word - ones) & ~word & highs) != 0) break;
  }
  // Rescans the word that stopped the loop, or the last 0 to 3 bytes.
  return findByteSlowly(p, c, static_cast<size_t>(end - p));
}

const char* findLastByteSlowly(const char* p, char c, size_t n) {
  for (const char* q = p + n; q != p;)
    if (*--q == c) return q;
  return nullptr;
}

size_t findBytesSlowly(const char* p, char c, size_t n, uint32_t* offsets, size_t max) {
  size_t found = 0;
  // With `max` 0 `offsets` is never touched.
  for (size_t i = 0; i < n && found < max; ++i)
    if (p[i] == c) offsets[found++] = static_cast<uint32_t>(i);
  return found;
}
