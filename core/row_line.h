// Where a row of the browser stands in its file, counted in the file's own
// lines (each ended by its LF), which is how the profile writer's changes are
// told: the scanner's rows are pieces of at most a field's length.
#pragma once

#include <cstdint>

struct RowLine {
  int32_t line = 0;        // the row's line of the file, 1 for the first; 0 when none
  int32_t headerLine = 0;  // the line of the header the row stands under; 0 when none
  bool piece = false;      // the row is a later piece of a line longer than a row

  // The row read with `sectionIndex` and `keyIndex` from the file at `path`,
  // as the scanner reads it now.
  void find(const char* path, int32_t sectionIndex, int32_t keyIndex);
};
