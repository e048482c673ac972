/*
 * Finds a section's name, or a key and its value, by counting lines through the file's bytes. Each
 * search builds a new ByteReader and starts from the top, and headerLoop stops it at the wanted
 * header. The record's indices choose the line, and an index that is not reached comes back as 0.
 */
#include "scanner_reference.h"

#include <windows.h>

#include <cstring>

namespace {

class ByteReader {
 public:
  explicit ByteReader(const std::string& bytes)
      : bytes_(bytes),
        end_(bytes.find('\x1A') == std::string::npos ? bytes.size() : bytes.find('\x1A')),
        pos_(end_ >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0) {}

  bool eof = false;

  void readLine(char* line) {
    int n = 0;
    // A longer line is split: 300 bytes come back as 259 and then 41, and each part counts as a
    // line.
    while (n < 259) {
      int c = get();
      if (c < 0) {
        eof = true;
        break;
      }
      if (c == '\n') break;
      line[n++] = static_cast<char>(c);
    }
    line[n] = '\0';
  }

 private:
  int get() {
    if (pos_ >= end_) return -1;
    char c = bytes_[pos_++];
    if (c == '\r' && pos_ < end_ && bytes_[pos_] == '\n') c = bytes_[pos_++];
    return static_cast<unsigned char>(c);
  }

  const std::string& bytes_;
  size_t end_;
  size_t pos_;  // past a byte-order mark, which is not text
};

// Code page 932 has lead bytes; UTF-8 has none.
bool isLead(unsigned char c) {
  return GetACP() == 932 && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
}

// Index 0 stops after the first line, unless that is a header: the count is then 1 and the loop
// runs to the end.
int headerLoop(ByteReader& in, int sectionIndex, char* line) {
  int headerCount = 0;
  while (!in.eof) {
    in.readLine(line);
    if (line[0] == '[') headerCount++;
    if (headerCount == sectionIndex) break;
  }
  return headerCount;
}

}  // namespace

void referenceLocateSection(EntryRecord& r, const std::string& fileBytes) {
  ByteReader in(fileBytes);
  char line[260];
  r.key[0] = r.value[0] = r.section[0] = 0;
  int headerCount = headerLoop(in, r.sectionIndex, line);
  if (headerCount < r.sectionIndex) {
    r.sectionIndex = 0;
    return;
  }
  size_t len = std::strlen(line);
  // A ']' that is the second byte of a two-byte character does not end the name, but when there is
  // no other the whole rest of the line is taken.
  bool bracketInCharacter = false;
  for (size_t i = 0; i < len; i++) {
    if (isLead(static_cast<unsigned char>(line[i])) && i + 1 < len) {
      i++;
      if (line[i] == ']') bracketInCharacter = true;
    } else if (line[i] == ']') {
      line[i] = 0;
      std::strcpy(r.section, line + 1);
      return;
    }
  }
  if (bracketInCharacter) std::strcpy(r.section, line + 1);
}

void referenceLocateKey(EntryRecord& r, const std::string& fileBytes) {
  ByteReader in(fileBytes);
  char line[260];
  r.key[0] = r.value[0] = 0;
  headerLoop(in, r.sectionIndex, line);
  int lineCount = 0;
  bool found = false;
  while (!in.eof) {
    in.readLine(line);
    lineCount++;
    if (line[0] == '[') break;
    if (lineCount == r.keyIndex) {
      found = true;
      break;
    }
  }
  if (!found && lineCount < r.keyIndex) {
    r.keyIndex = 0;
    return;
  }
  char* equals = std::strchr(line, '=');
  if (equals != nullptr) {
    *equals = 0;
    std::strcpy(r.key, line);
    std::strcpy(r.value, equals + 1);
  }
}
