/*
 * Runs profile saves under other user ids and gives them a place for backups. saveAs forks, the
 * child becomes the user and saves, and the result comes back through a pipe, so the test process
 * keeps its own ids. StateFolder sets XDG_STATE_HOME for its lifetime; become and backups must
 * agree on the folder per uid below it.
 */
#include "save_users.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// getpwnam and getgrnam answer in storage of their own that the next call reuses.
bool lookUp(Ids* ids) {
  const passwd* user = getpwnam("daemon");
  if (user == nullptr) return false;
  ids->daemon = user->pw_uid;
  ids->daemonGroup = user->pw_gid;
  if ((user = getpwnam("nobody")) == nullptr) return false;
  ids->nobody = user->pw_uid;
  const group* found = getgrnam("staff");
  if (found == nullptr) return false;
  ids->staff = found->gr_gid;
  if ((found = getgrnam("nogroup")) == nullptr) return false;
  ids->nogroup = found->gr_gid;
  return true;
}

// In a child process: becomes `user`, with a state folder of its own below
// the test's (as every user has a home of their own).
bool become(const User& user) {
  if (user.uid != geteuid()) {
    const char* base = std::getenv("XDG_STATE_HOME");
    if (base != nullptr) {
      std::string home = std::string(base) + "/" + std::to_string(user.uid);
      if (mkdir(home.c_str(), 0700) != 0 && errno != EEXIST) return false;
      if (chown(home.c_str(), user.uid, user.gid) != 0) return false;
      setenv("XDG_STATE_HOME", home.c_str(), 1);
    }
  }
  // The uid goes last, since setgroups and setresgid need the privileges that it gives up.
  return setgroups(user.groups.size(), user.groups.data()) == 0 &&
         setresgid(user.gid, user.gid, user.gid) == 0 &&
         setresuid(user.uid, user.uid, user.uid) == 0;
}

// Saves k=`text` into [s] of `path` in a child process that runs as `user`.
SaveResult saveAs(const User& user, const std::string& path, const char* text) {
  int pipeFds[2];
  EXPECT_EQ(pipe(pipeFds), 0);
  pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    if (!become(user)) _exit(3);
    SaveResult result{WritePrivateProfileStringA("s", "k", text, path.c_str()), 0};
    result.error = GetLastError();
    // _exit skips the exit handlers and the buffered output inherited from the test process.
    _exit(write(pipeFds[1], &result, sizeof result) == sizeof result ? 0 : 4);
  }
  // With the parent's write end closed, a child that dies early gives read an end of file instead
  // of blocking it.
  close(pipeFds[1]);
  SaveResult result{FALSE, 0xFFFFFFFFu};
  EXPECT_EQ(read(pipeFds[0], &result, sizeof result), static_cast<ssize_t>(sizeof result))
      << "the saving process did not report";
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return result;
}

StateFolder::StateFolder() {
  // A child under another uid has to pass through this folder to reach its home.
  chmod(dir_.path().c_str(), 0777);
  const char* old = std::getenv("XDG_STATE_HOME");
  if (old != nullptr) saved_ = old;
  hadOne_ = old != nullptr;
  setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
}

StateFolder::~StateFolder() {
  if (hadOne_)
    setenv("XDG_STATE_HOME", saved_.c_str(), 1);
  else
    unsetenv("XDG_STATE_HOME");
}

std::string StateFolder::backups(uid_t uid) const {
  // For uid 1 in a test run by root this is the folder 1 below the base, as become makes it.
  std::string home = uid == geteuid() ? dir_.path() : dir_.path() + "/" + std::to_string(uid);
  return home + "/vantrel/backups";
}

std::set<std::string> StateFolder::backupNames() const {
  std::set<std::string> names;
  // Names without folders, so equal file names of two users count once.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
    if (entry.is_regular_file()) names.insert(entry.path().filename().string());
  return names;
}
