// The line rules that the profile reader and writer share: blanks, second
// bytes, names compared, and what one line's text is (classify()). The scan
// that splits a file into lines is in profile_scan.h.
//
// What a line, a header and a key are, for the reader and the writer and
// beside the browser's own scanner and Wine's, is in docs/profile-rules.md.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "platform/include/profile_rules.h"

namespace profile {

// The blanks that trimming drops from the ends of a name or value. A text
// the caller gives may hold a CR, which in a file ends the line.
inline bool isBlank(unsigned char c) {
  return isSpaceOrTab(static_cast<char>(c)) || c == '\r';
}

// Tells, byte by byte, which byte is the second of a double-byte character:
// a lead byte takes the next byte only when that is 0x40 or above, so a
// blank, '=' or line end after it leaves the lead byte on its own (UTF-8
// read as code page 932 does this).
struct CharacterBytes {
  bool leadOpen = false;  // the last byte is a lead byte still without its second

  bool isSecond(unsigned char c) const { return leadOpen && c >= 0x40; }
  void add(unsigned char c) {
    // Lead bytes are 0x81 or above in every code page of the layer.
    leadOpen = !isSecond(c) && c >= 0x80 && IsDBCSLeadByte(c);
  }
};

// A header's name ends at the first ']' that is no second byte.
inline bool endsHeaderName(const CharacterBytes& bytes, unsigned char c) {
  return c == ']' && !bytes.isSecond(c);
}
// The length of the name that `size` bytes after a header's '[' start: up to
// where it ends, or all of them. `bytes` is left after the name's last byte.
size_t headerNameLength(const char* name, size_t size, CharacterBytes& bytes);

// A name the caller asked for, without its surrounding blanks.
struct Name {
  const char* text;
  size_t length;
};
Name trimmedName(const char* text);

// Compares a name of the file, given byte by byte, with a wanted one. Blanks
// before the name's first byte and after its last non-blank byte do not count.
class NameMatch {
 public:
  void start(Name want);
  // False once the name can no longer equal the wanted one.
  bool add(unsigned char c);
  // What the bytes added so far leave open.
  const CharacterBytes& bytes() const { return bytes_; }
  bool matched() const { return trimmed_ == want_.length && mismatch_ >= trimmed_; }

 private:
  Name want_{"", 0};
  size_t seen_ = 0;      // bytes since the first non-blank one
  size_t trimmed_ = 0;   // of those, up to the last non-blank one
  size_t mismatch_ = 0;  // first byte that differs from the wanted name
  CharacterBytes bytes_;
};

// What one line's text is, from its first non-blank byte (space and tab are
// blanks here) up to its line end or the scan's cap. Offsets are into the text.
struct LineShape {
  enum class Kind { blank, header, content } kind = Kind::blank;
  // header: after '[', up to the first ']' that is no second byte, or the
  // end of the text when it has none (`closed` false).
  // content: the key, before the first '=', or the whole text without one.
  size_t nameBegin = 0;
  size_t nameEnd = 0;
  bool closed = false;
  size_t valueBegin = 0;  // content with '=': after its blanks (space, tab)
};
LineShape classify(const char* text, size_t size);

}  // namespace profile
