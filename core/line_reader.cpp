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
    findNextCR();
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
  findNextCR();
  return len_ > keep;
}

void LineReader::findNextCR() {
  const char* cr = findByte(block_ + pos_, '\r', len_ - pos_);
  nextCR_ = cr ? static_cast<size_t>(cr - block_) : len_;
}

// A line that crosses the block's end, holds a CR or is cut into pieces.
const char* LineReader::readPieces() {
  char* line = line_;
  size_t n = 0;
  while (n < maxLineLength) {
    if (pos_ == len_ && !refill(0)) {
      atEnd_ = true;
      break;
    }
    // Copy plain bytes up to the next LF, CR or the line limit.
    size_t limit = std::min({len_ - pos_, maxLineLength - n, nextCR_ - pos_});
    const char* start = block_ + pos_;
    const char* lf = findByte(start, '\n', limit);
    size_t plain = lf ? static_cast<size_t>(lf - start) : limit;
    std::memcpy(line + n, start, plain);
    n += plain;
    pos_ += plain;
    if (lf) {
      ++pos_;
      break;
    }
    if (pos_ == nextCR_ && pos_ < len_ && n < maxLineLength) {
      // A CR at the end of the block needs the next byte to decide.
      if (pos_ + 1 == len_) refill(1);
      if (pos_ + 1 < len_ && block_[pos_ + 1] == '\n') {
        pos_ += 2;
        findNextCR();
        break;
      }
      line[n++] = '\r';
      ++pos_;
      findNextCR();
    }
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
      moveTo(header);
      return;
    }
    from = windowEnd;
  }
  // Short of a header, up to just after the last LF before `verified`.
  for (size_t lineStart = verified; lineStart > pos_ && lineStart + skipChunk > verified;
       --lineStart) {
    if (block_[lineStart - 1] == '\n') {
      moveTo(lineStart);
      return;
    }
  }
}

void LineReader::moveTo(size_t lineStart) {
  pos_ = lineStart;
  if (nextCR_ < pos_) findNextCR();
}
