// What a write did to a file, told in whole lines: the file before and after
// are compared line by line (a line's bytes up to and with its LF) from both
// ends, and what lies between the equal lines at the top and the bottom is
// the change. The lines in between are then paired up, so that each can be
// named in a question: changed, only re-spaced or re-ended, gone, or added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// One line of the change, its texts without their line ends, cut to a field.
struct LineChange {
  enum Kind {
    changed,      // other bytes than blanks and the line end
    reformatted,  // the same text, other blanks around it or another line end
    removed,      // gone, no line stands for it
    added,        // new, before line `line` of the file before
  };
  // A line is held up to this much, so that a change far into a long line
  // is still shown where it is.
  static constexpr size_t textSize = 4096;
  Kind kind = changed;
  int32_t line = 0;       // of the file before, 1-based
  int32_t afterLine = 0;  // where it stands in the file after
  char before[textSize] = "";
  size_t beforeLength = 0;  // all of it, also when cut
  char after[textSize] = "";
  size_t afterLength = 0;
};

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

  // The paired lines but line `own`: how many of each kind, the first
  // `namedSize` changed, removed or added ones in file order, to be named,
  // and the first that was only re-spaced or re-ended.
  static constexpr int namedSize = 6;
  int32_t counts[4] = {0, 0, 0, 0};  // by LineChange::Kind
  int32_t namedCount = 0;
  LineChange named[namedSize];
  LineChange firstReformatted;
  // What became of line `own`: whether it changed at all, and how.
  bool ownChanged = false;
  LineChange own;

  // `own`: the line the write was for (0: none).
  void compare(std::string_view before, std::string_view after, int32_t own = 0);
  // Lines besides `own` that change, go or are added.
  int32_t others() const { return counts[0] + counts[1] + counts[2] + counts[3]; }
};

// 64-bit FNV-1a of `bytes`: wide enough that lines of a large file, or a
// whole file and its later state, are told apart by it.
uint64_t hashOf(std::string_view bytes);
