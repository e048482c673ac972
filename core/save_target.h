// Where a row's Save would land, found before the write. The profile writer
// changes the first line that holds the key in the first section of that
// name (names compared without their blanks, ASCII letters in either case),
// which need not be the row's own line: the browser's rows number the lines
// as its scanner reads them, every header and every line of its own.
#pragma once

#include <cstdint>

#include "entry_record.h"

struct SaveTarget {
  enum Kind {
    ownLine,         // the row's own line, or a section or key the user typed
    earlierKey,      // the section holds the key first, on its line `line`
    earlierSection,  // a section of that name comes first, on file line `line`
    beforeSections,  // the row stands before the first header: no section holds it
    otherSection,    // the profile functions read the row's section by another name
    linePiece,       // the row is a later piece of a line longer than the field
  };
  Kind kind = ownLine;
  int32_t line = 0;
  // ownLine on the row's own line as the row shows it: the line's value as
  // the scanner read it (cut at the field, a Ctrl-Z or a NUL), for telling
  // whether the row showed all of what the file holds.
  bool rowLine = false;
  char lineValue[textSize] = "";

  // `row` gives the indices the row was filled from; `section` and `key` are
  // the boxes' texts. Looks at the file at `path` as it is now; a file that
  // cannot be read is left to the writer (ownLine).
  void find(const char* path, const EntryRecord& row, const char* section, const char* key);
};
