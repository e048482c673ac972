// WritePrivateProfileStringA: streams the file once, changing one line or
// adding one or two, into a save of platform/save/save.h.
//
// Where the change lands, and what a save refuses, is in
// docs/profile-rules.md; what a save keeps and reports, in docs/saving.md.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/include/code_page.h"
#include "last_error.h"
#include "profile_scan.h"
#include "platform/save/save.h"
#include "platform/system/read_fully.h"

namespace {

// A profile text may not change the file's structure.
bool acceptable(LPCSTR section, LPCSTR key, LPCSTR text) {
  // NULL would delete the key or section on Windows; that is not offered.
  if (section == nullptr || key == nullptr || text == nullptr) return false;
  for (LPCSTR s : {section, key, text})
    if (std::strpbrk(s, "\r\n") != nullptr) return false;
  // The header written must read back as the section: no ']' may end its
  // name early, and no lead byte at its end may take the closing ']'.
  profile::Name name = profile::trimmedName(section);
  profile::CharacterBytes bytes;
  if (profile::headerNameLength(name.text, name.length, bytes) < name.length || bytes.leadOpen)
    return false;
  if (std::strchr(key, '=') != nullptr || profile::isBlankKey(key)) return false;
  // A key may begin with ';': the reader finds ";k=v" as the key ";k".
  return profile::trimmedName(key).text[0] != '[';
}

// Passes the file through to the output block by block, with the change put
// where the scan finds its place. Inside the section, each line is held back
// until the scan has read it: its blank lines until the next non-blank line
// shows that the section goes on, so that a new key can still go before
// them, and a line that a block boundary cuts until its end. Held bytes are
// read again from `source` when they are let go: a run of them may be of any
// length.
class Rewrite final : public profile::ScanEvents {
 public:
  Rewrite(profile::Name section, profile::Name key, const char* text, SaveOutput& out, int source)
      : section_(section),
        key_(key),
        text_(text),
        out_(out),
        source_(source),
        scan_(section, key, *this) {}

  // `data` is read only during the call.
  void block(const char* data, size_t size) {
    data_ = data;
    if (!scan_.done()) scan_.feed(data, size);
    if (mode_ == Mode::copy) passTo(start_ + size);
    start_ += size;
    if (size > 0) lastByte_ = data[size - 1];
    data_ = nullptr;
  }

  // 0 or the errno of a failed read.
  int error() const { return error_; }

  // The file has ended: no block is at hand any more.
  void finish() {
    scan_.finish();
    uint64_t end = start_;
    if (mode_ == Mode::copy) passTo(end);
    if (!changed_) {
      // A byte order mark alone is no line.
      bool lineOpen = end > scan_.textStart() && lastByte_ != '\n' && lastByte_ != '\r';
      if (scan_.inSection()) {
        // Held bytes come after a line end, so only a bare last line needs one.
        if (lineOpen && written_ == end) out_.put(lineEnd());
        putKeyLine();
      } else {
        if (lineOpen) out_.put(lineEnd());
        out_.put("[", 1);
        out_.put(section_.text, section_.length);
        out_.put("]", 1);
        out_.put(lineEnd());
        putKeyLine();
      }
      changed_ = true;
    }
    passTo(end);
  }

  void lineStart(uint64_t at) override {
    if (mode_ != Mode::copy) return;
    passTo(at);
    mode_ = Mode::hold;
  }
  void contentLine(uint64_t at) override {
    passTo(at);
    mode_ = Mode::copy;
  }
  // A text that brings its own leading blanks replaces the file's as well;
  // any other keeps them, so `k = v` saved as `x` reads `k = x`.
  void valueLead(uint64_t at) override {
    if (profile::isSpaceOrTab(text_[0])) putValueAt(at);
  }
  void valueStart(uint64_t at) override {
    if (mode_ != Mode::replace) putValueAt(at);
  }
  void valueBytes(const char*, size_t) override {}
  // The old value is dropped; its line end is copied with what follows.
  void valueEnd(uint64_t at) override {
    written_ = at;
    mode_ = Mode::copy;
    changed_ = true;
  }
  // The key goes before the held blank lines.
  void sectionEnd(uint64_t) override {
    putKeyLine();
    mode_ = Mode::copy;
    changed_ = true;
  }

 private:
  enum class Mode { copy, hold, replace };

  // Writes the file's bytes up to `at`: those of earlier blocks are read again.
  void passTo(uint64_t at) {
    uint64_t before = std::min(at, start_);
    if (written_ < before && reread_.empty()) reread_.resize(profile::blockSize);
    while (written_ < before && error_ == 0) {
      size_t want = static_cast<size_t>(std::min<uint64_t>(before - written_, reread_.size())),
             got = 0;
      error_ = readFully(source_, reread_.data(), want, static_cast<off_t>(written_), &got);
      if (error_ == 0 && got < want) error_ = EIO;  // cut short meanwhile
      out_.copy(reread_.data(), got);
      written_ += got;
    }
    if (written_ < start_ || written_ >= at) return;
    out_.copy(data_ + (written_ - start_), static_cast<size_t>(at - written_));
    written_ = at;
  }
  void putValueAt(uint64_t at) {
    passTo(at);
    out_.put(text_, std::strlen(text_));
    mode_ = Mode::replace;
  }
  std::string lineEnd() const {
    switch (scan_.firstLineEnd()) {
      case profile::LineEnd::lf:
        return "\n";
      case profile::LineEnd::cr:
        return "\r";
      default:
        return "\r\n";
    }
  }
  void putKeyLine() {
    out_.put(key_.text, key_.length);
    out_.put("=", 1);
    out_.put(text_, std::strlen(text_));
    out_.put(lineEnd());
  }

  profile::Name section_;
  profile::Name key_;
  const char* text_;
  SaveOutput& out_;
  int source_;
  int error_ = 0;  // of reading held bytes again
  profile::ProfileScan scan_;
  Mode mode_ = Mode::copy;
  std::vector<char> reread_;
  const char* data_ = nullptr;
  uint64_t start_ = 0;    // offset of data_[0]
  uint64_t written_ = 0;  // bytes before it are written or dropped
  char lastByte_ = 0;
  bool changed_ = false;
};

class ProfileChange final : public NewContent {
 public:
  ProfileChange(const char* section, const char* key, const char* text)
      : section_(profile::trimmedName(section)), key_(profile::trimmedName(key)), text_(text) {}

  int write(int source, uint64_t size, SaveOutput& out) override {
    Rewrite rewrite(section_, key_, text_, out, source);
    std::vector<char> block(profile::blockSize);
    for (uint64_t left = source >= 0 ? size : 0; left > 0;) {
      size_t got = 0;
      size_t want = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
      if (int error = readFully(source, block.data(), want, -1, &got)) return error;
      if (got == 0) break;
      left -= got;
      rewrite.block(block.data(), got);
      if (rewrite.error() != 0) return rewrite.error();
      if (!out.ok()) return out.error();
    }
    rewrite.finish();
    return rewrite.error();
  }

 private:
  profile::Name section_;
  profile::Name key_;
  const char* text_;
};

}  // namespace

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR path) {
  // There is no default system profile to fall back on.
  if (path == nullptr || path[0] == '\0') {
    SetLastError(path == nullptr ? ERROR_INVALID_PARAMETER : ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!acceptable(section, key, text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string systemPath;
  if (!fileSystemPath(path, systemPath)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  ProfileChange change(section, key, text);
  DWORD code = ERROR_NOT_ENOUGH_MEMORY;
  // The save cleans up after an allocation that fails in it; one that fails
  // before it began has left nothing.
  try {
    SaveOutcome outcome = saveFile(systemPath, change);
    if (outcome.error == 0)
      code = ERROR_SUCCESS;
    else if (outcome.error == unnamedLink)
      code = ERROR_CANT_RESOLVE_FILENAME;
    else
      code = errorFromErrno(outcome.error, outcome.stage == SaveStage::path ? ERROR_PATH_NOT_FOUND
                                                                            : ERROR_WRITE_FAULT);
  } catch (const std::bad_alloc&) {
  }
  SetLastError(code);
  return code == ERROR_SUCCESS ? TRUE : FALSE;
}
