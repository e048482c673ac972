// GetPrivateProfileStringA: one pass over the file in blocks, stopping at the
// key's line end or at the end of its section. Memory is one block, and the
// start of a line that a block boundary cuts, whatever the file size; the
// value goes straight into the caller's buffer.
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/include/code_page.h"
#include "file.h"
#include "last_error.h"
#include "profile_scan.h"
#include "platform/system/read_fully.h"

namespace {

// The longest start of `text` within `n` bytes that splits no character:
// a cut text must not end in a lone lead byte or part of a UTF-8 character.
size_t wholeCharacters(const char* text, size_t n) {
  size_t end = 0;
  while (end < n) {
    size_t step = ansiCharacterLength(static_cast<BYTE>(text[end]));
    if (end + step > n) break;
    end += step;
  }
  return end;
}

// Keeps the first bytes of the value and what trimming and unquoting need of
// the rest: its length up to the last non-blank byte, its first and last byte.
class ValueCapture final : public profile::ScanEvents {
 public:
  ValueCapture(char* out, size_t room) : out_(out), room_(room) {}

  bool complete() const { return complete_; }

  // Writes the value into the buffer and returns its length.
  size_t finish() {
    size_t begin = 0;
    size_t n = trimmed_;
    if (n >= 2 && (first_ == '"' || first_ == '\'') && last_ == first_) {
      begin = 1;
      n -= 2;
    }
    bool cut = n > room_;
    if (cut) n = room_;
    if (begin == 1 && n > 0) {
      // Byte `room_` of the value was kept aside for this shift.
      size_t kept = n < room_ ? n : room_ - 1;
      std::memmove(out_, out_ + 1, kept);
      if (n == room_) out_[room_ - 1] = extra_;
    }
    if (cut) n = wholeCharacters(out_, n);
    out_[n] = '\0';
    return n;
  }

  void lineStart(uint64_t) override {}
  void contentLine(uint64_t) override {}
  void valueLead(uint64_t) override {}
  void valueStart(uint64_t) override {}
  void valueBytes(const char* data, size_t size) override {
    for (size_t i = 0; i < size; ++i) {
      auto c = static_cast<unsigned char>(data[i]);
      if (length_ == 0 && profile::isBlank(c)) continue;
      if (length_ < room_)
        out_[length_] = static_cast<char>(c);
      else if (length_ == room_)
        extra_ = static_cast<char>(c);
      if (length_ == 0) first_ = c;
      ++length_;
      if (!profile::isBlank(c)) {
        trimmed_ = length_;
        last_ = c;
      }
    }
  }
  void valueEnd(uint64_t) override { complete_ = true; }
  void sectionEnd(uint64_t) override {}

 private:
  char* out_;
  size_t room_;
  size_t length_ = 0;   // after the leading blanks
  size_t trimmed_ = 0;  // up to the last non-blank byte
  unsigned char first_ = 0;
  unsigned char last_ = 0;
  char extra_ = 0;
  bool complete_ = false;
};

// Reads the file and looks for the key; its value is then in `capture`.
// ERROR_SUCCESS when the file was read to the key or to its end.
DWORD findValue(const char* path, profile::Name section, profile::Name key, ValueCapture& capture) {
  DWORD code = ERROR_SUCCESS;
  int fd = openForReading(path, true, &code);
  if (fd < 0) return code;
  auto block = std::make_unique<char[]>(profile::blockSize);
  profile::ProfileScan scan(section, key, capture);
  for (;;) {
    size_t got = 0;
    if (int error = readFully(fd, block.get(), profile::blockSize, -1, &got))
      code = errorFromErrno(error, ERROR_READ_FAULT);
    if (code != ERROR_SUCCESS || got == 0) break;
    if (!scan.feed(block.get(), got)) break;
  }
  if (code == ERROR_SUCCESS) scan.finish();
  close(fd);
  return code;
}

DWORD copyDefault(LPCSTR text, LPSTR buffer, size_t room) {
  size_t n = text ? std::strlen(text) : 0;
  if (n > room) n = wholeCharacters(text, room);
  // As the system's reader does: trailing blanks of the default are dropped.
  while (n > 0 && profile::isBlank(static_cast<unsigned char>(text[n - 1]))) --n;
  if (n > 0) std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

}  // namespace

// The last error tells why the default was given when the file could not be
// read; ERROR_SUCCESS when it was, whether or not the key is in it.
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                                      DWORD size, LPCSTR path) {
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t room = size - 1;
  std::string name;
  DWORD code = ERROR_INVALID_PARAMETER;
  if (section != nullptr && key != nullptr && path != nullptr && path[0] != '\0') {
    code = ERROR_INVALID_NAME;
    if (fileSystemPath(path, name)) {
      ValueCapture capture(buffer, room);
      code = findValue(name.c_str(), profile::trimmedName(section), profile::trimmedName(key),
                       capture);
      SetLastError(code);
      if (code == ERROR_SUCCESS && capture.complete()) return static_cast<DWORD>(capture.finish());
      return copyDefault(defaultText, buffer, room);
    }
  }
  SetLastError(code);
  return copyDefault(defaultText, buffer, room);
}
