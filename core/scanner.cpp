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

// Reads until the sectionIndex-th header line or the end of the file; the
// comparison follows every read. True when that many headers were read;
// `line` is the last line read (the reader opens with at least one read to
// make).
bool readToSection(LineReader& reader, int32_t sectionIndex, const char*& line) {
  int32_t headerCount = 0;
  while (!reader.atEnd()) {
    if (headerCount > sectionIndex) {
      // The count only grows: the loop can only end at the end of the file,
      // and only the final read stands.
      reader.skipToFinalRead();
    } else if (sectionIndex > 0) {
      // While a header is wanted, a line that is no header never ends the
      // loop, and a skip never passes the last line of the file.
      reader.skipPlainLines();
    }
    line = reader.readLine();
    if (line[0] == '[') ++headerCount;
    if (headerCount == sectionIndex) break;
  }
  return headerCount >= sectionIndex;
}

}  // namespace

void headerName(const char* line, char (&name)[textSize]) {
  name[0] = '\0';
  bool bracketInCharacter = false;
  const char* close = nullptr;
  for (const char* p = line; *p != '\0' && close == nullptr;) {
    if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] != '\0') {
      bracketInCharacter = bracketInCharacter || p[1] == ']';
      p += 2;
    } else if (*p == ']') {
      close = p;
    } else {
      ++p;
    }
  }
  // Every ']' taken into a character: the profile functions read the rest of
  // the line as the name, and so must a Save of this section.
  if (close == nullptr && !bracketInCharacter) return;
  if (line[0] == '\0') return;
  const char* begin = line + 1;
  size_t n = close != nullptr && close >= begin ? static_cast<size_t>(close - begin)
                                                : strnlen(begin, maxLineLength);
  std::memcpy(name, begin, n);
  name[n] = '\0';
}

void EntryRecord::locateSection() {
  LineReader reader;
  if (!reader.open(path)) return;
  key[0] = value[0] = section[0] = '\0';
  const char* last = emptyText;
  // Running out of file counts as found while enough headers were seen; the
  // last line read stands as the header then.
  if (!readToSection(reader, sectionIndex, last)) {
    sectionIndex = 0;
    return;
  }
  headerName(last, section);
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
    // Lines before the wanted one that are no header only add to the count.
    lineCount += reader.skipLines(keyIndex > lineCount ? keyIndex - lineCount - 1 : 0);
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
