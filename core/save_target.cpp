#include "save_target.h"

#include <windows.h>

#include <cstring>

#include "line_reader.h"

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// A name without its surrounding blanks, as the profile functions compare it.
struct Span {
  const char* text;
  size_t length;
};

Span trimmed(const char* begin, const char* end) {
  while (begin < end && isBlank(*begin)) ++begin;
  while (end > begin && isBlank(end[-1])) --end;
  return {begin, static_cast<size_t>(end - begin)};
}

Span trimmed(const char* text) {
  return trimmed(text, text + std::strlen(text));
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// ASCII letters match in either case; a second byte only as it is.
bool sameName(Span a, Span b) {
  if (a.length != b.length) return false;
  bool second = false;
  for (size_t i = 0; i < a.length; ++i) {
    if (second ? a.text[i] != b.text[i] : lower(a.text[i]) != lower(b.text[i])) return false;
    second = !second && i + 1 < a.length && IsDBCSLeadByte(static_cast<BYTE>(a.text[i])) &&
             static_cast<BYTE>(a.text[i + 1]) >= 0x40;
  }
  return true;
}

// The profile functions end a line at a lone CR too, which the scanner keeps
// in its line: one line of the scanner may be several of theirs.
struct ProfileLine {
  const char* begin;
  const char* end;
};

// The next of those lines from `p` on, up to `end`; false after the last.
// `p` is null once the scanner's line is used up. A NUL is a byte of theirs.
bool nextProfileLine(const char*& p, const char* end, ProfileLine& line) {
  if (p == nullptr) return false;
  auto cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
  line = {p, cr != nullptr ? cr : end};
  p = cr != nullptr ? cr + 1 : nullptr;
  return true;
}

// The profile functions take a line whose first non-blank byte is '[' as a
// header, the browser only one that starts with it.
bool profileHeader(ProfileLine line) {
  const char* p = line.begin;
  while (p < line.end && isBlank(*p)) ++p;
  return p < line.end && *p == '[';
}

// The section a header line names for the profile functions: up to the
// first ']' that is not a second byte, else the rest of the line.
Span profileSectionName(ProfileLine line, bool* closed = nullptr) {
  const char* open = line.begin;
  while (isBlank(*open)) ++open;
  const char* p = open + 1;
  while (p < line.end && *p != ']')
    p +=
        p + 1 < line.end && IsDBCSLeadByte(static_cast<BYTE>(*p)) && static_cast<BYTE>(p[1]) >= 0x40
            ? 2
            : 1;
  if (closed != nullptr) *closed = p < line.end;
  return trimmed(open + 1, p < line.end ? p : line.end);
}

bool holdsKey(ProfileLine line, Span key) {
  auto equals = static_cast<const char*>(
      std::memchr(line.begin, '=', static_cast<size_t>(line.end - line.begin)));
  return equals != nullptr && !profileHeader(line) && sameName(trimmed(line.begin, equals), key);
}

// Reads lines as the browser's scanner does and tells which ones continue a
// line that did not fit the field.
class Lines {
 public:
  bool open(const char* path) { return reader_.open(path); }
  bool atEnd() const { return reader_.atEnd(); }
  const char* next() {
    continued_ = cut_;
    const char* line = reader_.readLine();
    end_ = line + reader_.length();
    // A lone CR as the last byte of a piece ends their line there too.
    cut_ = reader_.length() == maxLineLength && end_[-1] != '\r';
    return line;
  }
  // After the line last read, NULs and all: the scanner's text ends at a NUL.
  const char* end() const { return end_; }
  // The line last read is a later piece of a longer line.
  bool continued() const { return continued_; }
  // The line last read goes on in the next piece.
  bool cut() const { return cut_; }

 private:
  LineReader reader_;
  const char* end_ = nullptr;
  bool cut_ = false;
  bool continued_ = false;
};

}  // namespace

void SaveTarget::find(const char* path, const EntryRecord& row, const char* section,
                      const char* key) {
  kind = ownLine;
  line = 0;
  rowLine = false;
  lineValue[0] = '\0';
  Lines lines;
  if (!lines.open(path)) return;
  Span wantedSection = trimmed(section);
  Span wantedKey = trimmed(key);

  // The row's header, as the scanner finds it, and any earlier one that the
  // profile functions would take for the same section.
  const char* text = emptyText;
  int32_t headers = 0;
  int32_t fileLine = 0;
  int32_t firstSection = 0;
  ProfileLine part;
  while (!lines.atEnd()) {
    text = lines.next();
    ++fileLine;
    if (text[0] == '[') ++headers;
    if (headers == row.sectionIndex) break;
    const char* rest = text;
    // A later piece of a long line starts in the middle of one of theirs.
    if (lines.continued()) nextProfileLine(rest, lines.end(), part);
    while (firstSection == 0 && nextProfileLine(rest, lines.end(), part))
      if (profileHeader(part) && sameName(profileSectionName(part), wantedSection))
        firstSection = fileLine;
  }
  if (headers < row.sectionIndex) return;
  char shown[textSize];
  headerName(text, shown);
  // Before the first header the box shows the first line's name, or nothing
  // when the last step forward found no more headers.
  if (row.sectionIndex == 0 && (section[0] == '\0' || std::strcmp(shown, section) == 0)) {
    kind = beforeSections;
    return;
  }
  // A section the user typed is written as typed.
  if (std::strcmp(shown, section) != 0) return;
  const char* rest = text;
  nextProfileLine(rest, lines.end(), part);
  // The header must start a line of theirs and give that name; one cut at
  // the field names more than its first piece unless its ']' is in it.
  bool closed = false;
  bool otherName = lines.continued() ||
                   !sameName(profileSectionName(part, &closed), wantedSection) ||
                   (lines.cut() && !closed && part.end == lines.end());
  // After a lone CR on the header's line (CR CR LF) they read lines of the
  // section above the row: only a header or the key there would matter.
  while (!otherName && nextProfileLine(rest, lines.end(), part))
    otherName = profileHeader(part) || holdsKey(part, wantedKey);
  if (otherName) {
    kind = otherSection;
    return;
  }
  if (firstSection != 0) {
    kind = earlierSection;
    line = firstSection;
    return;
  }

  // The row's line, and the first line above it that holds the key.
  if (row.keyIndex <= 0) return;
  int32_t lineCount = 0;
  int32_t firstKey = 0;
  bool headerAbove = false;  // a header of theirs that the scanner does not see
  bool found = false;
  while (!lines.atEnd()) {
    text = lines.next();
    ++lineCount;
    if (text[0] == '[') break;
    if (lineCount == row.keyIndex) {
      found = true;
      break;
    }
    rest = text;
    if (lines.continued()) nextProfileLine(rest, lines.end(), part);
    while (nextProfileLine(rest, lines.end(), part)) {
      if (profileHeader(part))
        headerAbove = true;
      else if (firstKey == 0 && !headerAbove && holdsKey(part, wantedKey))
        firstKey = lineCount;
    }
  }
  if (!found) return;
  const char* equals = std::strchr(text, '=');
  size_t shownKey = equals != nullptr ? static_cast<size_t>(equals - text) : 0;
  // A key the user typed is written as typed; an empty one is refused anyway.
  if (wantedKey.length == 0 || std::strlen(key) != shownKey ||
      std::memcmp(key, text, shownKey) != 0)
    return;
  if (lines.continued()) {
    kind = linePiece;
  } else if (headerAbove) {
    kind = otherSection;
  } else if (firstKey != 0) {
    kind = earlierKey;
    line = firstKey;
  } else {
    rowLine = true;
    size_t n = std::strlen(equals + 1);
    std::memcpy(lineValue, equals + 1, n + 1);
  }
}
