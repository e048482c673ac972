#include "line_reader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char ctrlZ = 0x1A;
constexpr char byteOrderMark[] = "\xEF\xBB\xBF";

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
  for (size_t from = pos_; from < len_;) {
    const char* hit = findByte(block_ + from, '[', len_ - from);
    size_t at = hit ? static_cast<size_t>(hit - block_) : len_;
    // Reads start where a line starts and every maxLineLength bytes after; pos_ is
    // such a start.
    const char* lf = findLastByte(block_ + pos_, '\n', at - pos_);
    size_t lineStart = lf ? static_cast<size_t>(lf - block_) + 1 : pos_;
    pos_ = at - (at - lineStart) % maxLineLength;
    if (pos_ == at) return;
    from = at + 1;
  }
}

int32_t LineReader::skipLines(int32_t count) {
  // The line ends of a stretch at a time, found together.
  constexpr size_t window = 4096;
  constexpr int32_t most = 64;
  uint32_t ends[most];
  int32_t skipped = 0;
  while (skipped < count) {
    size_t found = findBytes(block_ + pos_, '\n', std::min(len_ - pos_, window), ends,
                             static_cast<size_t>(std::min(most, count - skipped)));
    if (found == 0) return skipped;
    size_t start = 0;  // of the next line, from pos_
    for (size_t i = 0; i < found; ++i) {
      // A long line's pieces, and a header, are for readLine.
      if (ends[i] - start >= maxLineLength || block_[pos_ + start] == '[') {
        pos_ += start;
        return skipped;
      }
      start = ends[i] + 1;
      ++skipped;
    }
    pos_ += start;
  }
  return skipped;
}

void LineReader::skipToFinalRead() {
  // Reads start on the pieces of a line: maxLineLength bytes each from its start, or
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
