#include "encoding_guess.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

bool isControl(unsigned char c) {
  return c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != 0x1A;
}

bool hasHighByte(const char* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return true;
  return false;
}

// The sample without a UTF-8 character that its end cuts short.
size_t utf8Whole(const char* bytes, size_t size) {
  for (size_t back = 1; back <= 3 && back <= size; ++back) {
    unsigned char c = static_cast<unsigned char>(bytes[size - back]);
    if ((c & 0xC0) == 0x80) continue;
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? size - back : size;
  }
  return size;
}

// The sample without a lead byte of 932 that its end cuts from its trail.
size_t cp932Whole(const char* bytes, size_t size) {
  size_t at = 0;
  while (at < size) {
    unsigned char c = static_cast<unsigned char>(bytes[at]);
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (lead && at + 1 == size) return at;
    at += lead ? 2 : 1;
  }
  return size;
}

// Our conversion refuses every byte that is no character of the code page.
bool converts(UINT codePage, const char* bytes, size_t size, std::vector<WCHAR>& wide) {
  if (size == 0) return true;
  int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(size),
                                  nullptr, 0);
  if (units == 0) return false;
  wide.resize(static_cast<size_t>(units));
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(size),
                             wide.data(), units) == units;
}

bool isPrivateUse(WCHAR c) {
  return c >= 0xE000 && c <= 0xF8FF;
}

}  // namespace

EncodingGuess guessEncoding(const char* bytes, size_t size, bool more) {
  for (size_t i = 0; i < size; ++i)
    if (isControl(static_cast<unsigned char>(bytes[i]))) return EncodingGuess::none;
  bool mark = size >= 3 && bytes[0] == '\xEF' && bytes[1] == '\xBB' && bytes[2] == '\xBF';
  if (mark) {
    bytes += 3;
    size -= 3;
  }
  if (!hasHighByte(bytes, size)) return EncodingGuess::none;
  // The conversions set the last error when they refuse; a guess is no call
  // of the program's, so it leaves the error as it was.
  DWORD error = GetLastError();
  std::vector<WCHAR> wide;
  EncodingGuess guess = EncodingGuess::none;
  size_t utf8 = more ? utf8Whole(bytes, size) : size;
  size_t cp932 = more ? cp932Whole(bytes, size) : size;
  // Valid UTF-8 wins, even when it is ASCII but for a cut character.
  if (converts(CP_UTF8, bytes, utf8, wide)) {
    if (hasHighByte(bytes, utf8)) guess = EncodingGuess::utf8;
  } else if (!mark && hasHighByte(bytes, cp932) && converts(932, bytes, cp932, wide)) {
    guess = EncodingGuess::cp932;
    for (WCHAR c : wide)
      if (isPrivateUse(c)) guess = EncodingGuess::none;
  }
  SetLastError(error);
  return guess;
}

EncodingGuess guessFileEncoding(const char* path) {
  // A guess is no call of the program's: the last error stays as it was.
  DWORD error = GetLastError();
  // Opened as the scanner opens it; natively a chosen pipe never blocks.
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string sample;
  if (file != INVALID_HANDLE_VALUE) {
    if (GetFileType(file) == FILE_TYPE_DISK) {
      // One byte more than the sample tells whether the file goes on.
      sample.resize(encodingSampleBytes + 1);
      size_t got = 0;
      while (got < sample.size()) {
        DWORD n = 0;
        if (!ReadFile(file, &sample[got], static_cast<DWORD>(sample.size() - got), &n, nullptr)) {
          got = 0;  // a file that cannot be read is not guessed at
          break;
        }
        if (n == 0) break;
        got += n;
      }
      sample.resize(got);
    }
    CloseHandle(file);
  }
  SetLastError(error);
  bool more = sample.size() > encodingSampleBytes;
  return guessEncoding(sample.data(), more ? encodingSampleBytes : sample.size(), more);
}

bool looksLikeOtherEncoding(const char* path) {
  EncodingGuess guess = guessFileEncoding(path);
  bool utf8 = GetACP() == CP_UTF8;
  return (guess == EncodingGuess::utf8 && !utf8) || (guess == EncodingGuess::cp932 && utf8);
}
