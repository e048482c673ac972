// A save from its start: find the file, take its lock, and decide whether
// it is replaced by a new file or written in place.
#include "save.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <new>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/system/system_calls.h"
#include "job.h"
#include "names.h"

namespace {

constexpr int attempts = 3;
constexpr std::chrono::milliseconds lockWait{3000};

// The kernel's rule for links (fs.protected_symlinks): in a sticky folder
// that others may write, a link is followed only when it is the follower's
// or the folder owner's, so that nobody can plant one for another user.
bool mayFollow(int folder, const struct stat& link) {
  if (link.st_uid == geteuid()) return true;
  struct stat info;
  if (fstat(folder, &info) != 0) return false;
  bool shared = (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
  return !shared || info.st_uid == link.st_uid;
}

enum class Openers { none, others, unknown };

// Whether another program has the file open: one that appends to it or
// reads it would go on with the old file once it is replaced. A write
// lease is granted only while nobody else has the file open; it is let go
// at once. Where leases are not to be had, that cannot be told (none).
// unknown: the lease could not be let go, and only closing the file will.
Openers openersOf(int file) {
  if (retried(systemCalls.lease, file, F_WRLCK) != 0)
    return errno == EAGAIN || errno == EBUSY ? Openers::others : Openers::none;
  return retried(systemCalls.lease, file, F_UNLCK) == 0 ? Openers::none : Openers::unknown;
}

// The parts of `path` in reverse, to be taken from the back; a trailing
// '/' leaves an empty last part, which names no file.
void pushParts(const std::string& path, std::vector<std::string>* parts) {
  std::vector<std::string> ahead;
  for (size_t from = 0;;) {
    size_t slash = path.find('/', from);
    ahead.push_back(path.substr(from, slash - from));
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  parts->insert(parts->end(), ahead.rbegin(), ahead.rend());
}

// A link of /proc (a process's descriptor, folder or root) stands for a
// file by itself, and its text only tells where that file was: a removed
// file's reads "/d/f.ini (deleted)", and a process in another root names a
// path of its own. Its text is followed only when it names that very file.
bool textNamesTarget(int at, const std::string& part, const char* text) {
  struct statfs system;
  if (fstatfs(at, &system) != 0 || system.f_type != PROC_SUPER_MAGIC) return true;
  struct stat target, named;
  // One that leads nowhere makes a new file at its text, as any link does.
  if (fstatat(at, part.c_str(), &target, 0) != 0) return true;
  return fstatat(text[0] == '/' ? AT_FDCWD : at, text, &named, 0) == 0 && sameFile(target, named);
}

// Puts the parts of the link `part` of `at` before those still to walk;
// one that leads from the root starts again there. 0 or an errno.
int followLink(Fd& at, const std::string& part, std::vector<std::string>* parts,
               std::string* where) {
  char link[PATH_MAX];
  ssize_t n = readlinkat(at.get(), part.c_str(), link, sizeof link - 1);
  if (n <= 0) return n == 0 ? ENOENT : errno;
  if (static_cast<size_t>(n) == sizeof link - 1) return ENAMETOOLONG;
  link[n] = '\0';
  if (!textNamesTarget(at.get(), part, link)) return unnamedLink;
  pushParts(std::string(link, static_cast<size_t>(n)), parts);
  if (link[0] == '/') {
    at.reset(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!at.valid()) return errno;
    where->clear();
  }
  return 0;
}

// Follows `path` a part at a time from a descriptor of each folder, so that
// every link on the way, a folder's too, is followed by that rule, whether
// or not the kernel applies it, and no folder can turn into a link between
// the look and the open. Gives the file's folder, its name (empty for a
// folder: refused) and the folder's path without links. 0 or an errno
// (EACCES for a link that is not followed, or for what is no regular file).
int walk(const std::string& path, Fd* folder, std::string* name, std::string* where) {
  if (path.size() >= PATH_MAX) return ENAMETOOLONG;
  std::vector<std::string> parts;
  pushParts(path, &parts);
  bool absolute = path[0] == '/';
  char cwd[PATH_MAX];
  *where = absolute ? "" : getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
  Fd at(open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  for (int hops = 0; at.valid();) {
    std::string part = std::move(parts.back());
    parts.pop_back();
    bool last = parts.empty();
    if (last && (part == "." || part == "..")) part.clear();
    struct stat info;
    bool missing = false;
    if (!last && (part.empty() || part == ".")) continue;
    if (!part.empty() && part != ".." &&
        retried(systemCalls.fstatat, at.get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return errno;
      if (!last) return ENOTDIR;  // a missing folder is not made
      missing = true;             // a missing file is
    }
    if (!missing && !part.empty() && part != ".." && S_ISLNK(info.st_mode)) {
      if (++hops > 40) return ELOOP;
      if (!mayFollow(at.get(), info)) return EACCES;
      if (int error = followLink(at, part, &parts, where)) return error;
    } else if (last) {
      // Not even opened: opening a device can act on it.
      if (!missing && !part.empty() && !S_ISREG(info.st_mode)) return EACCES;
      *folder = std::move(at);
      *name = part;
      return 0;
    } else {
      at.reset(openat(at.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      size_t slash = where->rfind('/');
      if (part != "..")
        *where += "/" + part;
      else if (slash != std::string::npos)
        where->resize(slash);
    }
  }
  return errno;
}

// The folder and name of the file that `path` names; false with job.result.
bool locate(SaveJob& job, const std::string& path) {
  Fd at;
  std::string where;
  if (int error = walk(path, &at, &job.name, &where)) {
    job.result = {error, SaveStage::path};
    return false;
  }
  // A folder, or a name that a cleanup would take for a leftover.
  if (job.name.empty() || isTempName(job.name.c_str())) {
    job.result = {EACCES, SaveStage::path};
    return false;
  }
  job.folder.reset(openat(at.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  job.listable = job.folder.valid();
  // A folder we may pass but not list still holds files we may write.
  if (!job.folder.valid() && errno == EACCES) job.folder = std::move(at);
  if (!job.folder.valid()) {
    job.result = {errno, SaveStage::path};
    return false;
  }
  job.absolute = where + "/" + job.name;
  // Flags that cannot be read where there are flags may be append-only.
  int flags = 0;
  if (job.listable &&
      retried(systemCalls.fileFlags, job.folder.get(), FS_IOC_GETFLAGS, &flags) != 0)
    flags = errno == ENOTTY || errno == ENOTSUP || errno == EINVAL ? 0 : FS_APPEND_FL;
  job.appendOnly = job.listable && (flags & FS_APPEND_FL) != 0;
  return true;
}

// One attempt: the file as it is now, locked.
Step once(SaveJob& job) {
  // Open for writing: a POSIX write lock needs it.
  Fd file(retried(systemCalls.openat, job.folder.get(), job.name.c_str(),
                  O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
  if (!file.valid()) {
    if (errno == ENOENT) return createFile(job);
    if (errno == ELOOP) return Step::reopen;  // a symlink since it was resolved
    // Another program's lease: the kernel has told it to give the file up.
    if (errno == EWOULDBLOCK && SaveClock::now() < job.deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
      return Step::reopen;
    }
    return job.failErrno(errno);
  }
  struct stat old;
  if (retried(systemCalls.fstat, file.get(), &old) != 0) return job.failErrno(errno);
  if (!S_ISREG(old.st_mode)) return job.failErrno(EACCES);
  // Without any write permission bit a file is read-only, like the Windows
  // attribute, for every user, root too.
  if ((old.st_mode & 0222) == 0) return job.failErrno(EACCES);
  if (!lockUntil(file.get(), true, job.deadline)) return job.failErrno(EWOULDBLOCK);
  // The name may have gone to another file while the lock was awaited.
  struct stat named;
  if (retried(systemCalls.fstat, file.get(), &old) != 0) return job.failErrno(errno);
  if (retried(systemCalls.fstatat, job.folder.get(), job.name.c_str(), &named,
              AT_SYMLINK_NOFOLLOW) != 0 ||
      !sameFile(old, named))
    return Step::reopen;
  Openers openers = Openers::none;
  if (old.st_nlink == 1 && (old.st_uid == geteuid() || geteuid() == 0) && !job.appendOnly &&
      (openers = openersOf(file.get())) == Openers::none) {
    Step step = replaceFile(job, file.get(), old);
    if (step != Step::inPlace) return step;
  }
  if (openers == Openers::unknown) return Step::again;
  return writeInPlace(job, file.get(), old);
}

}  // namespace

bool refusesNewFiles(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

bool SaveJob::stillNames(const struct stat& info) const {
  struct stat named;
  return retried(systemCalls.fstatat, folder.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) ==
             0 &&
         sameFile(named, info);
}

int SaveJob::syncFolder(int at) const {
  if (at == folder.get() && !listable) return 0;  // cannot be synced
  return retried(systemCalls.fsync, at);
}

void SaveJob::cleanUp(int at) const {
  if (at != folder.get() || listable) removeLeftovers(at);
}

SaveOutcome saveFile(const std::string& path, NewContent& content) {
  SaveJob job{content, SaveClock::now() + lockWait, Fd(), true, false, {},
              {},      {0, SaveStage::write}};
  // Each attempt reads the file anew; the first and two more.
  for (int attempt = 0; attempt < attempts;) {
    if (!locate(job, path)) return job.result;
    Step step;
    // What a failed allocation left is removed on the way out of `once`.
    try {
      step = once(job);
    } catch (const std::bad_alloc&) {
      return {ENOMEM, SaveStage::write};
    }
    if (step == Step::done) return {0, SaveStage::write};
    if (step == Step::failed) return job.result;
    if (step == Step::again) ++attempt;
    // Other saves keep replacing the file before this one gets its turn.
    if (step == Step::reopen && SaveClock::now() >= job.deadline) break;
  }
  // Another program keeps changing the file.
  return {EWOULDBLOCK, SaveStage::write};
}
