// Whether a chosen file looks written in another encoding than the code page
// the program reads it in, so that the File command can say so.
//
// The rule, over the file's first encodingSampleBytes bytes:
// - Only a regular file that can be read is looked at; an empty one, or one
//   holding NUL or another C0 control byte but tab, LF, FF, CR and Ctrl-Z, is
//   no text and gives no guess.
// - A character cut by the end of the sample counts as whole when the file
//   goes on after it; at the file's real end it is a fault.
// - UTF-8: every character well-formed (no overlong form, surrogate or code
//   point beyond U+10FFFF) and at least one beyond ASCII. A leading byte-order
//   mark is no text; after one, only UTF-8 is considered.
// - Code page 932: not UTF-8, every byte a character of our code page 932
//   tables (a pair they leave undefined or that converts back to other bytes
//   does not count), no user-defined character (they are private use, which
//   Latin-1 letters such as "ö" + "ß" would otherwise pass for), and at least
//   one beyond ASCII.
#pragma once

#include <cstddef>

constexpr size_t encodingSampleBytes = 64 * 1024;

enum class EncodingGuess { none, utf8, cp932 };

// `more`: the file goes on after these bytes.
EncodingGuess guessEncoding(const char* bytes, size_t size, bool more);
// The guess for the start of the file at `path` (active code page); none for
// a missing, unreadable or not regular file. The last error is kept.
EncodingGuess guessFileEncoding(const char* path);
// Whether the file at `path` looks written in another encoding than the
// active code page reads: UTF-8 under any other, Shift_JIS under UTF-8.
bool looksLikeOtherEncoding(const char* path);
