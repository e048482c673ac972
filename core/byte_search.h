// Finds one byte in a buffer, as memchr does, for the line reader. The
// 32-bit Windows program would take memchr from msvcrt.dll, which under Wine
// tests one byte at a time: six times slower than the native scanner.
#pragma once

#include <cstddef>

// The first `c` in [p, p + n), or nullptr. Reads no byte outside that range.
const char* findByte(const char* p, char c, size_t n);

// The two ways findByte takes, by what the processor has; for the tests.
const char* findByteSse2(const char* p, char c, size_t n);
const char* findByteWords(const char* p, char c, size_t n);
