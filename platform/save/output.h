#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where a save writes the new content: a new file from its start, or the old
// file itself, whose leading bytes are not written again while they are the
// old ones. In place, bytes past the old file's end are held back (held()):
// another program may have appended there meanwhile.
class SaveOutput {
 public:
  SaveOutput(int fd, bool inPlace, uint64_t oldSize = 0);

  // Bytes of the old file, next in order after those given so far.
  void copy(const char* data, size_t size);
  void copy(const std::string& text) { copy(text.data(), text.size()); }
  // New bytes: the old file's bytes after them have moved.
  void put(const char* data, size_t size);
  void put(const std::string& text) { put(text.data(), text.size()); }
  // Writes out what is buffered; false once any write failed.
  bool flush();
  // From now on nothing is written: each byte is compared with the one the
  // file holds there, and a difference is the error fileChanged.
  void compareOnly() { compare_ = true; }

  bool ok() const { return error_ == 0; }
  int error() const { return error_; }  // errno of the failed write
  uint64_t size() const { return position_ + used_ + held_.size(); }
  // Where the new content first differs from the old.
  uint64_t firstChange() const { return moved_ ? firstChange_ : size(); }
  // In place, once flushed: the new content's bytes past the old end.
  const std::string& held() const { return held_; }

 private:
  void append(const char* data, size_t size);
  void writeAll(const char* data, size_t size);

  int fd_;
  bool inPlace_;
  bool compare_ = false;
  uint64_t end_;  // in place, the old size: no byte is written from there on
  bool moved_ = false;
  int error_ = 0;
  uint64_t position_ = 0;  // in the file, of the buffer's first byte
  uint64_t firstChange_ = 0;
  size_t used_ = 0;
  std::vector<char> buffer_;
  std::string held_;
};
