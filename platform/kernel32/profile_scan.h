// The scan that finds one key of one section in a file fed to it block by
// block: it splits the file into lines (CR LF, LF and a lone CR, across
// blocks too), skips a byte order mark, jumps from '[' to '[' outside the
// section, and hands each line's text to classify() of profile_lines.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "profile_lines.h"

namespace profile {

// What the reader and the writer feed the scan at a time.
constexpr size_t blockSize = 64 * 1024;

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
