// Finds bytes in a buffer, as memchr does, for the line reader. The
// 32-bit Windows program would take memchr from msvcrt.dll, which under Wine
// tests one byte at a time: six times slower than the native scanner.
#pragma once

#include <cstddef>
#include <cstdint>

// The first `c` in [p, p + n), or nullptr. Reads no byte outside that range;
// `p` may be null when `n` is 0.
const char* findByte(const char* p, char c, size_t n);
// The last `c` in [p, p + n), or nullptr; the same rules.
const char* findLastByte(const char* p, char c, size_t n);
// The offsets from p of the `c` in [p, p + n), in order, until `max` are
// found; returns how many. Fewer than `max`: every one in the range.
size_t findBytes(const char* p, char c, size_t n, uint32_t* offsets, size_t max);

// Four bytes at a time, for any processor.
const char* findByteWords(const char* p, char c, size_t n);
// One byte at a time, for any processor.
const char* findLastByteSlowly(const char* p, char c, size_t n);
size_t findBytesSlowly(const char* p, char c, size_t n, uint32_t* offsets, size_t max);

// Every way the searches can take in this build, by name; for the tests.
struct ByteSearchWay {
  const char* name;
  const char* (*find)(const char* p, char c, size_t n);
  const char* (*findLast)(const char* p, char c, size_t n);
  size_t (*findAll)(const char* p, char c, size_t n, uint32_t* offsets, size_t max);
};
extern const ByteSearchWay byteSearchWays[];
extern const size_t byteSearchWayCount;
