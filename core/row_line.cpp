#include "row_line.h"

#include "line_reader.h"

namespace {

// Reads pieces as the scanner does and numbers the file's lines they lie on.
struct Pieces {
  LineReader reader;
  int32_t line = 0;        // of the piece last read
  bool continued = false;  // the piece last read goes on a line begun before
  bool endsLine = true;    // the piece last read ended its line

  const char* next() {
    continued = !endsLine;
    if (endsLine) ++line;
    const char* text = reader.readLine();
    // A piece of a field's full length leaves its line's LF unread.
    endsLine = reader.length() < maxLineLength;
    return text;
  }
};

}  // namespace

void RowLine::find(const char* path, int32_t sectionIndex, int32_t keyIndex) {
  *this = RowLine();
  Pieces pieces;
  if (!pieces.reader.open(path)) return;
  // The header as the scanner finds it: the sectionIndex-th line that starts
  // with '[', or for index 0 the first line.
  int32_t headers = 0;
  bool found = false;
  while (!pieces.reader.atEnd()) {
    const char* text = pieces.next();
    if (text[0] == '[') ++headers;
    if (headers == sectionIndex) {
      found = true;
      break;
    }
  }
  if (!found || keyIndex <= 0) return;
  headerLine = sectionIndex > 0 ? pieces.line : 0;
  for (int32_t n = 1; !pieces.reader.atEnd(); ++n) {
    const char* text = pieces.next();
    if (text[0] == '[') return;
    if (n == keyIndex) {
      line = pieces.line;
      piece = pieces.continued;
      return;
    }
  }
}
