/*
 * Streams new content to a descriptor in order, through one buffer. Bytes that need writing pass
 * from append to writeAll, which writes them, compares them or holds them back. The first error
 * stops later writes, and a final flush must push out what is still buffered.
 */
#include <cerrno>
#include <cstring>

#include "output.h"
#include "io.h"

SaveOutput::SaveOutput(int fd, bool inPlace, uint64_t oldSize)
    : fd_(fd), inPlace_(inPlace), end_(inPlace ? oldSize : UINT64_MAX), buffer_(saveBlockSize) {}

void SaveOutput::copy(const char* data, size_t size) {
  // Until the first put, copied bytes already lie at this offset.
  if (inPlace_ && !moved_) {
    position_ += size;
    return;
  }
  append(data, size);
}

void SaveOutput::put(const char* data, size_t size) {
  if (!moved_) {
    moved_ = true;
    firstChange_ = this->size();
  }
  append(data, size);
}

bool SaveOutput::flush() {
  writeAll(buffer_.data(), used_);
  used_ = 0;
  return ok();
}

void SaveOutput::append(const char* data, size_t size) {
  if (used_ + size > buffer_.size()) flush();
  if (size >= buffer_.size()) {
    writeAll(data, size);
  } else {
    std::memcpy(buffer_.data() + used_, data, size);
    used_ += size;
  }
}

void SaveOutput::writeAll(const char* data, size_t size) {
  // With end_ 100, position_ 90 and 30 bytes, 10 are written and 20 go to held_.
  if (position_ + size > end_) {
    size_t below = position_ < end_ ? static_cast<size_t>(end_ - position_) : 0;
    held_.append(data + below, size - below);
    size = below;
  }
  if (error_ != 0 || size == 0) return;
  if (compare_) {
    std::string there;
    error_ =
        readRange(fd_, static_cast<off_t>(position_), static_cast<off_t>(position_ + size), &there);
    if (error_ == EIO || (error_ == 0 && there.compare(0, size, data, size) != 0))
      error_ = fileChanged;
  } else {
    error_ = writeFully(fd_, data, size, static_cast<off_t>(position_));
  }
  if (error_ == 0) position_ += size;
}
