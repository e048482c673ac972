/*
 * Keeps the last error of each thread and translates errno values into system error codes. The two
 * are separate: errorFromErrno only returns a code, and the caller stores it with SetLastError.
 */
#include "last_error.h"

#include <cerrno>

namespace {

// Changes only through SetLastError, so a success that does not call it leaves the older code
// standing.
thread_local DWORD lastError = 0;

struct ErrnoCode {
  int error;
  DWORD code;
};

const ErrnoCode errnoCodes[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ELOOP, ERROR_PATH_NOT_FOUND},  // too many symlinks: the name leads nowhere
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},  // as the system answers for opening a folder
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EWOULDBLOCK, ERROR_SHARING_VIOLATION},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EFBIG, ERROR_DISK_FULL},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
};

}  // namespace

DWORD WINAPI GetLastError() {
  return lastError;
}

void WINAPI SetLastError(DWORD code) {
  lastError = code;
}

DWORD errorFromErrno(int error, DWORD otherwise) {
  for (const ErrnoCode& row : errnoCodes)
    if (row.error == error) return row.code;
  // EIO ends here, for example, so the caller chooses between a read and a write fault.
  return otherwise;
}
