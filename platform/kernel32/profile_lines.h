// The line rules that the profile reader and writer share, and the scan that
// finds one key of one section in a file fed to it block by block. The scan
// splits the file into lines and hands each line's text to classify().
//
// What a line, a header and a key are, for the reader and the writer and
// beside the browser's own scanner and Wine's, is in docs/profile-rules.md.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/include/profile_rules.h"

namespace profile {

constexpr size_t blockSize = 64 * 1024;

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

enum class LineEnd { none, lf, crlf, cr };

// What a scan reports, with offsets from the start of the file. Line events
// come only inside the matching section, while its key is not yet found.
// Those after lineStart come once the line is read to its end or to the
// cap, so their offsets may lie in an earlier block than the one fed.
class ScanEvents {
 public:
  // A line of the section begins at `at`.
  virtual void lineStart(uint64_t at) = 0;
  // That line is not blank and not a header: its first non-blank byte is at `at`.
  virtual void contentLine(uint64_t at) = 0;
  // The matching key's '=' ends at `at`: the blanks before its value, if
  // any, begin there.
  virtual void valueLead(uint64_t at) = 0;
  // The matching key's value begins at `at`, after the blanks (space, tab)
  // that follow its '='; then come its bytes up to the line end.
  virtual void valueStart(uint64_t at) = 0;
  virtual void valueBytes(const char* data, size_t size) = 0;
  // The value ends at `at`: the first byte of its line end, or the end of
  // the file. The scan is then done.
  virtual void valueEnd(uint64_t at) = 0;
  // The next header, starting the line at `at`, ends the section without the key.
  virtual void sectionEnd(uint64_t at) = 0;

 protected:
  ~ScanEvents() = default;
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

// A line's text is classified whole up to this many bytes; of a longer line
// the rest goes byte by byte to the name it is in or streams as the value.
constexpr size_t lineCap = 64 * 1024;

class ProfileScan {
 public:
  // `cap` is at least 3 bytes, so that a byte order mark fits the first line.
  ProfileScan(Name section, Name key, ScanEvents& events, size_t cap = lineCap);
  ProfileScan(const ProfileScan&) = delete;
  ProfileScan& operator=(const ProfileScan&) = delete;

  // Scans the next bytes of the file. False once the key's line or the
  // section has ended: the rest of the file need not be fed. The events of a
  // line that began in an earlier block may come with this one.
  bool feed(const char* data, size_t size);
  // The file has ended.
  void finish();

  bool done() const { return done_; }
  bool inSection() const { return inSection_; }
  bool keyFound() const { return keyFound_; }
  // The file's first line end, or none when none was met yet.
  LineEnd firstLineEnd() const { return firstLineEnd_; }
  // Where the file's first line starts: after a whole byte order mark.
  uint64_t textStart() const { return textStart_; }

 private:
  // Where the previous block left the scan.
  enum class Part {
    blanks,   // before the text of a line
    held,     // in the text of a line, its first bytes in held_
    rest,     // in a line past what was classified
    afterCr,  // a CR ended the line: an LF may still belong to it
  };
  // What the rest of a line past the cap still decides.
  enum class Rest { none, headerName, keyName, valueLead, value };

  // Each returns the position after what it consumed of [p, end).
  const char* blanks(const char* p, const char* end);
  const char* text(const char* p, const char* end);
  const char* held(const char* p, const char* end);
  const char* rest(const char* p, const char* end);
  const char* nextHeader(const char* p, const char* end);
  const char* lineEnds(const char* at, const char* end);
  const char* nextLine(const char* at, LineEnd end);
  // The line's text, whole or its first cap_ bytes, starting at textAt_.
  void line(const char* text, size_t size);
  // The line ends at `at`: what its rest left open is decided.
  void endLine(uint64_t at);
  bool matches(const char* name, size_t size);
  uint64_t offsetOf(const char* p) const { return base_ + static_cast<uint64_t>(p - data_); }

  Name section_;
  Name key_;
  ScanEvents& events_;
  size_t cap_;
  NameMatch match_;
  Part part_ = Part::blanks;
  Rest rest_ = Rest::none;
  bool done_ = false;
  bool inSection_ = false;
  bool keyFound_ = false;
  LineEnd firstLineEnd_ = LineEnd::none;
  uint64_t textStart_ = 0;
  uint64_t lineStart_ = 0;  // of the current line
  uint64_t textAt_ = 0;     // its first non-blank byte
  std::unique_ptr<char[]> held_;
  size_t heldSize_ = 0;
  const char* data_ = nullptr;
  uint64_t base_ = 0;  // offset of data_[0]
};

}  // namespace profile
