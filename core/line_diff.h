// What a write did to a file, told in whole lines: the file before and after
// are compared line by line (a line's bytes up to and with its LF) from both
// ends, and what lies between the equal lines at the top and the bottom is
// the change.
#pragma once

#include <cstdint>
#include <string_view>

struct LineDiff {
  enum Kind {
    unchanged,  // the same bytes
    oneLine,    // one line became one other line: line `line`
    newLines,   // `added` lines were put in before line `line`, nothing else
    manyLines,  // anything else
  };
  Kind kind = unchanged;
  // The first line (1-based, of the file before) that differs.
  int32_t line = 0;
  // The lines between the equal ones, before and after the write.
  int32_t removed = 0;
  int32_t added = 0;
  // Of the `removed` lines but line `own`, how many are found nowhere among
  // the `added` ones: the lines whose bytes the write did not keep, wherever
  // it put the rest. `firstLost` is the first of them (0 when none).
  int32_t lost = 0;
  int32_t firstLost = 0;

  // A last line without its LF that the write only ended is taken as kept.
  // `own`: the line the write was for (0: none).
  void compare(std::string_view before, std::string_view after, int32_t own = 0);
};

// 64-bit FNV-1a of `bytes`: wide enough that lines of a large file, or a
// whole file and its later state, are told apart by it.
uint64_t hashOf(std::string_view bytes);
