// The profile scan as it was before it handed whole lines to the rules: a
// byte machine that carries its state from block to block. The scan test
// runs it beside today's on the same inputs; nothing else uses it.
#pragma once

#include "platform/kernel32/profile_scan.h"

namespace byte_scan {

using profile::LineEnd;
using profile::Name;
using profile::NameMatch;
using profile::ScanEvents;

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

}  // namespace byte_scan
