#include "names.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>
#include <utility>

#include "platform/system/system_calls.h"

namespace {

const char tempPrefix[] = ".vantrel-save-";
const char tempSuffix[] = ".tmp";
const char backupSuffix[] = ".vantrel-backup-";
// Leaves room in a 255-byte name for the suffix and the random digits.
constexpr size_t longestBase = 200;

uint64_t randomBits() {
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
    bits = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
           (static_cast<uint64_t>(getpid()) << 32);
  return bits;
}

std::string hex(uint64_t bits) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
  return text;
}

// FNV-1a: tells long names apart, not against an adversary (the random
// digits and the exclusive rename do that).
uint64_t hashOf(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

// Whether `name` in `folder` is still the file at `fd`: 0, fileChanged when
// the name went to another file or to none, or an errno.
int stillNamed(int folder, const std::string& name, int fd) {
  struct stat mine, named;
  if (retried(systemCalls.fstat, fd, &mine) != 0) return errno;
  if (retried(systemCalls.fstatat, folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? fileChanged : errno;
  return sameFile(mine, named) ? 0 : fileChanged;
}

}  // namespace

bool isTempName(const char* name) {
  size_t n = std::strlen(name);
  size_t prefix = sizeof tempPrefix - 1, suffix = sizeof tempSuffix - 1;
  return n > prefix + suffix && std::strncmp(name, tempPrefix, prefix) == 0 &&
         std::strcmp(name + n - suffix, tempSuffix) == 0;
}

int TempFile::remove() {
  if (name.empty()) return 0;
  int error = retried(systemCalls.unlinkat, folder, name.c_str(), 0) == 0 ? 0 : errno;
  if (error == 0 || error == ENOENT) name.clear();
  return error == ENOENT ? 0 : error;
}

bool makeTemp(int folder, mode_t mode, TempFile* temp, int* error) {
  for (int tries = 0; tries < 16; ++tries) {
    std::string made = tempPrefix + hex(randomBits()) + tempSuffix;
    Fd fd(retried(systemCalls.openat, folder, made.c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;  // whatever it is, it is not ours
      *error = errno;
      return false;
    }
    // A cleanup that came between the open and the lock may hold it (and
    // take the name), or have taken the name already: it is looked at once
    // the lock was tried. On a file system without locks the file goes
    // unlocked, and no cleanup can lock it to take it either.
    bool locked =
        retried(systemCalls.flock, fd.get(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    int named = stillNamed(folder, made, fd.get());
    if (locked && named == 0) {
      temp->folder = folder;
      temp->fd = std::move(fd);
      temp->name = made;
      return true;
    }
    // Ours, or made an instant ago and not known to be another's: it goes.
    if (named != fileChanged) retried(systemCalls.unlinkat, folder, made.c_str(), 0);
    if (named != 0 && named != fileChanged) {
      *error = named;
      return false;
    }
  }
  *error = EEXIST;
  return false;
}

void removeLeftovers(int folder) {
  int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    if (!isTempName(entry->d_name)) continue;
    Fd fd(openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info;
    if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != geteuid())
      continue;
    if (flock(fd.get(), LOCK_EX | LOCK_NB) == 0) unlinkat(folder, entry->d_name, 0);
  }
  closedir(dir);
}

int renameNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
  if (retried(systemCalls.rename, fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // Without RENAME_NOREPLACE here, a link fails on an existing name too.
  if (retried(systemCalls.linkat, fromFolder, from, toFolder, to, 0) != 0) return -1;
  if (retried(systemCalls.unlinkat, fromFolder, from, 0) != 0) {
    int error = errno;
    retried(systemCalls.unlinkat, toFolder, to, 0);
    errno = error;
    return -1;
  }
  return 0;
}

namespace {

std::string backupBase(const std::string& name, bool fullPath) {
  std::string base;
  for (char c : name) {
    if (fullPath && c == '%')
      base += "%25";
    else if (fullPath && c == '/')
      base += "%2F";
    else
      base += c;
  }
  if (base.size() > longestBase)
    base = hex(hashOf(base)) + "-" + base.substr(base.size() - (longestBase - 17));
  return base + backupSuffix;
}

// $XDG_STATE_HOME/vantrel/backups, or below $HOME; empty when neither is set.
std::string statePath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  std::string path;
  if (state != nullptr && state[0] == '/')
    path = state;
  else if (home != nullptr && home[0] == '/')
    path = std::string(home) + "/.local/state";
  else
    return path;
  return path + "/vantrel/backups";
}

// Only the saver may change what is in it: a backup that someone else
// could swap would bring their content back with a restore.
Fd ifOnlyOurs(Fd folder) {
  struct stat info;
  if (folder.valid() && (retried(systemCalls.fstat, folder.get(), &info) != 0 ||
                         info.st_uid != geteuid() || (info.st_mode & 022) != 0))
    return Fd();
  return folder;
}

}  // namespace

std::string backupName(const std::string& name, bool fullPath) {
  return backupBase(name, fullPath) + hex(randomBits());
}

bool isBackupName(const char* entry, const std::string& name, bool fullPath) {
  std::string base = backupBase(name, fullPath);
  size_t n = std::strlen(entry);
  if (n != base.size() + 16 || std::strncmp(entry, base.c_str(), base.size()) != 0) return false;
  for (const char* digit = entry + base.size(); *digit != '\0'; ++digit)
    if (std::strchr("0123456789abcdef", *digit) == nullptr) return false;
  return true;
}

Fd openStateFolder() {
  std::string path = statePath();
  if (path.empty()) return Fd();
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) == 0) {
      // The new folder's name lasts once its parent is synced.
      Fd parent(
          open(part.substr(0, part.rfind('/') + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (parent.valid()) retried(systemCalls.fsync, parent.get());
    }
    if (slash == std::string::npos) break;
  }
  return ifOnlyOurs(Fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
}

Fd findStateFolder() {
  std::string path = statePath();
  return path.empty() ? Fd()
                      : ifOnlyOurs(Fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
}
