#include "core/save_target.h"

#include <windows.h>

#include <cstring>

#include "core/line_reader.h"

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

// The profile functions take a line whose first non-blank byte is '[' as a
// header, the browser only one that starts with it.
bool profileHeader(const char* line) {
  while (isBlank(*line)) ++line;
  return *line == '[';
}

// The section a header line names for the profile functions: up to the
// first ']' that is not a second byte, else the rest of the line.
Span profileSectionName(const char* line) {
  while (isBlank(*line)) ++line;
  const char* p = line + 1;
  while (*p != '\0' && *p != ']')
    p += IsDBCSLeadByte(static_cast<BYTE>(*p)) && static_cast<BYTE>(p[1]) >= 0x40 ? 2 : 1;
  return trimmed(line + 1, p);
}

bool holdsKey(const char* line, Span key) {
  const char* equals = std::strchr(line, '=');
  return equals != nullptr && sameName(trimmed(line, equals), key);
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
    cut_ = std::strlen(line) == maxLineLength;
    return line;
  }
  // The line last read is a later piece of a longer line.
  bool continued() const { return continued_; }

 private:
  LineReader reader_;
  bool cut_ = false;
  bool continued_ = false;
};

}  // namespace

void SaveTarget::find(const char* path, const EntryRecord& row, const char* section,
                      const char* key) {
  kind = ownLine;
  line = 0;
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
  while (!lines.atEnd()) {
    text = lines.next();
    ++fileLine;
    if (text[0] == '[') ++headers;
    if (headers == row.sectionIndex) break;
    if (firstSection == 0 && !lines.continued() && profileHeader(text) &&
        sameName(profileSectionName(text), wantedSection))
      firstSection = fileLine;
  }
  if (headers < row.sectionIndex) return;
  char shown[textSize];
  headerName(text, shown);
  // A section the user typed is written as typed.
  if (std::strcmp(shown, section) != 0) return;
  if (row.sectionIndex == 0) {
    kind = beforeSections;
    return;
  }
  if (lines.continued() || !sameName(profileSectionName(text), wantedSection)) {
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
  bool headerAbove = false;  // an indented header starts another section for the profile functions
  bool found = false;
  while (!lines.atEnd()) {
    text = lines.next();
    ++lineCount;
    if (text[0] == '[') break;
    if (lineCount == row.keyIndex) {
      found = true;
      break;
    }
    if (lines.continued()) continue;
    if (profileHeader(text))
      headerAbove = true;
    else if (firstKey == 0 && !headerAbove && holdsKey(text, wantedKey))
      firstKey = lineCount;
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
  }
}
