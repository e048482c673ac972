// Saving a file's new content durably while the file stays itself: its
// owner, group, mode, extended attributes and hard links are kept.
//
// A save takes the file's own lock (flock, waited for 3 s at most; a file
// system without locks saves unlocked), reads the old content and makes the
// new one, in one of two ways:
//  - Replace: into a new file beside it (".vantrel-save-<random>.tmp"),
//    synced, then renamed over it. Only where the new file can be the old
//    one's equal: a single link, owned by the saver (or the saver is root and
//    gives it back), the same group, and every extended attribute copied.
//  - In place, where it cannot (a shared file saved by a group member, a
//    hard link, a folder that takes no new files): a whole copy of the old
//    content is first synced to a backup, then the file is rewritten from
//    the first byte that changes, synced, and the backup removed. A failure
//    on the way puts the old bytes back.
// The backup is "NAME.vantrel-backup" beside the file, or, in a folder that
// takes no new files, "$XDG_STATE_HOME/vantrel/backups/<path with '/' as
// '%'>.vantrel-backup" ($HOME/.local/state when unset); ".2", ".3" ... when
// the name is taken. One that is left was left by a save that was killed:
// the file may then be torn, and the backup holds its old content whole.
//
// Right before the rename (or the first write in place) the file must still
// be the one read: same inode, size and times. Otherwise the save starts
// again from the new content, three times at most. What another program
// appends after that check follows the new content:
//  - replaced, copied from the old file until it has been quiet for 3 ms,
//    100 ms at most;
//  - in place, no write below the old end touches it; new content past the
//    old end goes on by one append, and what came before that is moved after
//    it. A shorter file is cut after the moved bytes: a line appended between
//    the last look at the size and that cut is lost.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// Where a save writes the new content: a new file from its start, or the old
// file itself, whose leading bytes are not written again while they are the
// old ones. In place, bytes past the old file's end are held back (held()):
// another program may have appended there meanwhile.
class SaveOutput {
 public:
  SaveOutput(int fd, bool inPlace, uint64_t oldSize = 0);

  // Bytes of the old file, next in order after those given so far.
  void copy(const char* data, size_t size);
  void copy(const std::string& text) { copy(text.data(), text.size()); }
  // New bytes: the old file's bytes after them have moved.
  void put(const char* data, size_t size);
  void put(const std::string& text) { put(text.data(), text.size()); }
  // Writes out what is buffered; false once any write failed.
  bool flush();

  bool ok() const { return error_ == 0; }
  int error() const { return error_; }  // errno of the failed write
  uint64_t size() const { return position_ + used_ + held_.size(); }
  // Where the new content first differs from the old.
  uint64_t firstChange() const { return moved_ ? firstChange_ : size(); }
  // In place, once flushed: the new content's bytes past the old end.
  const std::string& held() const { return held_; }

 private:
  void append(const char* data, size_t size);
  void writeAll(const char* data, size_t size);

  int fd_;
  bool inPlace_;
  uint64_t end_;  // in place, the old size: no byte is written from there on
  bool moved_ = false;
  int error_ = 0;
  uint64_t position_ = 0;  // in the file, of the buffer's first byte
  uint64_t firstChange_ = 0;
  size_t used_ = 0;
  std::vector<char> buffer_;
  std::string held_;
};

// Makes the new content out of the old.
class NewContent {
 public:
  // `source` reads the old content from its start; -1 for a new file.
  // Returns 0 or the errno of a failure.
  virtual int write(int source, SaveOutput& out) = 0;

 protected:
  ~NewContent() = default;
};

// Saves the file named `path` (symlinks followed; a missing file is
// created, a missing folder is not). ERROR_SUCCESS or the reason.
DWORD saveFile(const std::string& path, NewContent& content);
