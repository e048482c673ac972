// Reads a profile file line by line the way the browser counts lines.
//
// Contract of readLine(), which returns the line as a zero-terminated text
// that stays valid until the next call:
//  - Stores bytes until a line feed (consumed, not stored), or
//    until maxLineLength bytes are stored (the next byte is left unread), or
//    until the end of the file (which sets atEnd()). Then appends a zero.
//  - A read that meets the end before storing anything yields "" and sets
//    atEnd(); it is still a read.
//  - A NUL is stored like any byte: the text ends there, length() does not.
//  - Beneath that, text-mode translation: CR LF reads as LF, a CR not
//    followed by LF is an ordinary byte, and 0x1A ends the file. A read
//    error ends the file too. A UTF-8 byte-order mark (EF BB BF) at the very
//    start is skipped: the first line begins after it.
// The file is opened read-only and shared, never created; what is not a
// file on a disk (a pipe, a device) is refused. Memory is one
// fixed block whatever the file size.
#pragma once

#include <windows.h>

#include <cstddef>

#include "byte_search.h"
#include "entry_record.h"

constexpr int maxLineLength = textSize - 1;

class LineReader {
 public:
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  ~LineReader();

  bool open(const char* path);
  bool atEnd() const { return atEnd_; }
  // The bytes stored by the last read, NULs included.
  size_t length() const { return length_; }
  const char* readLine() {
    // Most lines lie whole inside the block: end them in place. An LF within
    // the first maxLineLength bytes ends a line of one read, a CR before it included.
    char* start = block_ + pos_;
    size_t avail = len_ - pos_;
    if (avail > maxLineLength) avail = maxLineLength;
    if (const char* lf = findByte(start, '\n', avail)) {
      size_t end = static_cast<size_t>(lf - block_);
      pos_ = end + 1;
      if (block_ + end > start && block_[end - 1] == '\r') --end;
      block_[end] = '\0';
      length_ = static_cast<size_t>(block_ + end - start);
      return start;
    }
    return readPieces();
  }

  static constexpr size_t blockSize = 64 * 1024;

  // Moves past reads that do not start with '[' without delivering them:
  // to the next read in the block that does, else to the last read that
  // starts in the block. A read skipped is never the final one. For callers
  // that wait for a header and ignore every other line.
  void skipPlainLines();

  // Moves past at most `count` reads without delivering them: lines of the
  // block ended by their LF within maxLineLength bytes that do not start with '['.
  // Returns how many; none of them is the final read. For callers that
  // count lines up to one they want, and stop at a header.
  int32_t skipLines(int32_t count);

  // Moves on to the final read of the file without delivering the lines
  // before it: the next readLine() is the one that meets the end. For
  // callers that read to the end and keep only the last line.
  void skipToFinalRead();

 private:
  const char* readPieces();
  // Loads more of the file after the `keep` bytes now at block_[pos_].
  // False when nothing more could be read.
  bool refill(size_t keep);
  // Whether the next byte is `c`; loads the next block when it must.
  bool nextByteIs(char c);

  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool atEnd_ = false;
  bool fileEnded_ = false;  // nothing more will come from the file
  size_t pos_ = 0;
  size_t len_ = 0;
  size_t length_ = 0;
  char line_[textSize];  // a line that does not lie whole inside the block
  char block_[blockSize];
};
