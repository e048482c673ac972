#include "code_page_text.h"

#include <windows.h>

#include <cstdint>

#include "platform/include/code_page.h"

namespace {

constexpr char32_t escapeBase = 0xF700;

bool isEscape(char32_t c) {
  return c >= escapeBase + 0x80 && c <= escapeBase + 0xFF;
}

}  // namespace

std::string displayTextFromAnsi(const std::string& ansi) {
  std::string display;
  for (size_t i = 0; i < ansi.size();) {
    size_t length = 1;
    char32_t c = 0;
    // A kept-byte character in the text itself crosses escaped too, so that
    // it comes back as its own bytes.
    if (decodeAnsiCharacter(ansi.data() + i, ansi.size() - i, length, c) && !isEscape(c)) {
      encodeUtf8(c, display);
      i += length;
    } else {
      // The next byte starts afresh: it may be a character of its own.
      encodeUtf8(escapeBase + static_cast<uint8_t>(ansi[i]), display);
      i += 1;
    }
  }
  return display;
}

std::string ansiFromDisplayText(const std::string& display) {
  std::string ansi;
  for (size_t i = 0; i < display.size();) {
    char32_t c = 0;
    size_t length = decodeUtf8(display.data() + i, display.size() - i, c);
    if (length == 0) {
      ansi += '?';
      i += 1;
      continue;
    }
    if (isEscape(c)) {
      ansi += static_cast<char>(c - escapeBase);
    } else if (!encodeAnsiCharacter(c, ansi)) {
      ansi += '?';
    }
    i += length;
  }
  return ansi;
}
