#include "line_reader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char ctrlZ = 0x1A;
constexpr char byteOrderMark[] = "\xEF\xBB\xBF";

// Chunks for checking that skipped lines are short: see skipPlainLines.
constexpr size_t skipChunk = (maxLineLength - 1) / 2;
constexpr size_t skipWindow = 4096;

// Advances `verified` by whole chunks up to `limit` while each holds an LF;
// false at the first that does not.
bool verifyChunks(const char* block, size_t& verified, size_t limit) {
  for (; verified + skipChunk <= limit; verified += skipChunk)
    if (findByte(block + verified, '\n', skipChunk) == nullptr) return false;
  return true;
}

}  // namespace

LineReader::~LineReader() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool LineReader::open(const char* path) {
  file_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file_ == INVALID_HANDLE_VALUE) return false;
  // A pipe or a device (\\.\pipe\name, CON) could hold a read for ever.
  if (GetFileType(file_) != FILE_TYPE_DISK) {
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    return false;
  }
  // A UTF-8 byte-order mark marks the file, it is no text of its first line.
  refill(0);
  if (len_ >= sizeof byteOrderMark - 1 &&
      std::memcmp(block_, byteOrderMark, sizeof byteOrderMark - 1) == 0) {
    pos_ = sizeof byteOrderMark - 1;
  }
  return true;
}

bool LineReader::refill(size_t keep) {
  std::memmove(block_, block_ + pos_, keep);
  pos_ = 0;
  len_ = keep;
  if (!fileEnded_) {
    DWORD got = 0;
    if (!ReadFile(file_, block_ + keep, static_cast<DWORD>(blockSize - keep), &got, nullptr) ||
        got == 0) {
      fileEnded_ = true;
    } else {
      // Nothing after a Ctrl-Z is ever seen.
      if (const char* z = findByte(block_ + keep, ctrlZ, got)) {
        got = static_cast<DWORD>(z - (block_ + keep));
        fileEnded_ = true;
      }
      len_ += got;
    }
  }
  return len_ > keep;
}

bool LineReader::nextByteIs(char c) {
  if (pos_ == len_ && !refill(0)) return false;
  return block_[pos_] == c;
}

// A line that crosses the block's end or is cut into pieces.
const char* LineReader::readPieces() {
  char* line = line_;
  size_t n = 0;
  bool ended = false;  // by its LF
  while (n < maxLineLength) {
    if (pos_ == len_ && !refill(0)) {
      atEnd_ = true;
      break;
    }
    size_t limit = std::min(len_ - pos_, maxLineLength - n);
    const char* start = block_ + pos_;
    const char* lf = findByte(start, '\n', limit);
    size_t plain = lf ? static_cast<size_t>(lf - start) : limit;
    std::memcpy(line + n, start, plain);
    n += plain;
    pos_ += plain;
    if (lf) {
      ++pos_;
      ended = true;
      break;
    }
  }
  // CR LF reads as LF, also when the CR fills the piece: the LF then ends
  // the line before it.
  if (ended ? n > 0 && line[n - 1] == '\r'
            : n == maxLineLength && line[n - 1] == '\r' && nextByteIs('\n')) {
    --n;
    if (!ended) ++pos_;
  }
  line[n] = '\0';
  length_ = n;
  return line;
}

void LineReader::skipPlainLines() {
  if (pos_ >= len_ || block_[pos_] == '[') return;
  // One byte must stay unskipped, so that a skipped line is never the last.
  const size_t end = len_ - 1;

  // Every skipped line must be one read. A run of 257 bytes without LF
  // holds a whole chunk of 129 bytes counted from pos_, so it is enough that
  // each chunk holds an LF: then no line before `verified` is too long.
  size_t verified = pos_;
  for (size_t from = pos_ + 1; from < end;) {
    // The next line that starts with '[' in a window, if any.
    size_t windowEnd = std::min(from + skipWindow, end);
    size_t header = windowEnd;
    while (const char* hit = findByte(block_ + from, '[', windowEnd - from)) {
      from = static_cast<size_t>(hit - block_) + 1;
      if (block_[from - 2] == '\n') {
        header = from - 1;
        break;
      }
    }
    if (!verifyChunks(block_, verified, header)) break;
    if (header < windowEnd) {
      pos_ = header;
      return;
    }
    from = windowEnd;
  }
  // Short of a header, up to just after the last LF before `verified`.
  for (size_t lineStart = verified; lineStart > pos_ && lineStart + skipChunk > verified;
       --lineStart) {
    if (block_[lineStart - 1] == '\n') {
      pos_ = lineStart;
      return;
    }
  }
}

void LineReader::skipToFinalRead() {
  // Reads start on the pieces of a line: 259 bytes each from its start, or
  // from pos_, which is always such a start. The final read is the last
  // piece of the last line, which holds no LF and so no CR LF either.
  for (;;) {
    const char* lf = findLastByte(block_ + pos_, '\n', len_ - pos_);
    size_t lineStart = lf ? static_cast<size_t>(lf - block_) + 1 : pos_;
    size_t piece = (len_ - lineStart) % maxLineLength;
    pos_ = len_ - piece;
    if (!refill(piece)) return;
  }
}
