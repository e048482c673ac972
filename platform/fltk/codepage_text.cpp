/*
 * Converts text between code page bytes and the UTF-8 the display takes, one character at a time.
 * On the way out a character crosses as itself only if the return conversion gives its own bytes
 * again; otherwise one byte is escaped and scanning resumes at the next. The outward path calls
 * the return path for that check, so a change to either function affects both. iconv serves only
 * the 932 side; under a UTF-8 code page the bytes are checked and copied directly.
 */
#include "codepage_text.h"

#include <iconv.h>
#include <windows.h>

#include <cstdint>

namespace {

constexpr char32_t escapeBase = 0xF700;

// Converts one character's bytes; false when iconv cannot, or is missing.
bool convertCharacter(iconv_t converter, const std::string& in, std::string& out) {
  out.clear();
  if (converter == reinterpret_cast<iconv_t>(-1)) return false;
  // The converter is shared by all calls, so it goes back to its initial state first; a failed
  // conversion must not affect the next character.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char buffer[16];
  char* input = const_cast<char*>(in.data());
  size_t inputLeft = in.size();
  char* output = buffer;
  size_t outputLeft = sizeof buffer;
  if (iconv(converter, &input, &inputLeft, &output, &outputLeft) == static_cast<size_t>(-1) ||
      inputLeft != 0)
    return false;
  out.assign(buffer, static_cast<size_t>(output - buffer));
  return true;
}

bool ansiToUtf8(const std::string& in, std::string& out) {
  // Opened on first use and kept for later calls. A failed open is kept too, and then each byte
  // from 0x80 up crosses as an escape.
  static const iconv_t converter = iconv_open("UTF-8", "CP932");
  return convertCharacter(converter, in, out);
}

bool utf8ToAnsi(const std::string& in, std::string& out) {
  static const iconv_t converter = iconv_open("CP932", "UTF-8");
  return convertCharacter(converter, in, out);
}

// Three bytes suffice because the callers pass only escapes, U+F780 to U+F7FF: byte 0x81 becomes
// U+F781, written EF 9E 81.
void appendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the well-formed UTF-8 character at `at` and its value;
// 0 for a malformed one.
size_t readUtf8(const std::string& text, size_t at, char32_t& c) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t first = byte(at);
  // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so neither
  // counts as a first byte.
  size_t length = first < 0x80                    ? 1
                  : first >= 0xC2 && first < 0xE0 ? 2
                  : first >= 0xE0 && first < 0xF0 ? 3
                  : first >= 0xF0 && first < 0xF5 ? 4
                                                  : 0;
  if (length == 0 || at + length > text.size()) return 0;
  c = length == 1 ? first : first & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  static const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Overlong forms, surrogates and values past U+10FFFF are refused: E0 80 80 decodes to 0, below
  // the 0x800 a three-byte form needs.
  if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

bool isLeadByte(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool isTrailByte(uint8_t b) {
  return b >= 0x40 && b <= 0xFC && b != 0x7F;
}
bool isEscape(char32_t c) {
  return c >= escapeBase + 0x80 && c <= escapeBase + 0xFF;
}

}  // namespace

std::string displayTextFromAnsi(const std::string& ansi) {
  std::string display;
  if (GetACP() == CP_UTF8) {
    for (size_t i = 0; i < ansi.size();) {
      char32_t c = 0;
      size_t length = readUtf8(ansi, i, c);
      if (length > 0 && !isEscape(c)) {
        display.append(ansi, i, length);
        i += length;
      } else {
        // An escape character itself crosses escaped too, so it comes back.
        appendUtf8(escapeBase + static_cast<uint8_t>(ansi[i]), display);
        i += 1;
      }
    }
    return display;
  }
  std::string unit, converted, back;
  for (size_t i = 0; i < ansi.size();) {
    uint8_t b = static_cast<uint8_t>(ansi[i]);
    if (b < 0x80) {
      display += ansi[i++];
      continue;
    }
    // A lead byte without a valid trail byte is tried alone. If a pair fails to convert, only its
    // lead is escaped, so a trail of 0x41 still shows as "A".
    size_t length =
        isLeadByte(b) && i + 1 < ansi.size() && isTrailByte(static_cast<uint8_t>(ansi[i + 1])) ? 2
                                                                                               : 1;
    unit.assign(ansi, i, length);
    // Only a character that comes back as the same bytes may cross as itself.
    if (ansiToUtf8(unit, converted) && ansiFromDisplayText(converted) == unit) {
      display += converted;
      i += length;
    } else {
      // The next byte starts afresh: it may be a character of its own.
      appendUtf8(escapeBase + b, display);
      i += 1;
    }
  }
  return display;
}

std::string ansiFromDisplayText(const std::string& display) {
  std::string ansi;
  std::string converted;
  for (size_t i = 0; i < display.size();) {
    char32_t c = 0;
    size_t length = readUtf8(display, i, c);
    if (length == 0) {
      // Each malformed byte gives its own '?', since only one byte is skipped.
      ansi += '?';
      i += 1;
    } else if (c < 0x80) {
      ansi += static_cast<char>(c);
      i += 1;
    } else if (isEscape(c)) {
      // Tested before the code page, because an escape is itself well-formed UTF-8 and would
      // otherwise be copied as three bytes.
      ansi += static_cast<char>(c - escapeBase);
      i += length;
    } else if (GetACP() == CP_UTF8) {
      ansi.append(display, i, length);
      i += length;
    } else {
      ansi += utf8ToAnsi(display.substr(i, length), converted) ? converted : "?";
      i += length;
    }
  }
  return ansi;
}
