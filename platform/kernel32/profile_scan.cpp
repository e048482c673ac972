#include "profile_scan.h"

#include <cstring>

namespace profile {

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

ProfileScan::ProfileScan(Name section, Name key, ScanEvents& events, size_t cap)
    : section_(section), key_(key), events_(events), cap_(cap < 3 ? 3 : cap) {}

bool ProfileScan::feed(const char* data, size_t size) {
  data_ = data;
  const char* p = data;
  const char* end = data + size;
  while (p < end && !done_) {
    switch (part_) {
      case Part::blanks:
        p = blanks(p, end);
        break;
      case Part::held:
        p = held(p, end);
        break;
      case Part::rest:
        p = rest(p, end);
        break;
      case Part::afterCr:
        p = *p == '\n' ? nextLine(p + 1, LineEnd::crlf) : nextLine(p, LineEnd::cr);
        break;
    }
  }
  data_ = nullptr;
  base_ += size;
  return !done_;
}

void ProfileScan::finish() {
  if (!done_) {
    switch (part_) {
      case Part::afterCr:
        nextLine(nullptr, LineEnd::cr);
        break;
      case Part::held:
        line(held_.get(), heldSize_);
        endLine(base_);
        break;
      case Part::rest:
        endLine(base_);
        break;
      case Part::blanks:
        break;
    }
  }
  done_ = true;
}

const char* ProfileScan::blanks(const char* p, const char* end) {
  while (p < end && isSpaceOrTab(*p)) ++p;
  return p < end ? text(p, end) : end;
}

// The first non-blank byte of a line, or its line end, is at `p`.
const char* ProfileScan::text(const char* p, const char* end) {
  if (!inSection_ && *p != '[' && firstLineEnd_ != LineEnd::none) {
    p = nextHeader(p, end);
    if (p == end) return end;
  }
  textAt_ = offsetOf(p);
  const char* stop = lineEndIn(p, end);
  auto size = static_cast<size_t>((stop ? stop : end) - p);
  if (size > cap_) {
    line(p, cap_);
    return p + cap_;
  }
  if (stop == nullptr) {
    // The line goes on in the next block: its start waits there.
    if (!held_) held_ = std::make_unique<char[]>(cap_);
    std::memcpy(held_.get(), p, size);
    heldSize_ = size;
    part_ = Part::held;
    return end;
  }
  line(p, size);
  endLine(offsetOf(stop));
  return lineEnds(stop, end);
}

const char* ProfileScan::held(const char* p, const char* end) {
  const char* stop = lineEndIn(p, end);
  auto size = static_cast<size_t>((stop ? stop : end) - p);
  size_t take = size < cap_ - heldSize_ ? size : cap_ - heldSize_;
  std::memcpy(held_.get() + heldSize_, p, take);
  heldSize_ += take;
  p += take;
  if (stop == nullptr && heldSize_ < cap_) return end;
  line(held_.get(), heldSize_);
  if (p != stop) return p;  // past the cap
  endLine(offsetOf(stop));
  return lineEnds(stop, end);
}

// Outside the section only headers matter, so the lines between them are
// skipped from '[' to '[': only the blanks before one need a look.
const char* ProfileScan::nextHeader(const char* p, const char* end) {
  // *p starts a line's text and is no '[', so every look back stops after it.
  for (const char* from = p + 1;;) {
    const char* bracket = find(from, end, '[');
    if (bracket == nullptr) break;
    const char* q = bracket;
    while (isSpaceOrTab(q[-1])) --q;
    if (q[-1] == '\n' || q[-1] == '\r') return bracket;
    from = bracket + 1;
  }
  // No header in the block: only its last line may become one.
  const char* q = end;
  while (q > p && q[-1] != '\n' && q[-1] != '\r') --q;
  if (q == p) {
    part_ = Part::rest;
    rest_ = Rest::none;
  } else if (q == end && q[-1] == '\r') {
    part_ = Part::afterCr;
  } else {
    // Holds no '[': blanks that the next block may go on with.
    part_ = Part::blanks;
    const char* text = q;
    while (text < end && isSpaceOrTab(*text)) ++text;
    if (text < end) {
      part_ = Part::rest;
      rest_ = Rest::none;
    }
  }
  return end;
}

void ProfileScan::line(const char* text, size_t size) {
  part_ = Part::rest;
  rest_ = Rest::none;
  static const char mark[] = "\xEF\xBB\xBF";
  if (textAt_ == 0 && size >= 3 && std::memcmp(text, mark, 3) == 0) {
    // The mark is no text: what follows it starts the first line.
    textStart_ = 3;
    size_t skip = 3;
    while (skip < size && isSpaceOrTab(text[skip])) ++skip;
    textAt_ = skip;
    if (skip == size && size == cap_) {
      // Only blanks up to the cap: the text, if any, starts past it.
      part_ = Part::blanks;
      return;
    }
    text += skip;
    size -= skip;
  }
  LineShape shape = classify(text, size);
  if (!inSection_) {
    if (shape.kind != LineShape::Kind::header) return;
    match_.start(section_);
    if (!matches(text + shape.nameBegin, shape.nameEnd - shape.nameBegin)) return;
    if (!shape.closed)
      rest_ = Rest::headerName;
    else if (match_.matched())
      inSection_ = true;
    return;
  }
  if (shape.kind == LineShape::Kind::header) {
    done_ = true;
    events_.sectionEnd(lineStart_);
    return;
  }
  if (shape.kind == LineShape::Kind::blank) return;
  events_.contentLine(textAt_);
  match_.start(key_);
  if (!matches(text, shape.nameEnd)) return;
  if (!shape.closed) {
    rest_ = Rest::keyName;
    return;
  }
  if (!match_.matched()) return;
  keyFound_ = true;
  events_.valueLead(textAt_ + shape.nameEnd + 1);
  rest_ = Rest::valueLead;
  if (shape.valueBegin == size) return;
  events_.valueStart(textAt_ + shape.valueBegin);
  rest_ = Rest::value;
  events_.valueBytes(text + shape.valueBegin, size - shape.valueBegin);
}

bool ProfileScan::matches(const char* name, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (!match_.add(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// The bytes of a line past its cap: the same rules as classify's, a byte at
// a time, for the name or value that the cap cut.
const char* ProfileScan::rest(const char* p, const char* end) {
  const char* stop = lineEndIn(p, end);
  const char* to = stop ? stop : end;
  while (p < to && rest_ != Rest::none) {
    auto c = static_cast<unsigned char>(*p);
    switch (rest_) {
      case Rest::headerName:
        if (endsHeaderName(match_.bytes(), c)) {
          if (match_.matched()) inSection_ = true;
          rest_ = Rest::none;
        } else if (!match_.add(c)) {
          rest_ = Rest::none;
        }
        ++p;
        break;
      case Rest::keyName:
        if (c == '=') {
          rest_ = Rest::none;
          if (match_.matched()) {
            keyFound_ = true;
            rest_ = Rest::valueLead;
            events_.valueLead(offsetOf(p) + 1);
          }
        } else if (!match_.add(c)) {
          rest_ = Rest::none;
        }
        ++p;
        break;
      case Rest::valueLead:
        if (isSpaceOrTab(*p)) {
          ++p;
        } else {
          rest_ = Rest::value;
          events_.valueStart(offsetOf(p));
        }
        break;
      case Rest::value:
        events_.valueBytes(p, static_cast<size_t>(to - p));
        p = to;
        break;
      case Rest::none:
        break;
    }
  }
  if (stop == nullptr) return end;
  endLine(offsetOf(stop));
  return lineEnds(stop, end);
}

void ProfileScan::endLine(uint64_t at) {
  switch (rest_) {
    case Rest::headerName:  // a header without ']': the name is the rest of the line
      if (match_.matched()) inSection_ = true;
      break;
    case Rest::valueLead:
      events_.valueStart(at);
      [[fallthrough]];
    case Rest::value:
      done_ = true;
      events_.valueEnd(at);
      break;
    default:
      break;
  }
  rest_ = Rest::none;
}

// The line ends at `at`, a CR or LF; a CR LF may be known only from the next block.
const char* ProfileScan::lineEnds(const char* at, const char* end) {
  if (*at == '\n') return nextLine(at + 1, LineEnd::lf);
  if (at + 1 == end) {
    part_ = Part::afterCr;
    return end;
  }
  if (at[1] == '\n') return nextLine(at + 2, LineEnd::crlf);
  return nextLine(at + 1, LineEnd::cr);
}

// The next line starts at `at`, or at the end of the file for nullptr.
const char* ProfileScan::nextLine(const char* at, LineEnd end) {
  if (firstLineEnd_ == LineEnd::none) firstLineEnd_ = end;
  lineStart_ = at ? offsetOf(at) : base_;
  part_ = Part::blanks;
  if (inSection_ && !done_) events_.lineStart(lineStart_);
  return at;
}

}  // namespace profile
