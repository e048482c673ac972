#include "profile_scan_before.h"

#include <cstring>

namespace byte_scan {

namespace {

const char* find(const char* p, const char* end, char c) {
  return static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)));
}

// The first CR or LF in [p, end), or nullptr.
const char* lineEndIn(const char* p, const char* end) {
  const char* lf = find(p, end, '\n');
  const char* cr = find(p, lf ? lf : end, '\r');
  return cr ? cr : lf;
}

}  // namespace

ProfileScan::ProfileScan(Name section, Name key, ScanEvents& events)
    : section_(section), key_(key), events_(events) {}

bool ProfileScan::feed(const char* data, size_t size) {
  data_ = floor_ = data;
  const char* p = data;
  const char* end = data + size;
  noteFirstLineEnd(p, end);
  if (pendingLine_ && p < end) {
    pendingLine_ = false;
    if (*p == '\n') ++p;
    enterLine(offsetOf(p));
  }
  while (p < end && state_ != State::done) {
    switch (state_) {
      case State::byteOrderMark: {
        static const unsigned char mark[] = {0xEF, 0xBB, 0xBF};
        if (static_cast<unsigned char>(*p) == mark[markBytes_]) {
          ++p;
          if (++markBytes_ == sizeof mark) {
            state_ = State::seekHeader;
            floor_ = p;
            blankSoFar_ = true;
          }
        } else {
          // A partial mark is the start of an ordinary first line.
          state_ = State::seekHeader;
        }
        break;
      }
      case State::seekHeader:
        p = seekHeader(p, end);
        break;
      case State::skipLine:
        p = skipLine(p, end);
        break;
      case State::valueLead:
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        if (p < end) {
          state_ = State::value;
          events_.valueStart(offsetOf(p));
        }
        break;
      case State::value:
        p = value(p, end);
        break;
      default:
        if (*p == '\n' || *p == '\r') {
          p = lineEnded(p, end);
        } else {
          step(static_cast<unsigned char>(*p), p);
          ++p;
        }
        break;
    }
  }
  // What the next block's first header needs to know of this one's end.
  const char* q = end;
  while (q > floor_ && (q[-1] == ' ' || q[-1] == '\t')) --q;
  if (q > floor_) blankSoFar_ = q[-1] == '\n' || q[-1] == '\r';
  data_ = floor_ = nullptr;
  base_ += size;
  return state_ != State::done;
}

void ProfileScan::finish() {
  if (firstCrPending_) {
    firstCrPending_ = false;
    firstLineEnd_ = LineEnd::cr;
  }
  if (pendingLine_) {
    pendingLine_ = false;
    enterLine(base_);
  }
  switch (state_) {
    case State::headerName:  // a header without ']' on the last line
      if (match_.matched()) inSection_ = true;
      break;
    case State::skipLine:
      if (enterAtLineEnd_) inSection_ = true;
      break;
    case State::valueLead:
      events_.valueStart(base_);
      events_.valueEnd(base_);
      break;
    case State::value:
      events_.valueEnd(base_);
      break;
    default:
      break;
  }
  state_ = State::done;
}

void ProfileScan::noteFirstLineEnd(const char* p, const char* end) {
  if (firstLineEnd_ != LineEnd::none || p == end) return;
  if (firstCrPending_) {
    firstCrPending_ = false;
    firstLineEnd_ = *p == '\n' ? LineEnd::crlf : LineEnd::cr;
    return;
  }
  const char* at = lineEndIn(p, end);
  if (at == nullptr) return;
  if (*at == '\n')
    firstLineEnd_ = LineEnd::lf;
  else if (at + 1 == end)
    firstCrPending_ = true;
  else
    firstLineEnd_ = at[1] == '\n' ? LineEnd::crlf : LineEnd::cr;
}

// A '[' starts a header when only blanks stand before it on its line.
bool ProfileScan::startsLine(const char* bracket) const {
  const char* q = bracket;
  while (q > floor_ && (q[-1] == ' ' || q[-1] == '\t')) --q;
  if (q > floor_) return q[-1] == '\n' || q[-1] == '\r';
  return blankSoFar_;
}

// Jumps from '[' to '[': outside the section nothing but header lines
// matters, and a '[' needs only a look at the blanks before it.
const char* ProfileScan::seekHeader(const char* p, const char* end) {
  for (;;) {
    const char* bracket = find(p, end, '[');
    if (bracket == nullptr) return end;
    if (startsLine(bracket)) {
      state_ = State::headerName;
      match_.start(section_);
      return bracket + 1;
    }
    p = bracket + 1;
  }
}

const char* ProfileScan::skipLine(const char* p, const char* end) {
  const char* at = lineEndIn(p, end);
  if (at == nullptr) return end;
  if (enterAtLineEnd_) {
    enterAtLineEnd_ = false;
    inSection_ = true;
  }
  return nextLine(at, end);
}

const char* ProfileScan::value(const char* p, const char* end) {
  const char* at = lineEndIn(p, end);
  const char* stop = at ? at : end;
  if (stop > p) events_.valueBytes(p, static_cast<size_t>(stop - p));
  if (at == nullptr) return end;
  state_ = State::done;
  events_.valueEnd(offsetOf(at));
  return end;
}

// One byte, not a line end, of a header name or of a line inside the section.
void ProfileScan::step(unsigned char c, const char* p) {
  switch (state_) {
    case State::headerName:
      if (profile::endsHeaderName(match_.bytes(), c)) {
        if (match_.matched()) {
          state_ = State::skipLine;
          enterAtLineEnd_ = true;
        } else {
          state_ = State::seekHeader;
        }
      } else if (!match_.add(c)) {
        state_ = State::seekHeader;
      }
      return;
    case State::lineStart:
      if (c == ' ' || c == '\t') return;
      if (c == '[') {
        state_ = State::done;
        events_.sectionEnd(lineStart_);
        return;
      }
      events_.contentLine(offsetOf(p));
      match_.start(key_);
      state_ = State::keyName;
      [[fallthrough]];
    case State::keyName:
      if (c == '=') {
        if (match_.matched()) {
          keyFound_ = true;
          state_ = State::valueLead;
          events_.valueLead(offsetOf(p) + 1);
        } else {
          state_ = State::skipLine;
        }
      } else if (!match_.add(c)) {
        state_ = State::skipLine;
      }
      return;
    default:
      return;
  }
}

const char* ProfileScan::lineEnded(const char* at, const char* end) {
  if (state_ == State::headerName && !match_.matched()) {
    state_ = State::seekHeader;
    return at + 1;
  }
  // A matching header without ']', or a section line without '='.
  inSection_ = true;
  return nextLine(at, end);
}

// The line of the section ended at `at`; the next one starts after its CR,
// LF or CR LF, which for a CR may be known only from the next block.
const char* ProfileScan::nextLine(const char* at, const char* end) {
  const char* next = at + 1;
  if (*at == '\r') {
    if (next == end) {
      pendingLine_ = true;
      state_ = State::lineStart;
      return end;
    }
    if (*next == '\n') ++next;
  }
  enterLine(offsetOf(next));
  return next;
}

void ProfileScan::enterLine(uint64_t at) {
  lineStart_ = at;
  state_ = State::lineStart;
  events_.lineStart(at);
}

}  // namespace byte_scan
