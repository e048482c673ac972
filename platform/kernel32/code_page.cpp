/*
 * Converts text between code page 932, UTF-8 and UTF-16, one code point at a time. Both directions
 * meet in a char32_t: decodeCharacter picks decode932 or decodeUtf8, encodeCharacter picks
 * encode932 or encodeUtf8, and the Win32 calls and path functions loop over these. The 932
 * mappings come from iconv, while UTF-8 and surrogates are worked out here. activeCodePage is
 * shared by all of this and decides what CP_ACP, the path functions and the lead byte tests mean.
 */
#include <windows.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "platform/include/code_page.h"

namespace {

// Holds 932 or CP_UTF8 and nothing else, as setAnsiCodePage refuses other values; code that has
// ruled out one relies on the other.
UINT activeCodePage = 932;

constexpr char32_t invalidCharacter = 0xFFFD;

bool isLeadByte932(BYTE c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}
bool isTrailByte932(BYTE c) {
  return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

// The code point of one code page 932 character of 1 or 2 bytes; false when
// it is none, or when it would not convert back to the same bytes (the
// duplicates of the NEC and IBM rows), so that every conversion is exact.
bool decode932(const char* bytes, size_t length, char32_t& c) {
  if (length == 1 && static_cast<BYTE>(bytes[0]) < 0x80) {
    c = static_cast<BYTE>(bytes[0]);
    return true;
  }
  // Opened at the first non-ASCII character and then kept. The LE form fixes the byte order that
  // the shifts below rely on and keeps iconv from writing a byte order mark.
  static const iconv_t toUnicode = iconv_open("UTF-32LE", "CP932");
  static const iconv_t fromUnicode = iconv_open("CP932", "UTF-32LE");
  if (toUnicode == reinterpret_cast<iconv_t>(-1) || fromUnicode == reinterpret_cast<iconv_t>(-1))
    return false;
  unsigned char out[8];
  char* in = const_cast<char*>(bytes);
  size_t inLeft = length;
  char* o = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof out;
  // Returns the kept descriptor to its initial state, so that an earlier failed conversion cannot
  // affect this one.
  iconv(toUnicode, nullptr, nullptr, nullptr, nullptr);
  // One character must use up the input and fill 4 of the 8 output bytes; a lone lead byte fails
  // here as incomplete input.
  if (iconv(toUnicode, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1) || inLeft != 0 ||
      outLeft != 4)
    return false;
  c = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<char32_t>(out[3]) << 24);
  char back[4];
  in = reinterpret_cast<char*>(out);
  inLeft = 4;
  o = back;
  outLeft = sizeof back;
  iconv(fromUnicode, nullptr, nullptr, nullptr, nullptr);
  return iconv(fromUnicode, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1) &&
         sizeof back - outLeft == length && std::memcmp(back, bytes, length) == 0;
}

// The bytes of `c` in code page 932; false when it has none. `exact` also
// refuses a character that only maps to bytes of another one (U+301C to the
// bytes of U+FF5E), as a name must come back as the same name.
bool encode932(char32_t c, std::string& out, bool exact) {
  // ASCII bypasses iconv, so 0x5C is the backslash in both directions whatever iconv's table
  // holds.
  if (c < 0x80) {
    out += static_cast<char>(c);
    return true;
  }
  static const iconv_t fromUnicode = iconv_open("CP932", "UTF-32LE");
  if (fromUnicode == reinterpret_cast<iconv_t>(-1)) return false;
  unsigned char in[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                         static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
  char bytes[4];
  char* i = reinterpret_cast<char*>(in);
  size_t inLeft = 4;
  char* o = bytes;
  size_t outLeft = sizeof bytes;
  iconv(fromUnicode, nullptr, nullptr, nullptr, nullptr);
  if (iconv(fromUnicode, &i, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) return false;
  std::string encoded(bytes, sizeof bytes - outLeft);
  char32_t back = 0;
  if (exact && (!decode932(encoded.data(), encoded.size(), back) || back != c)) return false;
  // Appended only after every check, so a refusal leaves `out` as it was.
  out += encoded;
  return true;
}

}  // namespace

size_t decodeUtf8(const char* text, size_t available, char32_t& c) {
  auto byte = [&](size_t i) { return static_cast<BYTE>(text[i]); };
  BYTE first = byte(0);
  size_t length = first < 0x80                    ? 1
                  : first >= 0xC2 && first < 0xE0 ? 2
                  : first >= 0xE0 && first < 0xF0 ? 3
                  : first >= 0xF0 && first < 0xF5 ? 4
                                                  : 0;
  if (length == 0 || length > available) return 0;
  // Masks off the length bits of the first byte; each later byte adds six bits. For E3 81 82 the
  // mask is 0x0F, and c goes 0x3, 0xC1, 0x3042.
  c = length == 1 ? first : first & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i) & 0x3F);
  }
  // Indexed by length, the lowest code point that needs that many bytes. E0 80 80 gives 0, below
  // 0x800, and is refused as overlong.
  static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

// Does not check `c`: a surrogate would come out as three bytes, so WideCharToMultiByte filters
// lone ones before calling.
void encodeUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

// Must run before known(), which refuses CP_ACP itself.
UINT resolved(UINT codePage) {
  return codePage == CP_ACP ? activeCodePage : codePage;
}

// One character of `codePage` at text[0]: its length (at least 1) and code
// point; false, with length 1, for bytes that are no character.
bool decodeCharacter(UINT codePage, const char* text, size_t available, size_t& length,
                     char32_t& c) {
  if (codePage == CP_UTF8) {
    length = decodeUtf8(text, available, c);
    if (length > 0) return true;
    length = 1;
    return false;
  }
  BYTE first = static_cast<BYTE>(text[0]);
  // A lead byte without a valid trail byte counts as one byte and then fails in decode932. In 81
  // 20 only 81 is lost, and the space is decoded next.
  length =
      isLeadByte932(first) && available >= 2 && isTrailByte932(static_cast<BYTE>(text[1])) ? 2 : 1;
  if (decode932(text, length, c)) return true;
  length = 1;
  return false;
}

bool encodeCharacter(UINT codePage, char32_t c, std::string& out) {
  if (codePage == CP_UTF8) {
    encodeUtf8(c, out);
    return true;
  }
  return encode932(c, out, false);
}

bool known(UINT codePage) {
  return codePage == 932 || codePage == CP_UTF8;
}

}  // namespace

bool setAnsiCodePage(UINT codePage) {
  if (!known(codePage)) return false;
  activeCodePage = codePage;
  return true;
}

UINT WINAPI GetACP() {
  return activeCodePage;
}

BOOL WINAPI IsDBCSLeadByte(BYTE c) {
  // UTF-8 is no double-byte code page: the system answers FALSE for it.
  return activeCodePage == 932 && isLeadByte932(c);
}

// Judges by the first byte alone, so the caller must check that the remaining bytes exist and are
// valid.
size_t ansiCharacterLength(BYTE first) {
  if (activeCodePage == 932) return isLeadByte932(first) ? 2 : 1;
  return first >= 0xC2 && first < 0xE0   ? 2
         : first >= 0xE0 && first < 0xF0 ? 3
         : first >= 0xF0 && first < 0xF5 ? 4
                                         : 1;
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int size, LPWSTR wide,
                               int wideSize) {
  codePage = resolved(codePage);
  if (!known(codePage) || text == nullptr || wideSize < 0 || (wideSize > 0 && wide == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With a negative size the terminating zero is converted and counted too; with an explicit size
  // none is added.
  size_t length = size < 0 ? std::strlen(text) + 1 : static_cast<size_t>(size);
  std::u16string out;
  for (size_t at = 0; at < length;) {
    size_t step = 1;
    char32_t c = 0;
    if (!decodeCharacter(codePage, text + at, length - at, step, c)) {
      if (flags & MB_ERR_INVALID_CHARS) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      // Overwrites `c`, which a failed decode may have left half built.
      c = invalidCharacter;
    }
    // Beyond U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, which splits into 0x3D and
    // 0x200, giving D83D DE00.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    at += step;
  }
  if (wideSize == 0) return static_cast<int>(out.size());
  // Checked against the whole result before copying, so a buffer that is too small stays
  // untouched.
  if (out.size() > static_cast<size_t>(wideSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(wide, out.data(), out.size() * sizeof(WCHAR));
  return static_cast<int>(out.size());
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int wideSize, LPSTR text,
                               int size, LPCSTR defaultChar, BOOL* usedDefault) {
  codePage = resolved(codePage);
  if (!known(codePage) || wide == nullptr || size < 0 || (size > 0 && text == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = 0;
  if (wideSize < 0) {
    while (wide[length] != 0) ++length;
    ++length;
  } else {
    length = static_cast<size_t>(wideSize);
  }
  if (usedDefault != nullptr) *usedDefault = FALSE;
  std::string out;
  for (size_t at = 0; at < length; ++at) {
    char32_t c = wide[at];
    if (c >= 0xD800 && c < 0xDC00 && at + 1 < length && wide[at + 1] >= 0xDC00 &&
        wide[at + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[at + 1] - 0xDC00);
      ++at;
    }
    // Valid pairs were joined above into values from 0x10000 up, so a surrogate still seen here
    // has no partner.
    bool lone = c >= 0xD800 && c < 0xE000;
    if (lone || !encodeCharacter(codePage, c, out)) {
      // Only a lone surrogate gets here under UTF-8; it becomes U+FFFD, and `defaultChar` and
      // `usedDefault` play no part.
      if (codePage == CP_UTF8) {
        encodeUtf8(invalidCharacter, out);
      } else {
        out += defaultChar != nullptr ? defaultChar : "?";
        if (usedDefault != nullptr) *usedDefault = TRUE;
      }
    }
  }
  if (size == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(size)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(text, out.data(), out.size());
  return static_cast<int>(out.size());
}

// On false, `name` holds the part converted so far, so use it only after true.
bool fileSystemPath(const char* ansi, std::string& name) {
  name.clear();
  if (activeCodePage == CP_UTF8) {
    name = ansi;
    return true;
  }
  size_t length = std::strlen(ansi);
  for (size_t at = 0; at < length;) {
    size_t step = 1;
    char32_t c = 0;
    if (!decodeCharacter(932, ansi + at, length - at, step, c)) return false;
    encodeUtf8(c, name);
    at += step;
  }
  return true;
}

bool ansiPath(const std::string& name, std::string& ansi) {
  ansi.clear();
  if (activeCodePage == CP_UTF8) {
    ansi = name;
    return true;
  }
  for (size_t at = 0; at < name.size();) {
    char32_t c = 0;
    size_t step = decodeUtf8(name.data() + at, name.size() - at, c);
    // Step 0 must stop the loop, which would otherwise never advance. The exact mode refuses
    // U+301C, whose bytes would lead back to a different file name.
    if (step == 0 || !encode932(c, ansi, true)) return false;
    at += step;
  }
  return true;
}

bool decodeAnsiCharacter(const char* text, size_t available, size_t& length, char32_t& c) {
  return decodeCharacter(activeCodePage, text, available, length, c);
}

bool encodeAnsiCharacter(char32_t c, std::string& out) {
  return encodeCharacter(activeCodePage, c, out);
}
