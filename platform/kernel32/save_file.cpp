#include "save_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

#include "last_error.h"
#include "profile_calls.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int attempts = 3;
constexpr std::chrono::milliseconds lockWait{3000};
constexpr std::chrono::milliseconds lockPoll{20};
// How long a save follows another program's appends to the file.
constexpr std::chrono::milliseconds followLimit{100};
constexpr size_t blockSize = 64 * 1024;

const char tempPrefix[] = ".vantrel-save-";
const char tempSuffix[] = ".tmp";
const char oldTempName[] = ".vantrel-save.tmp";  // of earlier versions, one per folder
const char backupSuffix[] = ".vantrel-backup";

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Nothing wrote to the file, nor changed its mode or owner (which move its
// ctime), since `a` was taken.
bool sameVersion(const struct stat& a, const struct stat& b) {
  return sameFile(a, b) && a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim) &&
         sameTime(a.st_ctim, b.st_ctim);
}

bool isTempName(const char* name) {
  if (std::strcmp(name, oldTempName) == 0) return true;
  size_t n = std::strlen(name);
  size_t prefix = sizeof tempPrefix - 1, suffix = sizeof tempSuffix - 1;
  return n > prefix + suffix && std::strncmp(name, tempPrefix, prefix) == 0 &&
         std::strcmp(name + n - suffix, tempSuffix) == 0;
}

// A folder that takes no new files from us: write in place instead.
bool refusesNewFiles(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

uint64_t randomBits() {
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
    bits = static_cast<uint64_t>(Clock::now().time_since_epoch().count()) ^
           (static_cast<uint64_t>(getpid()) << 32);
  return bits;
}

// Our temp files that no save holds any more: each save keeps a lock on its
// own temp file while it lives, so a killed save's is the only kind found
// unlocked. Others' files of that name, and folders, stay.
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
    if (profileCalls.flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
      profileCalls.unlinkat(folder, entry->d_name, 0);
  }
  closedir(dir);
}

// A new file of ours in `folder`, under a name nobody else has, locked for
// as long as it is open.
Fd makeTemp(int folder, mode_t mode, std::string* name, int* error) {
  for (int tries = 0; tries < 16; ++tries) {
    char made[64];
    std::snprintf(made, sizeof made, "%s%016llx%s", tempPrefix,
                  static_cast<unsigned long long>(randomBits()), tempSuffix);
    Fd fd(profileCalls.openat(folder, made, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              mode));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;  // whatever it is, it is not ours
      *error = errno;
      return Fd();
    }
    // A cleanup that came between the open and the lock took the name: retry.
    // On a file system without locks the file goes unlocked, and no cleanup
    // can lock it to take it either.
    struct stat mine, named;
    bool locked = profileCalls.flock(fd.get(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    if (locked && fstat(fd.get(), &mine) == 0 &&
        fstatat(folder, made, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(mine, named)) {
      *name = made;
      return fd;
    }
  }
  *error = EEXIST;
  return Fd();
}

void interrupted(int) {}

// Waits for the file's lock until `deadline`. The wait blocks, so that the
// lock is taken as soon as its holder lets go; a timer signal breaks it up
// every 50 ms to look at the clock, as flock(1) -w does. False, with errno
// EWOULDBLOCK, when another process keeps the lock that long. A file system
// without locks (ENOLCK) saves all the same: the check before the rename
// still holds.
bool lockUntil(int fd, Clock::time_point deadline) {
  for (;;) {
    if (profileCalls.flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) break;
    if (errno != EINTR) return true;
  }
  struct sigaction quiet {
  }, saved;
  quiet.sa_handler = interrupted;  // without SA_RESTART, so that flock returns
  sigemptyset(&quiet.sa_mask);
  sigaction(SIGALRM, &quiet, &saved);
  sigset_t alarm, mask;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_UNBLOCK, &alarm, &mask);
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGALRM;
  event._sigev_un._tid = gettid();  // sigev_notify_thread_id, which older headers lack
  timer_t timer;
  bool timed = timer_create(CLOCK_MONOTONIC, &event, &timer) == 0;
  if (timed) {
    // Repeating, so that a signal that comes just before flock blocks is
    // followed by another.
    itimerspec every{};
    every.it_value.tv_nsec = every.it_interval.tv_nsec = 50 * 1000 * 1000;
    timer_settime(timer, 0, &every, nullptr);
  }
  bool locked = false;
  while (!locked && Clock::now() < deadline) {
    if (profileCalls.flock(fd, timed ? LOCK_EX : LOCK_EX | LOCK_NB) == 0)
      locked = true;
    else if (errno != EINTR && errno != EWOULDBLOCK)
      locked = true;  // as above
    else if (!timed)
      std::this_thread::sleep_for(lockPoll);
  }
  if (timed) {
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
    timer_delete(timer);
    // A signal of the timer still on its way must not reach the old handler.
    timespec now{};
    while (sigtimedwait(&alarm, nullptr, &now) == SIGALRM) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGALRM, &saved, nullptr);
  if (!locked) errno = EWOULDBLOCK;
  return locked;
}

// Extended attributes (ACLs among them) go with the content; false when one
// cannot be given to the new file.
bool copyAttributes(int from, int to) {
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  if (size == 0) return true;
  std::vector<char> names(static_cast<size_t>(size));
  size = flistxattr(from, names.data(), names.size());
  if (size < 0) return false;
  for (const char* name = names.data(); name < names.data() + size; name += std::strlen(name) + 1) {
    ssize_t length = fgetxattr(from, name, nullptr, 0);
    if (length < 0) return false;
    std::vector<char> value(static_cast<size_t>(length));
    length = fgetxattr(from, name, value.data(), value.size());
    if (length < 0 || fsetxattr(to, name, value.data(), static_cast<size_t>(length), 0) != 0)
      return false;
  }
  return true;
}

// Renames without replacing an existing name; -1 with EEXIST when taken.
int renameNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
  if (profileCalls.rename(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // Without RENAME_NOREPLACE here, a link fails on an existing name too.
  if (linkat(fromFolder, from, toFolder, to, 0) != 0) return -1;
  profileCalls.unlinkat(fromFolder, from, 0);
  return 0;
}

// Some file systems report a failed write only when the file is closed. A
// copy of the descriptor is closed to learn it, so that the file itself
// stays open, and locked against other saves' cleanups, until its rename.
int closeCopy(int fd) {
  int copy = dup(fd);
  if (copy < 0) return errno;
  return profileCalls.close(copy) == 0 ? 0 : errno;
}

// Copies the whole of `from`, from where it stands, to `out`.
int copyAll(int from, SaveOutput& out) {
  std::vector<char> block(blockSize);
  for (;;) {
    ssize_t got = profileCalls.read(from, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    out.copy(block.data(), static_cast<size_t>(got));
    if (!out.ok()) return out.error();
  }
  return out.flush() ? 0 : out.error();
}

// Follows symlinks to the file that is really written; a missing file is
// fine, it will be created. 0 or an errno.
int resolve(const std::string& path, std::string* target) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(p.c_str(), &info) != 0) {
      if (errno != ENOENT) return errno;
      *target = p;
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      *target = p;
      return 0;
    }
    char link[PATH_MAX];
    ssize_t n = readlink(p.c_str(), link, sizeof link);
    if (n <= 0) return errno;
    if (static_cast<size_t>(n) == sizeof link) return ENAMETOOLONG;
    std::string next(link, static_cast<size_t>(n));
    if (next[0] != '/') {
      size_t slash = p.rfind('/');
      if (slash != std::string::npos) next = p.substr(0, slash + 1) + next;
    }
    p = next;
  }
  return ELOOP;
}

// Writes all of `data` at `at`. 0 or an errno.
int writeAt(int fd, const char* data, size_t size, off_t at) {
  while (size > 0) {
    ssize_t n = profileCalls.pwrite(fd, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;  // a write that makes no progress would repeat for ever
    data += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
  return 0;
}

// Adds the bytes from `at` to `end` of `fd` to `to`: all of them, or none
// and an errno.
int readAt(int fd, off_t at, off_t end, std::string* to) {
  size_t had = to->size();
  std::vector<char> block(blockSize);
  while (at < end) {
    size_t want = static_cast<size_t>(std::min<off_t>(end - at, static_cast<off_t>(block.size())));
    ssize_t got = pread(fd, block.data(), want, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      int error = got < 0 ? errno : EIO;  // EIO: cut short meanwhile
      to->resize(had);
      return error;
    }
    to->append(block.data(), static_cast<size_t>(got));
    at += got;
  }
  return 0;
}

// What another program appended to the file during a save in place: it is
// to follow whatever content the file is left with.
struct Appended {
  std::string bytes;  // read so far, in order
  off_t rest;         // where those not read yet begin in the file
};

// Moves the appended bytes down to `at` and ends the file after them. What
// is appended meanwhile goes with them, until a look at the size finds
// nothing new (or 100 ms have passed). A line appended between that look and
// the truncate is cut: no call shortens a file only if it did not grow.
int keepAppendedAt(int file, off_t at, Appended* appended) {
  const Clock::time_point until = Clock::now() + followLimit;
  size_t written = 0;
  for (;;) {
    struct stat now;
    if (fstat(file, &now) != 0) return errno;
    bool grew = now.st_size > appended->rest;
    if (grew) {
      int error = readAt(file, appended->rest, now.st_size, &appended->bytes);
      if (error != 0) return error;
      appended->rest = now.st_size;
    }
    // Below the bytes not read yet: at + bytes never passes rest.
    if (written < appended->bytes.size()) {
      if (int error = writeAt(file, appended->bytes.data() + written,
                              appended->bytes.size() - written, at + static_cast<off_t>(written)))
        return error;
      written = appended->bytes.size();
    }
    if (!grew || Clock::now() >= until) break;
  }
  off_t end = at + static_cast<off_t>(written);
  if (end != appended->rest && profileCalls.ftruncate(file, end) != 0) return errno;
  return 0;
}

// Puts `tail`, the new content past the old end `end`, in place by one
// append: no other program's append can split it, and where it lands tells
// what was appended before it, which is then moved after it. What is
// appended after it is in place already.
int placeTail(int file, off_t end, const std::string& tail, Appended* appended) {
  int flags = fcntl(file, F_GETFL);
  if (flags < 0 || fcntl(file, F_SETFL, flags | O_APPEND) != 0) return errno;
  ssize_t n = profileCalls.write(file, tail.data(), tail.size());
  int error = n < 0 ? errno : n == 0 ? EIO : 0;
  off_t after = n > 0 ? lseek(file, 0, SEEK_CUR) : -1;
  if (n > 0 && after < 0) error = errno;
  // With O_APPEND, pwrite would append too.
  if (fcntl(file, F_SETFL, flags) != 0 && error == 0) error = errno;
  if (after < 0) return error;  // nothing appended
  appended->rest = after;
  off_t landed = after - n;
  if (error == 0 && landed < end) error = EIO;  // someone cut the file short
  if (error == 0) error = readAt(file, end, landed, &appended->bytes);
  if (error != 0) return error;
  // A regular file's write stops short only when the disk or quota is full.
  if (static_cast<size_t>(n) < tail.size()) return ENOSPC;
  if (landed == end) return 0;
  error = writeAt(file, tail.data(), tail.size(), end);
  if (error != 0) return error;
  return writeAt(file, appended->bytes.data(), appended->bytes.size(),
                 end + static_cast<off_t>(tail.size()));
}

// $XDG_STATE_HOME/vantrel/backups (or $HOME/.local/state/...), made when
// missing; not valid when there is no such place.
Fd openStateFolder() {
  std::string path;
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  if (state != nullptr && state[0] == '/')
    path = state;
  else if (home != nullptr && home[0] == '/')
    path = std::string(home) + "/.local/state";
  else
    return Fd();
  path += "/vantrel/backups";
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0700) == 0) {
      // The new folder's name lasts once its parent is synced.
      Fd parent(
          open(part.substr(0, part.rfind('/') + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (parent.valid()) profileCalls.fsync(parent.get());
    }
    if (slash == std::string::npos) break;
  }
  return Fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The old content, synced under its backup name.
struct Backup {
  int folder = -1;
  Fd ownFolder;  // the state folder, when it is there
  Fd fd;
  std::string name;

  void remove() { profileCalls.unlinkat(folder, name.c_str(), 0); }
};

class Save {
 public:
  explicit Save(NewContent& content) : content_(content), deadline_(Clock::now() + lockWait) {}

  DWORD run(const std::string& path) {
    for (int attempt = 0; attempt < attempts;) {
      if (!locate(path)) return code_;
      Step step = once();
      if (step == Step::done) return ERROR_SUCCESS;
      if (step == Step::failed) return code_;
      if (step == Step::again) ++attempt;
      // Other saves keep replacing the file before this one gets its turn.
      if (step == Step::reopen && Clock::now() >= deadline_) break;
    }
    // Another program keeps changing the file.
    return ERROR_SHARING_VIOLATION;
  }

 private:
  // again: the file changed after it was read; reopen: the name went to
  // another file before the save could start.
  enum class Step { done, failed, again, reopen, inPlace };

  Step failWith(DWORD code) {
    code_ = code;
    return Step::failed;
  }
  Step failErrno(int error) { return failWith(errorFromErrno(error, ERROR_WRITE_FAULT)); }

  bool locate(const std::string& path) {
    std::string target;
    if (int error = resolve(path, &target)) {
      code_ = errorFromErrno(error, ERROR_PATH_NOT_FOUND);
      return false;
    }
    size_t slash = target.rfind('/');
    std::string folderPath = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    name_ = slash == std::string::npos ? target : target.substr(slash + 1);
    // A folder, or a name that a cleanup would take for a leftover.
    if (name_.empty() || name_ == "." || name_ == ".." || isTempName(name_.c_str())) {
      code_ = ERROR_ACCESS_DENIED;
      return false;
    }
    folder_.reset(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    listable_ = folder_.valid();
    // A folder we may pass but not list still holds files we may write.
    if (!folder_.valid() && errno == EACCES)
      folder_.reset(open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder_.valid()) {
      code_ = errorFromErrno(errno == ENOENT ? ENOTDIR : errno, ERROR_PATH_NOT_FOUND);
      return false;
    }
    char real[PATH_MAX];
    absolute_ = realpath(folderPath.c_str(), real) != nullptr ? real : folderPath;
    if (absolute_.empty() || absolute_.back() != '/') absolute_ += '/';
    absolute_ += name_;
    return true;
  }

  int syncFolder(int folder) const {
    if (folder == folder_.get() && !listable_) return 0;  // cannot be synced
    return profileCalls.fsync(folder);
  }

  void cleanUp(int folder) const {
    if (folder != folder_.get() || listable_) removeLeftovers(folder);
  }

  Step once() {
    Fd file(openat(folder_.get(), name_.c_str(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
      if (errno == ENOENT) return create();
      if (errno == ELOOP) return Step::reopen;  // a symlink since it was resolved
      return failErrno(errno);
    }
    struct stat old;
    if (fstat(file.get(), &old) != 0) return failErrno(errno);
    if (!S_ISREG(old.st_mode)) return failWith(ERROR_ACCESS_DENIED);
    // Without any write permission bit a file is read-only, like the Windows
    // attribute, for every user; otherwise the saver must be allowed to write.
    if ((old.st_mode & 0222) == 0) return failWith(ERROR_ACCESS_DENIED);
    if (faccessat(folder_.get(), name_.c_str(), W_OK, AT_EACCESS) != 0) return failErrno(errno);
    if (!lockUntil(file.get(), deadline_)) return failWith(ERROR_SHARING_VIOLATION);
    // The name may have gone to another file while the lock was awaited.
    struct stat named;
    if (fstat(file.get(), &old) != 0) return failErrno(errno);
    if (fstatat(folder_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(old, named))
      return Step::reopen;
    if (old.st_nlink == 1 && (old.st_uid == geteuid() || geteuid() == 0)) {
      Step step = replace(file.get(), old);
      if (step != Step::inPlace) return step;
    }
    return inPlace(old);
  }

  Step create() {
    cleanUp(folder_.get());
    std::string tempName;
    int error = 0;
    // The usual mode less the umask, as for any new file.
    Fd temp = makeTemp(folder_.get(), 0666, &tempName, &error);
    if (!temp.valid()) return failErrno(error);
    SaveOutput out(temp.get(), false);
    error = content_.write(-1, out);
    if (error == 0 && !out.flush()) error = out.error();
    if (error == 0 && profileCalls.fsync(temp.get()) != 0) error = errno;
    if (error == 0) error = closeCopy(temp.get());
    if (error == 0 &&
        renameNoReplace(folder_.get(), tempName.c_str(), folder_.get(), name_.c_str()) != 0) {
      error = errno;
      // Someone made the file meanwhile: save into theirs.
      if (error == EEXIST) {
        profileCalls.unlinkat(folder_.get(), tempName.c_str(), 0);
        return Step::reopen;
      }
    }
    if (error != 0) {
      profileCalls.unlinkat(folder_.get(), tempName.c_str(), 0);
      return failErrno(error);
    }
    profileCalls.close(temp.release());  // its writes were checked by closeCopy
    syncNewName();
    return Step::done;
  }

  Step replace(int file, const struct stat& old) {
    cleanUp(folder_.get());
    std::string tempName;
    int error = 0;
    Fd temp = makeTemp(folder_.get(), 0600, &tempName, &error);
    if (!temp.valid()) return refusesNewFiles(error) ? Step::inPlace : failErrno(error);
    auto discard = [&] { profileCalls.unlinkat(folder_.get(), tempName.c_str(), 0); };
    // Owner and group first: a change of owner clears the set-id bits that
    // the mode then sets again.
    struct stat made;
    bool same =
        fstat(temp.get(), &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid;
    if ((!same && fchown(temp.get(), old.st_uid, old.st_gid) != 0) ||
        !copyAttributes(file, temp.get())) {
      discard();
      return Step::inPlace;
    }
    if (fchmod(temp.get(), old.st_mode & 07777) != 0) {
      error = errno;
      discard();
      return failErrno(error);
    }
    SaveOutput out(temp.get(), false);
    error = content_.write(file, out);
    if (error == 0 && !out.flush()) error = out.error();
    if (error == 0 && profileCalls.fsync(temp.get()) != 0) error = errno;
    if (error != 0) {
      discard();
      return failErrno(error);
    }
    struct stat now;
    if (fstatat(folder_.get(), name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameVersion(old, now)) {
      discard();
      return Step::again;
    }
    error = closeCopy(temp.get());
    if (error == 0 &&
        profileCalls.rename(folder_.get(), tempName.c_str(), folder_.get(), name_.c_str(), 0) != 0)
      error = errno;
    if (error != 0) {
      discard();
      return failErrno(error);
    }
    profileCalls.close(temp.release());  // its writes were checked by closeCopy
    error = catchUp(file, old);
    syncNewName();
    return error == 0 ? Step::done : failErrno(error);
  }

  // The rename lasts through a crash once the folder is synced. Where that
  // fails, the new content is in place all the same, and a crash would bring
  // back the old file whole: the save has not failed.
  void syncNewName() const { syncFolder(folder_.get()); }

  // Bytes that another program appended after the check went to the old
  // file: they follow the new content. A program that opened the old file
  // just before the rename may still be writing to it, so the old file is
  // followed until it has been quiet for a few milliseconds, for 100 ms at
  // most: what a program writes to the old file after that is lost with it.
  // 0, or the errno of a failed copy (the new content is in place without
  // all of those bytes).
  int catchUp(int file, const struct stat& old) {
    constexpr int quietChecks = 3;
    const Clock::time_point until = Clock::now() + followLimit;
    off_t copied = old.st_size;
    Fd now;
    std::vector<char> block;
    for (int quiet = 0; quiet < quietChecks && Clock::now() < until;) {
      struct stat after;
      if (fstat(file, &after) != 0) return errno;
      if (after.st_size <= copied) {
        ++quiet;
        usleep(1000);
        continue;
      }
      quiet = 0;
      if (!now.valid()) {
        now.reset(profileCalls.openat(folder_.get(), name_.c_str(),
                                      O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0));
        if (!now.valid()) return errno;
      }
      block.resize(blockSize);
      while (copied < after.st_size) {
        ssize_t got = pread(file, block.data(), block.size(), copied);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) break;  // cut short meanwhile
        for (ssize_t done = 0; done < got;) {
          ssize_t n =
              profileCalls.write(now.get(), block.data() + done, static_cast<size_t>(got - done));
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return n < 0 ? errno : EIO;
          done += n;
        }
        copied += got;
      }
    }
    if (now.valid() && profileCalls.fsync(now.get()) != 0) return errno;
    return 0;
  }

  Step inPlace(const struct stat& old) {
    Fd file(profileCalls.openat(folder_.get(), name_.c_str(),
                                O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    if (!file.valid()) return failErrno(errno);
    struct stat now;
    if (fstat(file.get(), &now) != 0 || !sameFile(old, now)) return Step::reopen;
    Backup backup;
    if (Step step = makeBackup(file.get(), &backup); step != Step::done) return step;
    // The old content is safe from here on; a failure puts it back.
    if (fstat(file.get(), &now) != 0 || !sameVersion(old, now)) {
      backup.remove();
      return Step::again;
    }
    // Another program may append from here on: its bytes land past the old
    // end, which no write below it touches, and follow the new content.
    SaveOutput out(file.get(), true, static_cast<uint64_t>(old.st_size));
    int error = lseek(backup.fd.get(), 0, SEEK_SET) == 0 ? 0 : errno;
    if (error == 0) error = content_.write(backup.fd.get(), out);
    if (error == 0 && !out.flush()) error = out.error();
    Appended appended{{}, old.st_size};
    if (error == 0 && !out.held().empty())
      error = placeTail(file.get(), old.st_size, out.held(), &appended);
    else if (error == 0 && out.size() < static_cast<uint64_t>(old.st_size))
      error = keepAppendedAt(file.get(), static_cast<off_t>(out.size()), &appended);
    if (error == 0 && profileCalls.fsync(file.get()) != 0) error = errno;
    if (error != 0) {
      // Left beside a torn file when even that fails.
      if (restore(file.get(), backup.fd.get(), out.firstChange(), old.st_size, &appended))
        backup.remove();
      return failErrno(error);
    }
    backup.remove();
    return Step::done;
  }

  // Beside the file when its folder takes new files, else in the state folder.
  Step makeBackup(int file, Backup* backup) {
    cleanUp(folder_.get());
    std::string tempName;
    int error = 0;
    backup->folder = folder_.get();
    backup->fd = makeTemp(folder_.get(), 0600, &tempName, &error);
    std::string base = name_.substr(0, 200);
    if (!backup->fd.valid() && refusesNewFiles(error)) {
      backup->ownFolder = openStateFolder();
      if (!backup->ownFolder.valid()) return failErrno(error);
      backup->folder = backup->ownFolder.get();
      cleanUp(backup->folder);
      backup->fd = makeTemp(backup->folder, 0600, &tempName, &error);
      base = absolute_;
      for (char& c : base)
        if (c == '/') c = '%';
      if (base.size() > 200) base = base.substr(base.size() - 200);
    }
    if (!backup->fd.valid()) return failErrno(error);
    SaveOutput out(backup->fd.get(), false);
    error = copyAll(file, out);
    if (error == 0 && profileCalls.fsync(backup->fd.get()) != 0) error = errno;
    for (int n = 1; error == 0; ++n) {
      std::string name = base + backupSuffix + (n > 1 ? "." + std::to_string(n) : "");
      if (renameNoReplace(backup->folder, tempName.c_str(), backup->folder, name.c_str()) == 0) {
        backup->name = name;
        break;
      }
      if (errno != EEXIST || n == 100) error = errno;
    }
    if (error == 0 && syncFolder(backup->folder) != 0) error = errno;
    if (error != 0) {
      if (backup->name.empty())
        profileCalls.unlinkat(backup->folder, tempName.c_str(), 0);
      else
        backup->remove();
      return failErrno(error);
    }
    return Step::done;
  }

  // Puts the old bytes back from `from` on, and what was appended after
  // them; true once they are on disk.
  static bool restore(int file, int backup, uint64_t from, off_t size, Appended* appended) {
    std::vector<char> block(blockSize);
    for (off_t at = static_cast<off_t>(from); at < size;) {
      ssize_t got = pread(backup, block.data(), block.size(), at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || writeAt(file, block.data(), static_cast<size_t>(got), at) != 0) return false;
      at += got;
    }
    return keepAppendedAt(file, size, appended) == 0 && profileCalls.fsync(file) == 0;
  }

  NewContent& content_;
  Clock::time_point deadline_;
  Fd folder_;
  bool listable_ = true;  // folder_ is open for reading, not only as a path
  std::string name_;
  std::string absolute_;
  DWORD code_ = ERROR_SUCCESS;
};

}  // namespace

SaveOutput::SaveOutput(int fd, bool inPlace, uint64_t oldSize)
    : fd_(fd), inPlace_(inPlace), end_(inPlace ? oldSize : UINT64_MAX), buffer_(blockSize) {}

void SaveOutput::copy(const char* data, size_t size) {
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
  if (position_ + size > end_) {
    size_t below = position_ < end_ ? static_cast<size_t>(end_ - position_) : 0;
    held_.append(data + below, size - below);
    size = below;
  }
  while (error_ == 0 && size > 0) {
    ssize_t n = profileCalls.pwrite(fd_, data, size, static_cast<off_t>(position_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    // A write that makes no progress would repeat for ever.
    if (n == 0) error_ = EIO;
    if (n <= 0) break;
    data += n;
    size -= static_cast<size_t>(n);
    position_ += static_cast<uint64_t>(n);
  }
}

DWORD saveFile(const std::string& path, NewContent& content) {
  return Save(content).run(path);
}
