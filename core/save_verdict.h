// When a Save writes, asks first or refuses: the one place for those rules,
// decided from what is known of the row and of the trial write into a copy
// of its file. A question names every line the write changes besides the
// row's own, every line it adds or removes, and every key whose value the
// reader no longer finds as it was.
#pragma once

#include <windows.h>

#include "entry_record.h"
#include "file_reports.h"
#include "row_line.h"
#include "save_trial.h"

// What is known of the row that is saved.
struct SaveRow {
  // Its section and key are its own, as the scanner read them from the file
  // that is written; its value box holds what it was filled with.
  bool namesShown = false;
  bool valueShown = false;
  // It stands before the file's first header.
  bool beforeSections = false;
  // Where it stands in the file written (no line: it was not read from it).
  RowLine place;
  // "key=value" as the row was filled, and the value to be written.
  char shownLine[2 * textSize] = "";
  const char* value = "";
  // The file looks written in another encoding than the one it is read in.
  bool otherEncoding = false;
};

struct SaveVerdict {
  enum Kind {
    write,
    nothingToWrite,  // with a notice in `text`, or none
    ask,             // the question in `text`; only OK writes
    refuse,          // the reason in `text`
    copyFailed,      // the trial's copy failed in its folder, with `error`
    saveFailed,      // the file could not be looked at or written, with `error`
  };
  Kind kind = write;
  DWORD error = 0;
  BoxText text;

  void decide(const SaveRow& row, const SaveTrial& trial);

 private:
  void refuseUnfound(const SaveRow& row);
  bool askAboutOwnLine(const SaveRow& row, const SaveTrial& trial);
  bool askAboutLanding(const SaveRow& row, const SaveTrial& trial);
  void nameChanges(const SaveTrial& trial);
};
