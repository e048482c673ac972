#include "errno_error.h"

#include <cerrno>

namespace {

struct ErrnoError {
  int error;
  DWORD code;
};

const ErrnoError errnoErrors[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},  // a part of the path is a file
    {ELOOP, ERROR_PATH_NOT_FOUND},    // links that lead nowhere
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},  // as the system answers for a folder
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EWOULDBLOCK, ERROR_SHARING_VIOLATION},
    {ENOLCK, ERROR_LOCK_VIOLATION},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_DISK_FULL},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EIO, ERROR_WRITE_FAULT},
};

}  // namespace

DWORD errorFromErrno(int error) {
  for (const ErrnoError& known : errnoErrors)
    if (known.error == error) return known.code;
  return ERROR_WRITE_FAULT;
}
