// A save from its start: find the file, take its lock, and decide whether
// it is replaced by a new file or written in place.
#include "save_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "last_error.h"
#include "profile_calls.h"
#include "save_job.h"
#include "save_names.h"

namespace {

constexpr int attempts = 3;
constexpr std::chrono::milliseconds lockWait{3000};

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// The kernel's rule for links (fs.protected_symlinks): in a sticky folder
// that others may write, a link is followed only when it is the follower's
// or the folder owner's, so that nobody can plant one for another user.
bool mayFollow(const std::string& link, const struct stat& info) {
  if (info.st_uid == geteuid()) return true;
  struct stat folder;
  if (stat(folderOf(link).c_str(), &folder) != 0) return false;
  bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || folder.st_uid == info.st_uid;
}

// Follows symlinks to the file that is really written, by that rule; a
// missing file is fine, it will be created. 0 or an errno (EACCES for a
// link that is not followed).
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
    if (!mayFollow(p, info)) return EACCES;
    char link[PATH_MAX];
    ssize_t n = readlink(p.c_str(), link, sizeof link);
    if (n <= 0) return errno;
    if (static_cast<size_t>(n) == sizeof link) return ENAMETOOLONG;
    std::string next(link, static_cast<size_t>(n));
    if (next[0] != '/' && p.rfind('/') != std::string::npos) next = folderOf(p) + next;
    p = next;
  }
  return ELOOP;
}

// The folder and name of the file that `path` names; false with job.code.
bool locate(SaveJob& job, const std::string& path) {
  std::string target;
  if (int error = resolve(path, &target)) {
    job.code = errorFromErrno(error, ERROR_PATH_NOT_FOUND);
    return false;
  }
  size_t slash = target.rfind('/');
  std::string folderPath = folderOf(target);
  job.name = slash == std::string::npos ? target : target.substr(slash + 1);
  // A folder, or a name that a cleanup would take for a leftover.
  if (job.name.empty() || job.name == "." || job.name == ".." || isTempName(job.name.c_str())) {
    job.code = ERROR_ACCESS_DENIED;
    return false;
  }
  job.folder.reset(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  job.listable = job.folder.valid();
  // A folder we may pass but not list still holds files we may write.
  if (!job.folder.valid() && errno == EACCES)
    job.folder.reset(open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!job.folder.valid()) {
    job.code = errorFromErrno(errno == ENOENT ? ENOTDIR : errno, ERROR_PATH_NOT_FOUND);
    return false;
  }
  char real[PATH_MAX];
  job.absolute = realpath(folderPath.c_str(), real) != nullptr ? real : folderPath;
  if (job.absolute.empty() || job.absolute.back() != '/') job.absolute += '/';
  job.absolute += job.name;
  return true;
}

// One attempt: the file as it is now, locked.
Step once(SaveJob& job) {
  // Open for writing: a POSIX write lock needs it.
  Fd file(profileCalls.openat(job.folder.get(), job.name.c_str(),
                              O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
  if (!file.valid()) {
    if (errno == ENOENT) return createFile(job);
    if (errno == ELOOP) return Step::reopen;  // a symlink since it was resolved
    return job.failErrno(errno);
  }
  struct stat old;
  if (profileCalls.fstat(file.get(), &old) != 0) return job.failErrno(errno);
  if (!S_ISREG(old.st_mode)) return job.failWith(ERROR_ACCESS_DENIED);
  // Without any write permission bit a file is read-only, like the Windows
  // attribute, for every user, root too.
  if ((old.st_mode & 0222) == 0) return job.failWith(ERROR_ACCESS_DENIED);
  if (!lockUntil(file.get(), true, job.deadline)) return job.failWith(ERROR_SHARING_VIOLATION);
  // The name may have gone to another file while the lock was awaited.
  struct stat named;
  if (profileCalls.fstat(file.get(), &old) != 0) return job.failErrno(errno);
  if (fstatat(job.folder.get(), job.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      !sameFile(old, named))
    return Step::reopen;
  if (old.st_nlink == 1 && (old.st_uid == geteuid() || geteuid() == 0)) {
    Step step = replaceFile(job, file.get(), old);
    if (step != Step::inPlace) return step;
  }
  return writeInPlace(job, file.get(), old);
}

}  // namespace

Step SaveJob::failErrno(int error) {
  return failWith(errorFromErrno(error, ERROR_WRITE_FAULT));
}

int SaveJob::syncFolder(int at) const {
  if (at == folder.get() && !listable) return 0;  // cannot be synced
  return profileCalls.fsync(at);
}

void SaveJob::cleanUp(int at) const {
  if (at != folder.get() || listable) removeLeftovers(at);
}

DWORD saveFile(const std::string& path, NewContent& content) {
  SaveJob job{content, SaveClock::now() + lockWait, Fd(), true, {}, {}, ERROR_SUCCESS};
  // Each attempt reads the file anew; the first and two more.
  for (int attempt = 0; attempt < attempts;) {
    if (!locate(job, path)) return job.code;
    Step step;
    // What a failed allocation left is removed on the way out of `once`.
    try {
      step = once(job);
    } catch (const std::bad_alloc&) {
      return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (step == Step::done) return ERROR_SUCCESS;
    if (step == Step::failed) return job.code;
    if (step == Step::again) ++attempt;
    // Other saves keep replacing the file before this one gets its turn.
    if (step == Step::reopen && SaveClock::now() >= job.deadline) break;
  }
  // Another program keeps changing the file.
  return ERROR_SHARING_VIOLATION;
}
