// What the native layer adds to the system's code page functions: the
// start-up choice of the ANSI code page, and the conversions of file names,
// which the file system keeps as UTF-8 while the program holds ANSI bytes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// 932 (the default, as on the Japanese system) or CP_UTF8; false for any
// other, which leaves the code page as it was. Called before the program runs.
bool setAnsiCodePage(UINT codePage);

// The bytes that a character of the ANSI code page starting with `first`
// takes: 2 for a lead byte of 932, 2 to 4 for a UTF-8 lead byte, else 1.
size_t ansiCharacterLength(BYTE first);

// A path of the program as the file system names it, and back. False when
// the other side cannot name it exactly: under 932, ANSI bytes that are no
// character of code page 932, or a name that is not UTF-8 or holds
// characters that code page 932 lacks. Under CP_UTF8 both sides are the
// same bytes, so every name crosses as it is.
bool fileSystemPath(const char* ansi, std::string& name);
bool ansiPath(const std::string& name, std::string& ansi);

// One character of the ANSI code page at text[0] (`available` >= 1 bytes):
// its length and code point. False, with length 1, for a byte that starts
// no character, or whose character would convert back to other bytes.
bool decodeAnsiCharacter(const char* text, size_t available, size_t& length, char32_t& c);
// Appends `c` in the ANSI code page, as the system's conversion would;
// false when the code page lacks it.
bool encodeAnsiCharacter(char32_t c, std::string& out);

// The well-formed UTF-8 character at text[0]: its length, 0 for a malformed
// one (overlong, a surrogate, beyond U+10FFFF, cut short).
size_t decodeUtf8(const char* text, size_t available, char32_t& c);
void encodeUtf8(char32_t c, std::string& out);
