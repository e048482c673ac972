// Processors other than x86: the C library's memchr, fast on every system
// the native program runs on.
#include <cstring>

#include "byte_search.h"

const char* findByte(const char* p, char c, size_t n) {
  // memchr may not be given a null pointer, even for no bytes.
  if (n == 0) return nullptr;
  return static_cast<const char*>(std::memchr(p, c, n));
}

const char* findLastByte(const char* p, char c, size_t n) {
  return findLastByteSlowly(p, c, n);
}

size_t findBytes(const char* p, char c, size_t n, uint32_t* offsets, size_t max) {
  return findBytesSlowly(p, c, n, offsets, max);
}

const ByteSearchWay byteSearchWays[] = {
    {"findByte", findByte, findLastByte, findBytes},
    {"findByteWords", findByteWords, findLastByteSlowly, findBytesSlowly}};
const size_t byteSearchWayCount = sizeof byteSearchWays / sizeof byteSearchWays[0];
