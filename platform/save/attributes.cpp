#include "attributes.h"

#include <cerrno>
#include <cstring>
#include <linux/fs.h>
#include <sys/xattr.h>
#include <vector>

#include "platform/system/system_calls.h"
#include "io.h"

namespace {

const char accessAcl[] = "system.posix_acl_access";
const char capabilityName[] = "security.capability";

// The value of `name` at `fd`: 0, ENODATA when it has none, or an errno.
int attributeOf(int fd, const char* name, std::string* value) {
  for (;;) {
    ssize_t length = retried(systemCalls.fgetxattr, fd, name, nullptr, 0);
    if (length < 0) return errno == ENOTSUP ? ENODATA : errno;
    value->resize(static_cast<size_t>(length));
    length = retried(systemCalls.fgetxattr, fd, name, value->data(), value->size());
    if (length >= 0) {
      value->resize(static_cast<size_t>(length));
      return 0;
    }
    if (errno != ERANGE) return errno;  // ERANGE: it grew meanwhile
  }
}

}  // namespace

bool copyAttributes(int from, int to) {
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size < 0 && errno != ENOTSUP) return false;
  std::vector<char> names(static_cast<size_t>(size > 0 ? size : 0));
  if (size > 0 && (size = flistxattr(from, names.data(), names.size())) < 0) return false;
  bool hasAcl = false;
  for (const char* name = names.data(); name < names.data() + std::max<ssize_t>(size, 0);
       name += std::strlen(name) + 1) {
    std::string value;
    if (attributeOf(from, name, &value) != 0) return false;
    if (retried(systemCalls.fsetxattr, to, name, value.data(), value.size(), 0) != 0) return false;
    if (std::strcmp(name, accessAcl) == 0) hasAcl = true;
  }
  // Taken away without a look first: a look that failed would leave it.
  return hasAcl || retried(systemCalls.fremovexattr, to, accessAcl) == 0 || errno == ENODATA ||
         errno == ENOTSUP;
}

bool copyFlags(int from, int to) {
  // Those that say how the file is kept; immutable and append-only files
  // are never written, and the rest are the file system's own.
  constexpr int carried = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                          FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL |
                          FS_NOCOMP_FL;
  int old = 0, made = 0;
  if (retried(systemCalls.fileFlags, from, FS_IOC_GETFLAGS, &old) != 0)
    return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL;  // no flags here
  if (retried(systemCalls.fileFlags, to, FS_IOC_GETFLAGS, &made) != 0) return false;
  int wanted = (made & ~carried) | (old & carried);
  return wanted == made || retried(systemCalls.fileFlags, to, FS_IOC_SETFLAGS, &wanted) == 0;
}

bool privilegesOf(int fd, mode_t mode, Privileges* privileges) {
  privileges->setIdMode = (mode & (S_ISUID | S_ISGID)) != 0 ? mode & 07777 : 0;
  int error = attributeOf(fd, capabilityName, &privileges->capability);
  if (error == ENODATA) privileges->capability.clear();
  return error == 0 || error == ENODATA;
}

int restorePrivileges(int fd, const Privileges& privileges, const std::function<bool()>& ours) {
  if (privileges.setIdMode == 0 && privileges.capability.empty()) return 0;
  int error = 0;
  if (!privileges.capability.empty() &&
      retried(systemCalls.fsetxattr, fd, capabilityName, privileges.capability.data(),
              privileges.capability.size(), 0) != 0)
    error = errno;
  // Whether or not the capability could be set: the bits are the owner's to set.
  if (privileges.setIdMode != 0 && retried(systemCalls.fchmod, fd, privileges.setIdMode) != 0 &&
      error == 0)
    error = errno;
  if (ours()) return error;
  if (privileges.setIdMode != 0)
    retried(systemCalls.fchmod, fd, privileges.setIdMode & ~(S_ISUID | S_ISGID));
  if (!privileges.capability.empty()) retried(systemCalls.fremovexattr, fd, capabilityName);
  return fileChanged;
}
