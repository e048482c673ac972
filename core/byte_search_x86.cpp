// x86: AVX2 or SSE2 where the processor has it, words otherwise.
#include "byte_search.h"

#include <immintrin.h>

#include <cstdint>

namespace {

// The 32-bit build also runs on processors older than SSE2.
bool processorHasSse2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
}

// A long search, as through a whole block for a Ctrl-Z, takes half the time
// with AVX2.
bool processorHasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

const bool haveSse2 = processorHasSse2();
const bool haveAvx2 = processorHasAvx2();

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

namespace {

__attribute__((target("avx2"))) uint32_t maskAt32(const char* p, __m256i needle) {
  __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, needle)));
}

__attribute__((target("avx2"))) __m256i equalAligned32(const char* p, __m256i needle) {
  return _mm256_cmpeq_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(p)), needle);
}

__attribute__((target("avx2"))) uint32_t bits32(__m256i equal) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(equal));
}

// As findByteSse2, with vectors of 32 bytes.
__attribute__((target("avx2"))) const char* searchAvx2(const char* p, char c, size_t n) {
  const __m256i needle = _mm256_set1_epi8(c);
  const char* const end = p + n;
  if (uint32_t mask = maskAt32(p, needle)) return p + __builtin_ctz(mask);
  const char* q =
      reinterpret_cast<const char*>((reinterpret_cast<uintptr_t>(p) + 32) & ~uintptr_t{31});
  for (; end - q >= 128; q += 128) {
    __m256i h0 = equalAligned32(q, needle), h1 = equalAligned32(q + 32, needle);
    __m256i h2 = equalAligned32(q + 64, needle), h3 = equalAligned32(q + 96, needle);
    if (_mm256_testz_si256(_mm256_or_si256(_mm256_or_si256(h0, h1), _mm256_or_si256(h2, h3)),
                           _mm256_set1_epi8(-1)))
      continue;
    // Masks, not an array of vectors: the 32-bit Windows stack is not
    // aligned for them.
    if (uint32_t mask = bits32(h0)) return q + __builtin_ctz(mask);
    if (uint32_t mask = bits32(h1)) return q + 32 + __builtin_ctz(mask);
    if (uint32_t mask = bits32(h2)) return q + 64 + __builtin_ctz(mask);
    return q + 96 + __builtin_ctz(bits32(h3));
  }
  for (; end - q >= 32; q += 32)
    if (uint32_t mask = bits32(equalAligned32(q, needle))) return q + __builtin_ctz(mask);
  if (q != end)
    if (uint32_t mask = maskAt32(end - 32, needle)) return end - 32 + __builtin_ctz(mask);
  return nullptr;
}

}  // namespace

__attribute__((target("avx2"))) const char* findByteAvx2(const char* p, char c, size_t n) {
  if (n < 32) return findByteSse2(p, c, n);
  const char* hit = searchAvx2(p, c, n);
  // SSE code after it (ours, the C library's) is slowed by upper halves left
  // set, and GCC clears them only when it optimizes for speed.
  _mm256_zeroupper();
  return hit;
}

// 16 bytes at a time from the end; a line's end is mostly near there.
__attribute__((target("sse2"))) const char* findLastByteSse2(const char* p, char c, size_t n) {
  const __m128i needle = _mm_set1_epi8(c);
  const char* q = p + n;
  for (; q - p >= 16; q -= 16)
    if (int mask = maskAt(q - 16, needle)) return q - 16 + (31 - __builtin_clz(mask));
  return findLastByteSlowly(p, c, static_cast<size_t>(q - p));
}

// A mask of 16 bytes at a time, one offset per bit.
__attribute__((target("sse2"))) size_t findBytesSse2(const char* p, char c, size_t n,
                                                     uint32_t* offsets, size_t max) {
  const __m128i needle = _mm_set1_epi8(c);
  size_t found = 0, i = 0;
  for (; n - i >= 16 && found < max; i += 16) {
    for (uint32_t mask = static_cast<uint32_t>(maskAt(p + i, needle)); mask != 0;
         mask &= mask - 1) {
      if (found == max) return found;
      offsets[found++] = static_cast<uint32_t>(i + __builtin_ctz(mask));
    }
  }
  for (; i < n && found < max; ++i)
    if (p[i] == c) offsets[found++] = static_cast<uint32_t>(i);
  return found;
}

const char* findByte(const char* p, char c, size_t n) {
  if (haveAvx2) return findByteAvx2(p, c, n);
  return haveSse2 ? findByteSse2(p, c, n) : findByteWords(p, c, n);
}

const char* findLastByte(const char* p, char c, size_t n) {
  return haveSse2 ? findLastByteSse2(p, c, n) : findLastByteSlowly(p, c, n);
}

size_t findBytes(const char* p, char c, size_t n, uint32_t* offsets, size_t max) {
  return haveSse2 ? findBytesSse2(p, c, n, offsets, max) : findBytesSlowly(p, c, n, offsets, max);
}

// AVX2 last, left out where the processor has none.
const ByteSearchWay byteSearchWays[] = {
    {"findByte", findByte, findLastByte, findBytes},
    {"findByteSse2", findByteSse2, findLastByteSse2, findBytesSse2},
    {"findByteWords", findByteWords, findLastByteSlowly, findBytesSlowly},
    {"findByteAvx2", findByteAvx2, findLastByteSse2, findBytesSse2}};
const size_t byteSearchWayCount = sizeof byteSearchWays / sizeof byteSearchWays[0] - !haveAvx2;
