// The two locators of EntryRecord: every call rescans the file from its start.
#include <windows.h>

#include <cstring>

#include "entry_record.h"
#include "line_reader.h"

namespace {

void copyText(char (&field)[textSize], const char* text) {
  size_t n = strnlen(text, maxLineLength);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// The first ']' of a line, walking by characters of the ANSI code page, so
// that the second byte of a double-byte character never ends a name.
char* findCloseBracket(char* line) {
  for (char* p = line; *p != '\0';) {
    if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0') {
      p += 2;
    } else if (*p == ']') {
      return p;
    } else {
      ++p;
    }
  }
  return nullptr;
}

// Reads until the sectionIndex-th header line or the end of the file; the
// comparison follows every read. Returns the headers counted; `line` is the
// last line read (the reader opens with at least one read to make).
int32_t readToSection(LineReader& reader, int32_t sectionIndex, const char*& line) {
  int32_t headerCount = 0;
  while (!reader.atEnd()) {
    // While a header is wanted, a line that is no header never ends the loop,
    // and a skip never passes the last line of the file.
    if (sectionIndex > 0) reader.skipPlainLines();
    line = reader.readLine();
    if (line[0] == '[') ++headerCount;
    if (headerCount == sectionIndex) break;
  }
  return headerCount;
}

}  // namespace

void EntryRecord::locateSection() {
  LineReader reader;
  if (!reader.open(path)) return;
  key[0] = value[0] = section[0] = '\0';
  const char* last = emptyText;
  // Running out of file counts as found while enough headers were seen; the
  // last line read stands as the header then.
  if (readToSection(reader, sectionIndex, last) < sectionIndex) {
    sectionIndex = 0;
    return;
  }
  char line[textSize];
  copyText(line, last);
  if (char* close = findCloseBracket(line)) {
    *close = '\0';
    copyText(section, line + 1);
  }
}

void EntryRecord::locateKey() {
  LineReader reader;
  if (!reader.open(path)) return;
  key[0] = value[0] = '\0';
  const char* last = emptyText;
  readToSection(reader, sectionIndex, last);
  int32_t lineCount = 0;
  bool found = false;
  while (!reader.atEnd()) {
    last = reader.readLine();
    ++lineCount;
    if (last[0] == '[') break;
    if (lineCount == keyIndex) {
      found = true;
      break;
    }
  }
  // Past the section or the file, the last line read stands if enough were read.
  if (!found && lineCount < keyIndex) {
    keyIndex = 0;
    return;
  }
  char line[textSize];
  copyText(line, last);
  if (char* equals = std::strchr(line, '=')) {
    *equals = '\0';
    copyText(key, line);
    copyText(value, equals + 1);
  }
}
