#include "line_reader.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr char ctrlZ = 0x1A;
}

LineReader::~LineReader() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool LineReader::open(const char* path) {
  file_ = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file_ != INVALID_HANDLE_VALUE;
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
      if (const void* z = std::memchr(block_ + keep, ctrlZ, got)) {
        got = static_cast<DWORD>(static_cast<const char*>(z) - (block_ + keep));
        fileEnded_ = true;
      }
      len_ += got;
    }
  }
  findNextCR();
  return len_ > keep;
}

void LineReader::findNextCR() {
  const void* cr = std::memchr(block_ + pos_, '\r', len_ - pos_);
  nextCR_ = cr ? static_cast<size_t>(static_cast<const char*>(cr) - block_) : len_;
}

const char* LineReader::readLine() {
  // Most lines lie whole inside the block with no CR: end them in place.
  size_t direct = std::min({len_ - pos_, nextCR_ - pos_, size_t{maxLineLength}});
  if (void* lf = std::memchr(block_ + pos_, '\n', direct)) {
    char* start = block_ + pos_;
    *static_cast<char*>(lf) = '\0';
    pos_ += static_cast<char*>(lf) - start + 1;
    return start;
  }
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
    const char* lf = static_cast<const char*>(std::memchr(start, '\n', limit));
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
  return line;
}
