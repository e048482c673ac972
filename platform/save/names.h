// The names a save makes: its temp files, and the backups of a save in
// place. Every one holds 64 random bits and is created exclusively, so that
// no name another user makes beforehand can block a save.
#pragma once

#include <string>

#include "io.h"

// ".vantrel-save-<16 hex>.tmp": a name that cleanups take for a leftover.
bool isTempName(const char* name);

// A file of ours under a temp name, or (a backup) under the name it was
// given. It is removed when it goes out of scope, however the scope ends,
// unless kept: renamed to stay, or a backup that must stay.
struct TempFile {
  int folder = -1;
  Fd fd;
  std::string name;  // empty once kept

  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() { remove(); }
  void keep() { name.clear(); }
  // 0 or an errno.
  int remove();
};

// A new file of ours in `folder`, under a name nobody else has, locked (flock)
// for as long as it is open. False, with `*error`, when none can be made.
bool makeTemp(int folder, mode_t mode, TempFile* temp, int* error);

// Removes our temp files in `folder` that no save holds any more: each save
// keeps its own locked while it lives, so a killed save's are the only ones
// found unlocked. Others' files of that name, and folders, stay.
void removeLeftovers(int folder);

// Renames without replacing an existing name; -1 with EEXIST when taken.
int renameNoReplace(int fromFolder, const char* from, int toFolder, const char* to);

// The name of a backup of the file `name` (beside it) or of the file at the
// full path `name` (in the state folder, with every '%' written "%25" and
// every '/' "%2F"), ".vantrel-backup-" and 16 random hex digits. Names too
// long for a folder keep their end after a hash of the whole.
std::string backupName(const std::string& name, bool fullPath);
// Whether `entry` is the name of such a backup of `name`.
bool isBackupName(const char* entry, const std::string& name, bool fullPath);

// $XDG_STATE_HOME/vantrel/backups (or $HOME/.local/state/...), made when
// missing; not valid when there is no such place, or when it is not the
// saver's or others may write it.
Fd openStateFolder();
// The same folder when it is there, without making it; not valid otherwise.
Fd findStateFolder();
