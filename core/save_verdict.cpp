// Every rule of when a Save writes, asks or refuses, and the words that
// name each change, kept together so that each rule has one place.
#include "save_verdict.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "messages.h"
#include "platform/include/profile_rules.h"

namespace {

constexpr size_t quotedBytes = 40;

// Where a character of `text` that starts at `at` ends, and whether the
// active code page holds it as a character a box can show.
size_t characterEnd(const char* text, size_t at, size_t length, bool& shown) {
  auto byte = static_cast<unsigned char>(text[at]);
  size_t end = at + 1;
  if (GetACP() == CP_UTF8) {
    while (end < length && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  } else if (IsDBCSLeadByte(byte) && end < length) {
    ++end;
  }
  WCHAR wide[4];
  int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text + at,
                                  static_cast<int>(end - at), wide, 4);
  // Control characters and private use stand for bytes that have none.
  bool printable = units == 2 || (units == 1 && !(wide[0] >= 0x7F && wide[0] < 0xA0) &&
                                  !(wide[0] >= 0xE000 && wide[0] <= 0xF8FF));
  shown = byte >= 0x20 && printable;
  return end;
}

// 「text」 with its bytes as the box shows them: a byte no character of the
// code page stands for (a control byte, a lead byte without its second) as
// <XX>; "..." after about quotedBytes; emptyLineWord for an empty line.
void addQuoted(BoxText& box, const char* text, size_t length, bool line = false) {
  char quoted[4 * quotedBytes + 16];
  size_t used = 0;
  if (length == 0 && line) {
    box.addOwn(emptyLineWord);
    return;
  }
  for (size_t at = 0; at < length && used < quotedBytes;) {
    bool shown = false;
    size_t end = characterEnd(text, at, length, shown);
    if (shown) {
      std::memcpy(quoted + used, text + at, end - at);
      used += end - at;
    } else {
      for (size_t i = at; i < end; ++i)
        used += std::snprintf(quoted + used, sizeof quoted - used, "<%02X>",
                              static_cast<unsigned char>(text[i]));
    }
    at = end;
    if (at < length && used >= quotedBytes) used += std::snprintf(quoted + used, 4, "...");
  }
  quoted[used] = '\0';
  box.addOwnFormat(quotedText, quoted);
}

// The text of `addQuoted`, as an argument of a format.
struct Quoted {
  BoxText box;
  Quoted(const char* text, size_t length, bool line = false) { addQuoted(box, text, length, line); }
  explicit Quoted(const char* text) { addQuoted(box, text, std::strlen(text)); }
  const char* c_str() const { return box.text; }
};

// Back to the start of the character that holds byte `at` of `text`, a
// lead byte before `at` with its second byte after it included.
size_t characterStart(const char* text, size_t at, size_t length) {
  size_t start = 0;
  while (start < at) {
    bool shown = false;
    size_t end = characterEnd(text, start, length, shown);
    if (end > at) break;
    start = end;
  }
  return start;
}

bool startsCharacter(const char* text, size_t at, size_t length) {
  return characterStart(text, at, length) == at;
}

void nameLine(BoxText& box, const LineChange& change) {
  long line = static_cast<long>(change.line);
  // A NUL is a byte of the line like any other.
  size_t before = std::min(change.beforeLength, sizeof change.before - 1);
  size_t after = std::min(change.afterLength, sizeof change.after - 1);
  switch (change.kind) {
    case LineChange::removed:
      box.addOwnFormat(lineRemovedText, line, Quoted(change.before, before, true).c_str());
      return;
    case LineChange::added:
      box.addOwnFormat(lineAddedText, static_cast<long>(change.afterLine),
                       Quoted(change.after, after, true).c_str());
      return;
    case LineChange::reformatted:
    case LineChange::changed:
      break;
  }
  if (before <= quotedBytes && after <= quotedBytes) {
    box.addOwnFormat(lineChangedText, line, Quoted(change.before, before, true).c_str(),
                     Quoted(change.after, after, true).c_str());
    return;
  }
  // A long line: the part that differs, after the start of the line.
  size_t head = 0;
  while (head < before && head < after && change.before[head] == change.after[head]) ++head;
  // The part that differs starts and ends at whole characters of both.
  head = std::min(characterStart(change.before, head, before),
                  characterStart(change.after, head, after));
  size_t tail = 0;
  while (tail < before - head && tail < after - head &&
         change.before[before - 1 - tail] == change.after[after - 1 - tail])
    ++tail;
  while (tail > 0 && !(startsCharacter(change.before, before - tail, before) &&
                       startsCharacter(change.after, after - tail, after)))
    --tail;
  Quoted start(change.before, head);
  Quoted was(change.before + head, before - head - tail);
  if (before - head - tail == 0 && after - head - tail == 0) {
    // The lines differ beyond what is held of them.
    box.addOwnFormat(lineLaterPartText, line, start.c_str(),
                     static_cast<unsigned long>(sizeof change.before - 1));
    return;
  }
  if (after - head - tail == 0) {
    box.addOwnFormat(linePartLostText, line, start.c_str(), was.c_str());
    return;
  }
  box.addOwnFormat(linePartChangedText, line, start.c_str(), was.c_str(),
                   Quoted(change.after + head, after - head - tail).c_str());
}

// A row of no line (the lookup row, or one whose names were typed) that
// changes one line or adds lines, and nothing else: what its typed names ask.
bool typedNamesOnly(const SaveTrial& trial) {
  const int32_t* counts = trial.diff.counts;
  if (counts[LineChange::removed] > 0 || counts[LineChange::reformatted] > 0) return false;
  if (trial.keyChangeCount > 0) return false;
  return counts[LineChange::changed] == 0 ||
         (counts[LineChange::changed] == 1 && counts[LineChange::added] == 0);
}

// The bytes of a line before its first '=', blanks at their ends aside.
std::string_view keyOfLine(const char* text, size_t length) {
  std::string_view line(text, std::min(length, LineChange::textSize - 1));
  return profile::trimmedBlanks(line.substr(0, line.find('=')));
}

bool startsWith(const char* text, size_t length, const char* start, size_t startLength) {
  return length >= startLength && std::memcmp(text, start, startLength) == 0;
}

}  // namespace

void SaveVerdict::decide(const SaveRow& row, const SaveTrial& trial) {
  kind = write;
  error = 0;
  text = BoxText();
  if (!trial.done && !trial.writerRefused) {
    kind = trial.failedFolder[0] != '\0' ? copyFailed : saveFailed;
    error = trial.error;
    return;
  }
  // The row's file is gone: a save would make a new one of this row alone.
  if (row.namesShown && trial.fileMissing) {
    kind = saveFailed;
    error = ERROR_FILE_NOT_FOUND;
    return;
  }
  // The row's own names that the reader does not find say more than the
  // writer's refusal of them (an indented header read as a row).
  if (row.namesShown && !trial.found) return refuseUnfound(row);
  if (!trial.done) {
    kind = saveFailed;
    error = trial.error;
    return;
  }
  // A new file holds nothing that could be lost.
  if (trial.fileMissing) return;
  const LineDiff& diff = trial.diff;
  if (diff.kind == LineDiff::unchanged) {
    kind = nothingToWrite;
    // A typed value that the file holds already, as it is stored: say so.
    if (!row.valueShown && trial.foundAfter)
      text.addOwnFormat(storedSameText, Quoted(row.value).c_str(),
                        Quoted(trial.storedAfter).c_str());
    return;
  }
  if (row.namesShown && row.valueShown && trial.readsAsBefore) {
    kind = nothingToWrite;
    return;
  }
  // The row's own section and key would be written as new lines.
  if (row.namesShown && diff.kind == LineDiff::newLines) return refuseUnfound(row);
  if (row.place.line <= 0 && typedNamesOnly(trial)) return;
  bool landing = askAboutLanding(row, trial);
  bool asked = landing || askAboutOwnLine(row, trial);
  if (diff.others() > 0) {
    if (!landing) text.addOwn(row.place.line > 0 && diff.ownChanged ? othersTooText : changesText);
    nameChanges(trial);
    asked = true;
  }
  if (!asked) return;
  if (row.otherEncoding) {
    text.addOwn(otherEncodingText);
    text.addOther("\n");
  }
  if (trial.byteOrderMark && !trial.textIsUtf8) text.addOwn(byteOrderMarkText);
  text.addOwn(askText);
  kind = ask;
}

// Where the row's own section and key are not what the profile functions
// find, a save would not change the row's line: nothing is written.
void SaveVerdict::refuseUnfound(const SaveRow& row) {
  kind = refuse;
  if (row.beforeSections) {
    text.addOwnFormat(beforeSectionsText);
  } else if (row.place.piece) {
    text.addOwnFormat(linePieceText, textSize - 1);
  } else {
    text.addOwnFormat(notFoundText);
    if (row.otherEncoding) {
      text.addOther("\n");
      text.addOwnFormat(otherEncodingText);
    }
  }
}

// The row's line stays, and others change: a key the user typed, or the
// row's key found earlier in its section.
bool SaveVerdict::askAboutLanding(const SaveRow& row, const SaveTrial& trial) {
  const LineDiff& diff = trial.diff;
  if (row.place.line <= 0 || diff.ownChanged || diff.others() == 0) return false;
  int32_t line = diff.namedCount > 0 ? diff.named[0].line : diff.line;
  if (row.namesShown && line > row.place.headerLine && line < row.place.line)
    text.addOwnFormat(earlierKeyText, static_cast<long>(line - row.place.headerLine));
  else
    text.addOwn(landingText);
  return true;
}

// The write lands on the row's own line, whose value the row may not have
// shown whole (a line is shown in pieces of a field, and the scanner stops
// at a Ctrl-Z or a NUL), or which another program may have changed since.
bool SaveVerdict::askAboutOwnLine(const SaveRow& row, const SaveTrial& trial) {
  const LineChange& own = trial.diff.own;
  if (!row.namesShown || !trial.diff.ownChanged) return false;
  size_t shown = std::strlen(row.shownLine);
  size_t held = std::strlen(own.before);  // of own.beforeLength bytes
  bool whole = held == own.beforeLength;
  if (whole && held == shown && std::memcmp(row.shownLine, own.before, held) == 0) {
    if (!row.valueShown) {
      // A typed value, but the writer rewrites the key too.
      if (keyOfLine(own.before, own.beforeLength) == keyOfLine(own.after, own.afterLength))
        return false;
      text.addOwn(ownKeyChangedText);
      nameLine(text, own);
      return true;
    }
    // Nothing of the row was edited: the change is the writer's own.
    text.addOwn(unkeptBytesText);
    nameLine(text, own);
    return true;
  }
  bool hidden = own.beforeLength > shown &&
                startsWith(own.before, held, row.shownLine, std::min(shown, held));
  if (hidden && trial.storedLength > std::strlen(row.value)) {
    char atLeast[ownTextSize];
    toActiveCodePage(trial.storedCut ? atLeastWord : "", atLeast);
    text.addOwnFormat(storedLongerText, static_cast<unsigned long>(trial.storedLength), atLeast,
                      static_cast<unsigned long>(std::strlen(row.value)));
    return true;
  }
  if (hidden) {
    char written[textSize];
    textStart(row.value, written);
    text.addOwnFormat(hiddenBytesText, static_cast<unsigned long>(own.beforeLength - shown),
                      written);
    return true;
  }
  char stored[textSize], written[textSize];
  textStart(trial.stored, stored);
  textStart(row.value, written);
  text.addOwnFormat(storedDiffersText, stored, written);
  return true;
}

void SaveVerdict::nameChanges(const SaveTrial& trial) {
  const LineDiff& diff = trial.diff;
  for (int i = 0; i < diff.namedCount; ++i) nameLine(text, diff.named[i]);
  int32_t unnamed = diff.others() - diff.counts[LineChange::reformatted] - diff.namedCount;
  if (unnamed > 0) text.addOwnFormat(moreLinesText, static_cast<long>(unnamed));
  if (diff.counts[LineChange::reformatted] > 0) {
    const LineChange& first = diff.firstReformatted;
    text.addOwnFormat(
        reformattedText, static_cast<long>(diff.counts[LineChange::reformatted]),
        static_cast<long>(first.line),
        Quoted(first.before, std::min(first.beforeLength, sizeof first.before - 1), true).c_str());
  }
  if (trial.keysUnchecked) text.addOwn(keysUncheckedText);
  for (int i = 0; i < trial.keyChangeCount; ++i) {
    const SaveTrial::KeyChange& key = trial.keyChanges[i];
    Quoted section(key.section), name(key.key);
    if (key.gone) {
      text.addOwnFormat(keyGoneText, section.c_str(), name.c_str());
    } else {
      text.addOwnFormat(keyValueText, section.c_str(), name.c_str(), Quoted(key.before).c_str(),
                        Quoted(key.after).c_str());
    }
  }
}
