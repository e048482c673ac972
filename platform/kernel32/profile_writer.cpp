// WritePrivateProfileStringA: streams the file once into a new file beside
// it, changing one line or adding one or two, then replaces the old file by
// rename. Writers of one folder take turns under a lock on the folder, and
// each reads the file only once it holds the lock.
//
// Where the change lands (the line rules are in profile_lines.h):
//  - An existing key keeps its line up to the first byte of its value (its
//    indentation, spelling and the blanks around '='); the old value is
//    replaced and the line end kept.
//  - A missing key goes after the last non-blank line of its section, before
//    any blank lines that close the section, as "key=text".
//  - A missing section goes at the end of the file as "[section]" and then
//    "key=text", with no blank line before it; a last line without a line
//    end is first ended.
//  - Keys and section names are written without their surrounding blanks;
//    the text is written as given.
//  - New lines end like the file's first line, CR LF for a file without one.
//
// FALSE means the old file is untouched, with one exception: when syncing the
// folder fails after the rename, the new content is in place but may not
// survive a crash, and the caller is told so.
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "code_page.h"
#include "errno_error.h"
#include "profile_calls.h"
#include "profile_lines.h"

namespace {

// The new content is built under this name in the file's folder. There is one
// per folder, as writers of a folder take turns: one found there is left over
// from a writer that was killed, and is removed.
const char tempName[] = ".vantrel-save.tmp";

// A profile text may not change the file's structure.
bool acceptable(LPCSTR section, LPCSTR key, LPCSTR text) {
  // NULL would delete the key or section on Windows; that is not offered.
  if (section == nullptr || key == nullptr || text == nullptr) return false;
  for (LPCSTR s : {section, key, text})
    if (std::strpbrk(s, "\r\n") != nullptr) return false;
  profile::Name name = profile::trimmedName(section);
  bool second = false;
  for (size_t i = 0; i < name.length; ++i) {
    auto c = static_cast<BYTE>(name.text[i]);
    if (!second && c == ']') return false;
    second = !second && IsDBCSLeadByte(c);
  }
  // A lead byte without its second byte would take the closing ']' as that.
  if (second) return false;
  if (std::strchr(key, '=') != nullptr) return false;
  name = profile::trimmedName(key);
  return name.length > 0 && name.text[0] != '[' && name.text[0] != ';';
}

// Follows symlinks to the file that is really written; a missing file is
// fine, it will be created.
bool resolve(const std::string& path, std::string* target) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(p.c_str(), &info) != 0) {
      if (errno != ENOENT) return false;
      *target = p;
      return true;
    }
    if (!S_ISLNK(info.st_mode)) {
      *target = p;
      return true;
    }
    char link[PATH_MAX];
    ssize_t n = readlink(p.c_str(), link, sizeof link);
    if (n <= 0 || static_cast<size_t>(n) == sizeof link) return false;
    std::string next(link, static_cast<size_t>(n));
    if (next[0] != '/') {
      size_t slash = p.rfind('/');
      if (slash != std::string::npos) next = p.substr(0, slash + 1) + next;
    }
    p = next;
  }
  return false;
}

class Output {
 public:
  explicit Output(int fd) : fd_(fd), buffer_(profile::blockSize) {}

  bool ok() const { return ok_; }
  void put(const std::string& text) { put(text.data(), text.size()); }
  void put(const char* data, size_t size) {
    if (used_ + size > buffer_.size()) flush();
    if (size >= buffer_.size()) {
      writeAll(data, size);
    } else {
      std::memcpy(buffer_.data() + used_, data, size);
      used_ += size;
    }
  }
  void flush() {
    writeAll(buffer_.data(), used_);
    used_ = 0;
  }

 private:
  void writeAll(const char* data, size_t size) {
    while (ok_ && size > 0) {
      ssize_t n = profileCalls.write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      // A write that makes no progress would repeat for ever.
      if (n <= 0) {
        ok_ = false;
        break;
      }
      data += n;
      size -= static_cast<size_t>(n);
    }
  }

  int fd_;
  bool ok_ = true;
  size_t used_ = 0;
  std::vector<char> buffer_;
};

// Passes the file through to the output block by block, with the change put
// where the scan finds its place. Inside the section, blank lines are held
// back until the next non-blank line shows that the section goes on, so that
// a new key can still go before them.
class Rewrite final : public profile::ScanEvents {
 public:
  Rewrite(profile::Name section, profile::Name key, const char* text, Output& out)
      : section_(section), key_(key), text_(text), out_(out), scan_(section, key, *this) {}

  void block(const char* data, size_t size) {
    data_ = data;
    if (!scan_.done()) scan_.feed(data, size);
    uint64_t end = start_ + size;
    if (mode_ == Mode::copy)
      emitTo(end);
    else if (mode_ == Mode::hold)
      held_.append(data_ + (handled_ - start_), static_cast<size_t>(end - handled_));
    handled_ = end;
    start_ = end;
    if (size > 0) lastByte_ = data[size - 1];
  }

  void finish() {
    scan_.finish();
    if (changed_) return;
    bool lineOpen = start_ > 0 && lastByte_ != '\n';
    if (scan_.inSection()) {
      // Held bytes come after a line end, so only a bare last line needs one.
      if (lineOpen && held_.empty()) out_.put(lineEnd());
      putKeyLine();
      out_.put(held_);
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

  void lineStart(uint64_t at) override {
    if (mode_ != Mode::copy) return;
    emitTo(at);
    mode_ = Mode::hold;
  }
  void contentLine(uint64_t at) override {
    releaseHeld();
    emitTo(at);
    mode_ = Mode::copy;
  }
  void valueStart(uint64_t at) override {
    releaseHeld();
    emitTo(at);
    out_.put(text_, std::strlen(text_));
    mode_ = Mode::replace;
  }
  void valueBytes(const char*, size_t) override {}
  void keyLineEnd(uint64_t at, profile::LineEnd end) override {
    if (end == profile::LineEnd::crlf) out_.put("\r\n", 2);
    if (end == profile::LineEnd::lf) out_.put("\n", 1);
    handled_ = end == profile::LineEnd::none ? at : at + 1;
    mode_ = Mode::copy;
    changed_ = true;
  }
  void sectionEnd(uint64_t) override {
    putKeyLine();
    releaseHeld();
    mode_ = Mode::copy;
    changed_ = true;
  }

 private:
  enum class Mode { copy, hold, replace };

  void emitTo(uint64_t at) {
    out_.put(data_ + (handled_ - start_), static_cast<size_t>(at - handled_));
    handled_ = at;
  }
  void releaseHeld() {
    out_.put(held_);
    held_.clear();
  }
  std::string lineEnd() const {
    return scan_.firstLineEnd() == profile::LineEnd::lf ? "\n" : "\r\n";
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
  Output& out_;
  profile::ProfileScan scan_;
  Mode mode_ = Mode::copy;
  std::string held_;
  const char* data_ = nullptr;
  uint64_t start_ = 0;    // offset of data_[0]
  uint64_t handled_ = 0;  // bytes before it are written, held or dropped
  char lastByte_ = 0;
  bool changed_ = false;
};

// Files without any write permission are read-only, like the Windows
// attribute, for every user; otherwise the caller must be allowed to write.
bool writable(const std::string& target, const struct stat& info) {
  return (info.st_mode & 0222) != 0 && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
}

// Copies `source` (or nothing, for a new file) with the change into the temp
// file, makes it durable and renames it over `name`. Runs under the lock.
bool save(int folder, const std::string& target, const std::string& name, const char* section,
          const char* key, const char* text) {
  int source = open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info {};
  if (source >= 0) {
    if (fstat(source, &info) != 0 || !S_ISREG(info.st_mode) || !writable(target, info)) {
      close(source);
      return false;
    }
  } else if (errno != ENOENT) {
    return false;
  }

  if (unlinkat(folder, tempName, 0) != 0 && errno != ENOENT) {
    if (source >= 0) close(source);
    return false;
  }
  // A new file gets the usual mode less the umask; an old one keeps its own.
  int temp =
      profileCalls.openat(folder, tempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          source >= 0 ? 0600 : 0666);
  bool ok = temp >= 0;
  if (ok && source >= 0) {
    if (info.st_uid != geteuid() || info.st_gid != getegid()) {
      // Only the superuser may give the file back to its owner; others keep it.
      [[maybe_unused]] int ignored = fchown(temp, info.st_uid, info.st_gid);
    }
    ok = fchmod(temp, info.st_mode & 07777) == 0;
  }

  if (ok) {
    Output out(temp);
    Rewrite rewrite(profile::trimmedName(section), profile::trimmedName(key), text, out);
    if (source >= 0) {
      std::vector<char> block(profile::blockSize);
      for (;;) {
        ssize_t got = profileCalls.read(source, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0 || !out.ok()) break;
        rewrite.block(block.data(), static_cast<size_t>(got));
      }
    }
    if (ok) {
      rewrite.finish();
      out.flush();
      ok = out.ok();
    }
  }
  if (source >= 0) close(source);

  if (ok) ok = profileCalls.fsync(temp) == 0;
  if (temp >= 0) {
    // After a failed close the descriptor is gone all the same.
    if (profileCalls.close(temp) != 0) ok = false;
  }
  if (ok) ok = profileCalls.renameat(folder, tempName, folder, name.c_str()) == 0;
  if (!ok) {
    if (temp >= 0) unlinkat(folder, tempName, 0);
    return false;
  }
  // The rename itself is durable only once the folder is.
  return profileCalls.fsync(folder) == 0;
}

}  // namespace

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR path) {
  // There is no default system profile to fall back on.
  if (path == nullptr || path[0] == '\0') {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!acceptable(section, key, text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string systemPath, target;
  if (!fileSystemPath(path, systemPath)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  // Our own refusals (read-only, not a file) leave errno at 0. A missing
  // file is created, so what can be missing is a folder on the path.
  errno = 0;
  auto fail = [] {
    SetLastError(errno == 0        ? ERROR_ACCESS_DENIED
                 : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                   : errorFromErrno(errno));
    return FALSE;
  };
  if (!resolve(systemPath, &target)) return fail();
  size_t slash = target.rfind('/');
  std::string folderPath = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name == tempName) return fail();

  int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return fail();
  int locked;
  while ((locked = flock(folder, LOCK_EX)) != 0 && errno == EINTR) {
  }
  bool ok = locked == 0 && save(folder, target, name, section, key, text);
  close(folder);  // releases the lock
  return ok ? TRUE : fail();
}
