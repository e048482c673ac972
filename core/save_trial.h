// What a Save would do to a file, learnt from the profile functions that will
// do it rather than from rules of our own: the writer is run on a copy of the
// file in the temporary folder (a slot of save_journal.h, removed on every
// path), and the copy is compared with the file. What the writer made of the
// copy is kept in lastPrediction, for the check after the real write.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "entry_record.h"
#include "line_diff.h"
#include "save_journal.h"

struct SaveTrial {
  // A stored value is read whole up to this size, to tell what the write
  // would replace; a longer one is said to be at least this long.
  static constexpr DWORD storedSize = 64 * 1024;

  bool done = false;
  // Not done because the writer refused the texts (its reason in `error`).
  bool writerRefused = false;  // false: the copy could not be made or read; see `error`
  DWORD error = 0;
  // The file was not there (the writer would make it).
  bool fileMissing = false;
  // The temporary folder when it is what failed (cut to the field), else "".
  char failedFolder[textSize];
  // The key as the profile reader finds it in the file now: whether it does,
  // and its value (cut to storedSize, with `storedCut` then).
  bool found = false;
  bool storedCut = false;
  DWORD storedLength = 0;
  char stored[storedSize];
  // The reader gives the key the same value after the write as before.
  bool readsAsBefore = false;
  // The key as the reader finds it in the copy after the write: whether it
  // does, and its value cut to the field.
  bool foundAfter = false;
  char storedAfter[260];
  // The file starts with a UTF-8 byte-order mark, and its text then reads
  // as UTF-8.
  bool byteOrderMark = false;
  bool textIsUtf8 = false;

  // A key on a line the write changes or removes, as the reader finds it in
  // the file, that the reader finds no more in the copy, or with another value.
  struct KeyChange {
    char section[260];
    char key[260];
    bool gone;
    char before[260];
    size_t beforeLength;
    char after[260];
    size_t afterLength;
  };
  int32_t keyChangeCount = 0;
  KeyChange keyChanges[LineDiff::namedSize];
  // More lines changed or went than were looked at for their keys.
  bool keysUnchecked = false;
  // The lines the write changes.
  LineDiff diff;
  // Line `diff.line` of the file now (its text up to the field, without its
  // line end; `lineBeforeLength` is all of it), and the first of the lines
  // the write would not keep.
  char lineBefore[textSize];
  size_t lineBeforeLength = 0;
  char lostLine[textSize];

  // What the file held when it was copied, to tell a change by another
  // program since then.
  uint64_t fileHash = 0;
  uint64_t fileSize = 0;

  // `own`: the line of the file the save is for, 0 for none.
  void run(const char* path, const char* section, const char* key, const char* value, int32_t own);
  // The file at `path` holds what it held at the last run (false when it
  // cannot be read).
  bool fileUnchanged(const char* path) const;

 private:
  void checkKeys(std::string_view before, const char* path, const char* copy);
  // The rest of run, once the copy has a name.
  void writeCopy(const char* path, const char* section, const char* key, const char* value,
                 int32_t own, const char* folder, const char* copy);
  void predict(const char* path, const SaveSlot& slot);
};
