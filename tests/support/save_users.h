// Other users, for tests of saves: a child process becomes one and saves.
// They need root; tests skip without it.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

#include "test_files.h"

struct User {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};

struct Ids {
  uid_t daemon, nobody;
  gid_t daemonGroup, staff, nogroup;
};

// False when one of the users or groups is missing here.
bool lookUp(Ids* ids);

struct SaveResult {
  BOOL ok;
  DWORD error;
};

// In a child process: becomes `user`, with a state folder of its own below
// the test's (as every user has a home of their own).
bool become(const User& user);
// Saves k=`text` into [s] of `path` in a child process that runs as `user`.
SaveResult saveAs(const User& user, const std::string& path, const char* text);

// Backups go to a state folder of the test's own, which any user may write.
class StateFolder {
 public:
  StateFolder();
  ~StateFolder();
  // Where the backups of `uid` go: processes of saveAs have a home of their own.
  std::string backups(uid_t uid) const;
  // Of every user.
  std::set<std::string> backupNames() const;

 private:
  TempDir dir_;
  std::string saved_;
  bool hadOne_ = false;
};
