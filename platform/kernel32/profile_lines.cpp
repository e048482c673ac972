#include "profile_lines.h"

#include <cstring>

namespace profile {

namespace {

constexpr size_t none = static_cast<size_t>(-1);

unsigned char lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

const char* find(const char* p, const char* end, char c) {
  return static_cast<const char*>(std::memchr(p, c, static_cast<size_t>(end - p)));
}

}  // namespace

Name trimmedName(const char* text) {
  const char* begin = text;
  while (isBlank(static_cast<unsigned char>(*begin))) ++begin;
  const char* end = begin + std::strlen(begin);
  // Blanks are below 0x40, so never the second byte of a character.
  while (end > begin && isBlank(static_cast<unsigned char>(end[-1]))) --end;
  return {begin, static_cast<size_t>(end - begin)};
}

void NameMatch::start(Name want) {
  want_ = want;
  seen_ = trimmed_ = 0;
  mismatch_ = none;
  trail_ = false;
}

bool NameMatch::add(unsigned char c) {
  bool second = trail_;
  trail_ = !second && IsDBCSLeadByte(c);
  if (seen_ == 0 && isBlank(c)) return true;
  if (mismatch_ == none) {
    bool same = false;
    if (seen_ < want_.length) {
      auto w = static_cast<unsigned char>(want_.text[seen_]);
      // Folding a second byte would confuse two different characters.
      same = second ? c == w : lower(c) == lower(w);
    }
    if (!same) mismatch_ = seen_;
  }
  ++seen_;
  if (second || !isBlank(c)) trimmed_ = seen_;
  // A non-blank byte at or after the first difference cannot be trimmed away.
  return trimmed_ <= mismatch_;
}

ProfileScan::ProfileScan(Name section, Name key, ScanEvents& events)
    : section_(section), key_(key), events_(events) {}

bool ProfileScan::feed(const char* data, size_t size) {
  data_ = data;
  const char* p = data;
  const char* end = data + size;
  if (firstLineEnd_ == LineEnd::none)
    if (const char* lf = find(p, end, '\n')) firstLineEnd_ = endOf(lf);
  while (p < end && state_ != State::done) {
    switch (state_) {
      case State::byteOrderMark: {
        static const unsigned char mark[] = {0xEF, 0xBB, 0xBF};
        if (static_cast<unsigned char>(*p) == mark[markBytes_]) {
          ++p;
          if (++markBytes_ == sizeof mark) {
            state_ = State::seekHeader;
            lineStart_ = sizeof mark;
          }
        } else {
          // A partial mark is the start of an ordinary first line.
          state_ = State::seekHeader;
          blankSoFar_ = markBytes_ == 0;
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
        if (*p == '\n')
          lineEnded(p);
        else
          step(static_cast<unsigned char>(*p), p);
        ++p;
        break;
    }
  }
  if (size > 0) lastByte_ = end[-1];
  base_ += size;
  return state_ != State::done;
}

void ProfileScan::finish() {
  switch (state_) {
    case State::headerName:  // a header without ']' on the last line
      if (match_.matched()) inSection_ = true;
      break;
    case State::skipLine:
      if (enterAtLineEnd_) inSection_ = true;
      break;
    case State::valueLead:
      events_.valueStart(base_);
      events_.keyLineEnd(base_, LineEnd::none);
      break;
    case State::value:
      events_.keyLineEnd(base_, LineEnd::none);
      break;
    default:
      break;
  }
  state_ = State::done;
}

// Jumps from '[' to '[' and looks back only as far as the last LF: outside
// the section nothing but header lines matters.
const char* ProfileScan::seekHeader(const char* p, const char* end) {
  for (;;) {
    const char* bracket = find(p, end, '[');
    const char* stop = bracket ? bracket : end;
    if (const char* lf =
            static_cast<const char*>(memrchr(p, '\n', static_cast<size_t>(stop - p)))) {
      p = lf + 1;
      lineStart_ = offsetOf(p);
      blankSoFar_ = true;
    }
    if (blankSoFar_) {
      while (p < stop && isBlank(static_cast<unsigned char>(*p))) ++p;
      if (p < stop) blankSoFar_ = false;
    }
    if (bracket == nullptr) return end;
    if (blankSoFar_) {
      state_ = State::headerName;
      match_.start(section_);
      return bracket + 1;
    }
    p = bracket + 1;
  }
}

const char* ProfileScan::skipLine(const char* p, const char* end) {
  const char* lf = find(p, end, '\n');
  if (lf == nullptr) return end;
  if (enterAtLineEnd_) {
    enterAtLineEnd_ = false;
    inSection_ = true;
  }
  enterLine(offsetOf(lf) + 1);
  return lf + 1;
}

const char* ProfileScan::value(const char* p, const char* end) {
  const char* lf = find(p, end, '\n');
  const char* stop = lf ? lf : end;
  if (stop > p) events_.valueBytes(p, static_cast<size_t>(stop - p));
  if (lf == nullptr) return end;
  state_ = State::done;
  events_.keyLineEnd(offsetOf(lf), endOf(lf));
  return lf + 1;
}

// One byte, not LF, of a header name or of a line inside the section.
void ProfileScan::step(unsigned char c, const char* p) {
  switch (state_) {
    case State::headerName:
      if (c == ']' && !match_.inCharacter()) {
        if (match_.matched()) {
          state_ = State::skipLine;
          enterAtLineEnd_ = true;
        } else {
          state_ = State::seekHeader;
          blankSoFar_ = false;
        }
      } else if (!match_.add(c)) {
        state_ = State::seekHeader;
        blankSoFar_ = false;
      }
      return;
    case State::lineStart:
      if (isBlank(c)) return;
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

void ProfileScan::lineEnded(const char* lf) {
  uint64_t next = offsetOf(lf) + 1;
  if (state_ == State::headerName && !match_.matched()) {
    state_ = State::seekHeader;
    blankSoFar_ = true;
    lineStart_ = next;
    return;
  }
  // A matching header without ']', or a section line without '='.
  inSection_ = true;
  enterLine(next);
}

void ProfileScan::enterLine(uint64_t at) {
  lineStart_ = at;
  state_ = State::lineStart;
  events_.lineStart(at);
}

LineEnd ProfileScan::endOf(const char* lf) const {
  char before = lf > data_ ? lf[-1] : lastByte_;
  return before == '\r' ? LineEnd::crlf : LineEnd::lf;
}

}  // namespace profile
