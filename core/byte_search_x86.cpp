// x86: SSE2 where the processor has it, words otherwise.
#include "byte_search.h"

#include <emmintrin.h>

#include <cstdint>

namespace {

// The 32-bit build also runs on processors older than SSE2.
bool processorHasSse2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}

const bool haveSse2 = processorHasSse2();

// The bytes of the 16 at p that equal the needle, one bit each.
__attribute__((target("sse2"))) int maskAt(const char* p, __m128i needle) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, needle));
}

__attribute__((target("sse2"))) __m128i equalAligned(const char* p, __m128i needle) {
  return _mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), needle);
}

// One bit per byte of a comparison's result.
__attribute__((target("sse2"))) uint32_t bits(__m128i equal) {
  return static_cast<uint16_t>(_mm_movemask_epi8(equal));
}

}  // namespace

// A 16-byte vector at a time, with aligned loads after the first.
__attribute__((target("sse2"))) const char* findByteSse2(const char* p, char c, size_t n) {
  if (n < 16) return findByteWords(p, c, n);
  const __m128i needle = _mm_set1_epi8(c);
  const char* const end = p + n;
  // The first 16 bytes as they lie, then aligned blocks from just after them.
  if (int mask = maskAt(p, needle)) return p + __builtin_ctz(mask);
  const char* q =
      reinterpret_cast<const char*>((reinterpret_cast<uintptr_t>(p) + 16) & ~uintptr_t{15});
  for (; end - q >= 64; q += 64) {
    __m128i h0 = equalAligned(q, needle), h1 = equalAligned(q + 16, needle);
    __m128i h2 = equalAligned(q + 32, needle), h3 = equalAligned(q + 48, needle);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3))) == 0) continue;
    // 32-bit masks: a 64-bit count of zeros is a library call on 32-bit x86.
    if (uint32_t low = bits(h0) | bits(h1) << 16) return q + __builtin_ctz(low);
    return q + 32 + __builtin_ctz(bits(h2) | bits(h3) << 16);
  }
  for (; end - q >= 16; q += 16)
    if (int mask = _mm_movemask_epi8(equalAligned(q, needle))) return q + __builtin_ctz(mask);
  // The last 16 bytes, overlapping bytes already found free of `c`.
  if (q != end)
    if (int mask = maskAt(end - 16, needle)) return end - 16 + __builtin_ctz(mask);
  return nullptr;
}

// 16 bytes at a time from the end; a line's end is mostly near there.
__attribute__((target("sse2"))) const char* findLastByteSse2(const char* p, char c, size_t n) {
  const __m128i needle = _mm_set1_epi8(c);
  const char* q = p + n;
  for (; q - p >= 16; q -= 16)
    if (int mask = maskAt(q - 16, needle)) return q - 16 + (31 - __builtin_clz(mask));
  return findLastByteSlowly(p, c, static_cast<size_t>(q - p));
}

const char* findByte(const char* p, char c, size_t n) {
  return haveSse2 ? findByteSse2(p, c, n) : findByteWords(p, c, n);
}

const char* findLastByte(const char* p, char c, size_t n) {
  return haveSse2 ? findLastByteSse2(p, c, n) : findLastByteSlowly(p, c, n);
}

const ByteSearchWay byteSearchWays[] = {{"findByte", findByte, findLastByte},
                                        {"findByteSse2", findByteSse2, findLastByteSse2},
                                        {"findByteWords", findByteWords, findLastByteSlowly}};
const size_t byteSearchWayCount = sizeof byteSearchWays / sizeof byteSearchWays[0];
