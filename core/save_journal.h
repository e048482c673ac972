// What a Save keeps in the temporary folder while it runs, so that neither
// a failed write nor a kill costs the file: the trial's copy, and before the
// real write a copy of the original with a record of what the write should
// make of it. The system's writer may rewrite a file in place (Wine's does):
// until the write is verified the original's bytes stay in that copy, and
// the next start, or the next Save, offers them back for a file that is
// neither the old content nor the predicted new one.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "entry_record.h"

// A file's length and 64-bit FNV-1a hash (hashOf's), taken a block at a time.
struct FileSum {
  uint64_t size = 0;
  uint64_t hash = 14695981039346656037ull;

  void add(std::string_view bytes);
  bool operator==(const FileSum& other) const { return size == other.size && hash == other.hash; }
};

// The file at `path` summed through one handle; `prefix` also gets the sum of
// its first `prefixSize` bytes when not null. False with `error` (a file not
// there too).
bool sumFile(const char* path, FileSum& sum, DWORD& error, uint64_t prefixSize = 0,
             FileSum* prefix = nullptr);

// One Save's files in the temporary folder, by slot number: a record held
// open and unshared while the Save runs (which tells a live Save's slot from
// a killed one's), the trial's copy and the kept original.
struct SaveSlot {
  static constexpr int count = 8;
  int number = -1;
  HANDLE record = INVALID_HANDLE_VALUE;
  char folder[MAX_PATH] = "";
  char recordName[MAX_PATH] = "";
  char copyName[MAX_PATH] = "";
  char keptName[MAX_PATH] = "";
  // Why the slot could not be taken (the folder is then to be named).
  DWORD error = 0;

  // A free slot, its record made; a killed Save's leftovers in it removed.
  bool take();
  // Names slot `n`'s files; false when the folder is too long for them.
  bool name(int n);
  // Removes the slot's files, the record last; a failed removal is noted
  // for tellUnremovedCopies.
  void release();
  // Closes the record and leaves the files for the next start.
  void keep();
};

// What the last trial learnt: the file as copied, and as the writer left the
// copy. A real write is checked against it.
struct Prediction {
  bool valid = false;
  char path[textSize] = "";
  bool missing = false;  // the file was not there: nothing to put back
  FileSum before;
  FileSum after;
};
extern Prediction lastPrediction;

// Leftovers of killed Saves: removed where the file is the old or the
// predicted content, else the user is asked whether to put the original
// back. True when a file was put back (the rows may no longer match it).
bool offerKeptOriginals(HWND dialog);

// After the Save's checks (`write`: they let it write): writes `value` with
// a kept copy of the original, checks the file against the trial, puts the
// original back when it differs, and tells what went wrong, including
// copies that could not be removed. True when the file holds the write.
bool finishSave(HWND dialog, bool write, const char* path, const EntryRecord& record,
                const char* value);
