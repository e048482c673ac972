// What makes a replacing file the old one's equal besides its content:
// extended attributes (ACLs among them), and the privileges that a write
// takes away (the kernel clears set-id bits and file capabilities when a
// file is written or given to another owner).
#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>

// Gives `to` the extended attributes of `from`, and takes from it an ACL that
// `from` lacks (a new file inherits its folder's default ACL). False when
// that cannot be done: the new file would not be the old one's equal.
bool copyAttributes(int from, int to);
// Gives `to` (a new, empty file) the file flags of `from` (chattr: no dump,
// no atime, synchronous, data journalling, no copy on write, compression,
// ...) and takes from it those it got from its folder and `from` lacks.
// False when that cannot be done.
bool copyFlags(int from, int to);

struct Privileges {
  mode_t setIdMode = 0;    // the whole mode, when it holds a set-id bit
  std::string capability;  // security.capability, when there is one
};

// Those of the file at `fd`, whose mode is `mode`; false when they cannot
// be read.
bool privilegesOf(int fd, mode_t mode, Privileges* privileges);
// Gives them back to `fd` once it is written, each that may be set, and then
// asks `ours` whether the file still holds the save's bytes: another user's
// write before that would run with them (one after it makes the kernel take
// them again). When it does not, they are taken away again: fileChanged. 0 or the
// errno of the first that could not be set.
int restorePrivileges(int fd, const Privileges& privileges, const std::function<bool()>& ours);
