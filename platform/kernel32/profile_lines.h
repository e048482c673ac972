// The line rules that the profile reader and writer share, and the scan that
// finds one key of one section in a file fed to it block by block.
//
// What a line, a header and a key are, for the reader and the writer and
// beside the browser's own scanner and Wine's, is in docs/profile-rules.md.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace profile {

constexpr size_t blockSize = 64 * 1024;

inline bool isBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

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
  // The next byte is the second of a double-byte character.
  bool inCharacter() const { return trail_; }
  bool matched() const { return trimmed_ == want_.length && mismatch_ >= trimmed_; }

 private:
  Name want_{"", 0};
  size_t seen_ = 0;      // bytes since the first non-blank one
  size_t trimmed_ = 0;   // of those, up to the last non-blank one
  size_t mismatch_ = 0;  // first byte that differs from the wanted name
  bool trail_ = false;
};

enum class LineEnd { none, lf, crlf, cr };

// What a scan reports, with offsets from the start of the file. Line events
// come only inside the matching section, while its key is not yet found.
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

class ProfileScan {
 public:
  ProfileScan(Name section, Name key, ScanEvents& events);
  ProfileScan(const ProfileScan&) = delete;
  ProfileScan& operator=(const ProfileScan&) = delete;

  // Scans the next bytes of the file. False once the key's line or the
  // section has ended: the rest of the file need not be fed.
  bool feed(const char* data, size_t size);
  // The file has ended.
  void finish();

  bool done() const { return state_ == State::done; }
  bool inSection() const { return inSection_; }
  bool keyFound() const { return keyFound_; }
  // The file's first line end, or none when none was met yet.
  LineEnd firstLineEnd() const { return firstLineEnd_; }
  // Where the file's first line starts: after a whole byte order mark.
  uint64_t textStart() const { return markBytes_ == 3 ? 3 : 0; }

 private:
  enum class State {
    byteOrderMark,
    seekHeader,  // outside the section: wait for a line that starts with '['
    headerName,
    skipLine,   // to the end of the line
    lineStart,  // inside the section, before the line's first non-blank byte
    keyName,
    valueLead,
    value,
    done,
  };

  // Each returns the position after what it consumed of [p, end).
  const char* seekHeader(const char* p, const char* end);
  const char* skipLine(const char* p, const char* end);
  const char* value(const char* p, const char* end);
  // A line of the section or its header ended at `at`, a CR or LF.
  const char* lineEnded(const char* at, const char* end);
  const char* nextLine(const char* at, const char* end);
  void step(unsigned char c, const char* p);
  void enterLine(uint64_t at);
  bool startsLine(const char* bracket) const;
  void noteFirstLineEnd(const char* p, const char* end);
  uint64_t offsetOf(const char* p) const { return base_ + static_cast<uint64_t>(p - data_); }

  Name section_;
  Name key_;
  ScanEvents& events_;
  NameMatch match_;
  State state_ = State::byteOrderMark;
  size_t markBytes_ = 0;  // of the byte order mark, matched so far
  // Only blanks stand between the last line end before this block and the
  // block's start (or its byte order mark).
  bool blankSoFar_ = true;
  bool enterAtLineEnd_ = false;  // skipLine: the line is the matching header
  // A CR ended the previous block's last line of the section: the next line
  // starts after the LF that may follow it.
  bool pendingLine_ = false;
  bool firstCrPending_ = false;  // the file's first line end is a CR at a block's end
  bool inSection_ = false;
  bool keyFound_ = false;
  uint64_t lineStart_ = 0;
  LineEnd firstLineEnd_ = LineEnd::none;
  const char* data_ = nullptr;
  const char* floor_ = nullptr;  // of this block, after the byte order mark
  uint64_t base_ = 0;            // offset of data_[0]
};

}  // namespace profile
