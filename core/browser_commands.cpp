#include "browser_commands.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "file_reports.h"
#include "encoding_guess.h"
#include "messages.h"
#include "own_text.h"
#include "row_line.h"
#include "save_trial.h"
#include "platform/include/profile_rules.h"
#include "resources/resource.h"

BOOL (*fileChooser)(HWND dialog, char* path);

bool chosenFileIsNew = false;

namespace {

// Box texts are measured in this much before Save reads them into fields:
// more than the field holds is too long however much more it is.
constexpr int measureSize = 4 * textSize;

// What the program put into a box, and what the box gave back for it. A box
// need not keep every byte of a file (the system's boxes go through Unicode):
// one that still gives back what it gave is untouched, and stands for the
// bytes it was filled with.
struct BoxFill {
  char filled[textSize];
  char shown[textSize];
};
BoxFill sectionFill;
BoxFill keyFills[entryCount];
BoxFill valueFills[entryCount];

EntryRecord& anchor() {
  return entryRecords[0];
}

void send(HWND dialog, int command) {
  SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

// Box texts are cut to the field: at most 259 bytes and a zero.
void readBox(HWND dialog, int id, char (&field)[textSize]) {
  GetDlgItemTextA(dialog, id, field, textSize);
}

void fillBox(HWND dialog, int id, const char* text, BoxFill& fill) {
  SetDlgItemTextA(dialog, id, text);
  size_t n = strnlen(text, textSize - 1);
  std::memcpy(fill.filled, text, n);
  fill.filled[n] = '\0';
  readBox(dialog, id, fill.shown);
}

// The box's text, or the bytes it was filled with while it is untouched;
// true for those.
bool readFilledBox(HWND dialog, int id, const BoxFill& fill, char (&field)[textSize]) {
  readBox(dialog, id, field);
  if (std::strcmp(field, fill.shown) != 0) return false;
  std::memcpy(field, fill.filled, textSize);
  return true;
}

void chooseProfileFile(HWND dialog) {
  for (EntryRecord& record : entryRecords) record.resetIndices();
  // A cancelled choice leaves the path as it was: the same file is reread.
  BOOL chosen = fileChooser(dialog, anchor().path);
  // Before the file is shown: the notice says how it will read.
  if (chosen) tellOtherEncoding(dialog, anchor().path);
  for (int r = 1; r < entryCount; ++r) std::memcpy(entryRecords[r].path, anchor().path, textSize);
  SetDlgItemTextA(dialog, IDC_PATH, anchor().path);
  // The reads wait a moment for a program that holds the file to give it up.
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  send(dialog, IDC_SECTION_NEXT);
  // The rows show what the scan left; the box says the file was not read. A
  // missing file is a new one the user agreed to create, until a read finds
  // it: one that was read and is gone is reported.
  DWORD error = anchor().path[0] == '\0' ? ERROR_SUCCESS : readError(anchor().path);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  if (anchor().path[0] == '\0') return;
  if (error == ERROR_FILE_NOT_FOUND && (chosen || chosenFileIsNew)) {
    chosenFileIsNew = true;
    return;
  }
  chosenFileIsNew = false;
  if (error != ERROR_SUCCESS) reportUnreadFile(dialog, anchor().path, error);
}

void stepSection(HWND dialog, int32_t step) {
  anchor().stepSection(step);
  // As it now stands: past the last section the locate has set it to 0.
  for (int r = 1; r < entryCount; ++r) entryRecords[r].sectionIndex = anchor().sectionIndex;
  send(dialog, IDC_REFRESH);
}

void nextPage(HWND dialog) {
  anchor().stepKey(entryCount);
  send(dialog, IDC_REFRESH);
}

void refreshRows(HWND dialog) {
  fillBox(dialog, IDC_SECTION, anchor().section, sectionFill);
  fillBox(dialog, IDC_KEY0, anchor().key, keyFills[0]);
  fillBox(dialog, IDC_VALUE0, anchor().value, valueFills[0]);
  for (int r = 1; r < entryCount; ++r) {
    EntryRecord& record = entryRecords[r];
    record.keyIndex = anchor().keyIndex + r - 1;
    record.nextKey();
    fillBox(dialog, IDC_KEY0 + r, record.key, keyFills[r]);
    fillBox(dialog, IDC_VALUE0 + r, record.value, valueFills[r]);
  }
}

void resetRows(HWND dialog) {
  fillBox(dialog, IDC_SECTION, emptyText, sectionFill);
  for (int r = 1; r < entryCount; ++r) {
    fillBox(dialog, IDC_VALUE0 + r, emptyText, valueFills[r]);
    fillBox(dialog, IDC_KEY0 + r, emptyText, keyFills[r]);
  }
}

// The section and key are looked up as typed: the value box holds what the
// reader gave. An empty value may be the default of a file that could not
// be read: the box then says why, and the value box keeps what it showed.
void loadValue(HWND dialog) {
  readBox(dialog, IDC_SECTION, anchor().section);
  readBox(dialog, IDC_KEY0, anchor().key);
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  readProfileValue(anchor().path, anchor(), valueBuffer);
  DWORD error =
      valueBuffer[0] == '\0' && anchor().path[0] != '\0' ? readError(anchor().path) : ERROR_SUCCESS;
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  if (error == ERROR_FILE_NOT_FOUND && chosenFileIsNew) error = ERROR_SUCCESS;
  if (error != ERROR_SUCCESS) {
    reportUnreadFile(dialog, anchor().path, error);
    return;
  }
  fillBox(dialog, IDC_VALUE0, valueBuffer, valueFills[0]);
}

// The box's text in bytes, exactly: the length calls may over-count
// double-byte text.
size_t boxLength(HWND dialog, int id) {
  char text[measureSize];
  GetDlgItemTextA(dialog, id, text, measureSize);
  return std::strlen(text);
}

// False once it has named the first box whose text the field would cut.
bool boxesFit(HWND dialog, int row) {
  struct SaveBox {
    int id;
    const char* name;
  };
  const SaveBox boxes[] = {{IDC_PATH, pathBoxName},
                           {IDC_SECTION, sectionBoxName},
                           {IDC_KEY0 + row, keyBoxName},
                           {IDC_VALUE0 + row, valueBoxName}};
  for (const SaveBox& box : boxes) {
    if (boxLength(dialog, box.id) < textSize) continue;
    char text[ownTextSize];
    std::snprintf(text, sizeof text, tooLongText, box.name, textSize - 1);
    showMessage(dialog, text, nullptr, errorCaption, MB_ICONERROR | MB_OK);
    return false;
  }
  return true;
}

// A question was shown since the file was last looked at.
bool askedSinceLook = false;

// Every question after the first can lose data: the warning sign, and
// Cancel as the button Enter presses.
bool ask(HWND dialog, const char* text) {
  askedSinceLook = true;
  return askBeforeLoss(dialog, nullptr, text);
}

void refuse(HWND dialog, const char* text) {
  showMessage(dialog, nullptr, text, errorCaption, MB_ICONERROR | MB_OK);
}

// Replacing a stored value longer than the user could see needs their word.
bool longerValueMayBeReplaced(HWND dialog, const SaveTrial& trial) {
  char atLeast[ownTextSize];
  toActiveCodePage(trial.storedCut ? atLeastWord : "", atLeast);
  BoxText text;
  text.addOwnFormat(storedLongerText, static_cast<unsigned long>(trial.storedLength), atLeast,
                    static_cast<unsigned long>(std::strlen(valueBuffer)));
  return ask(dialog, text.text);
}

// The write would change lines that were not edited: the system's writer
// may rewrite a whole file, and bytes of another code page do not survive.
bool otherLinesMayChange(HWND dialog, const SaveTrial& trial, const char* lead = nullptr) {
  BoxText text;
  if (lead != nullptr) {
    char line[textSize];
    textStart(trial.lineBefore, line);
    text.addOwnFormat(lead);
    text.addOther(line);
    text.addOther("\n");
  } else if (trial.diff.lost > 0) {
    char lost[textSize];
    textStart(trial.lostLine, lost);
    text.addOwnFormat(manyLinesText, static_cast<long>(trial.diff.lost),
                      static_cast<long>(trial.diff.firstLost));
    text.addOther(lost);
    text.addOther("\n");
  }
  if (trial.diff.added > trial.diff.removed)
    text.addOwnFormat(addedLinesText, static_cast<long>(trial.diff.added - trial.diff.removed));
  if (looksLikeOtherEncoding(anchor().path)) {
    text.addOwnFormat(otherEncodingText);
    text.addOther("\n");
  }
  text.addOwnFormat(askText);
  return ask(dialog, text.text);
}

// The write lands on the row's own line, whose value the row may not have
// shown whole (a line is shown in pieces of a field, and the scanner stops
// at a Ctrl-Z or a NUL).
// `untouched`: nothing of the row was edited, so a change at all is the
// writer's own.
bool ownLineMayBeWritten(HWND dialog, int row, const SaveTrial& trial, bool untouched) {
  char shown[2 * textSize];
  int length =
      std::snprintf(shown, sizeof shown, "%s=%s", keyFills[row].filled, valueFills[row].filled);
  if (static_cast<size_t>(length) == trial.lineBeforeLength &&
      std::memcmp(shown, trial.lineBefore, trial.lineBeforeLength) == 0) {
    if (!untouched) return true;
    return otherLinesMayChange(dialog, trial, unkeptBytesText);
  }
  if (trial.storedLength > std::strlen(valueBuffer)) return longerValueMayBeReplaced(dialog, trial);
  // The row showed the start of its line: what follows goes too.
  if (static_cast<size_t>(length) < trial.lineBeforeLength &&
      std::memcmp(shown, trial.lineBefore, static_cast<size_t>(length)) == 0) {
    char written[textSize];
    textStart(valueBuffer, written);
    BoxText text;
    text.addOwnFormat(
        hiddenBytesText,
        static_cast<unsigned long>(trial.lineBeforeLength - static_cast<size_t>(length)), written);
    return ask(dialog, text.text);
  }
  char stored[textSize], written[textSize];
  textStart(trial.stored, stored);
  textStart(valueBuffer, written);
  BoxText text;
  text.addOwnFormat(storedDiffersText, stored, written);
  return ask(dialog, text.text);
}

// The write lands on another line than the row's.
bool otherLineMayBeWritten(HWND dialog, const RowLine& place, const SaveTrial& trial) {
  int32_t line = trial.diff.line;
  BoxText text;
  if (line > place.headerLine && line < place.line) {
    text.addOwnFormat(earlierKeyText, static_cast<long>(line - place.headerLine));
  } else {
    char before[textSize];
    textStart(trial.lineBefore, before);
    text.addOwnFormat(otherLineText, static_cast<long>(line), static_cast<long>(line), before);
  }
  return ask(dialog, text.text);
}

// Where the row's own section and key are not what the profile functions
// find, a save would not change the row's line: nothing is written.
void refuseUnfound(HWND dialog, const EntryRecord& record, const RowLine& place) {
  BoxText text;
  if (record.sectionIndex == 0) {
    text.addOwnFormat(beforeSectionsText);
  } else if (place.piece) {
    text.addOwnFormat(linePieceText, textSize - 1);
  } else {
    text.addOwnFormat(notFoundText);
    if (looksLikeOtherEncoding(anchor().path)) {
      text.addOther("\n");
      text.addOwnFormat(otherEncodingText);
    }
  }
  refuse(dialog, text.text);
}

enum class SaveStep { write, nothingToWrite, stop };

// Lets the profile writer save into a copy of the file first, and looks at
// what it did there. `namesShown`: the section and key are the row's own, as
// the scanner read them; `valueShown`: so is the value.
// What a trial that did not get as far as a compare says: true once a box
// has said why nothing is written.
bool trialStopped(HWND dialog, const EntryRecord& record, const RowLine& place,
                  const SaveTrial& trial, bool namesShown) {
  // A file that cannot be read is why its key is not found.
  if (!trial.done && !trial.writerRefused) {
    if (trial.failedFolder[0] != '\0')
      reportFailedCopy(dialog, trial.failedFolder, trial.error);
    else
      reportFailedSave(dialog, anchor().path, trial.error);
    return true;
  }
  // The row's file is gone: a save would make a new one of this row alone.
  if (namesShown && trial.fileMissing) {
    reportFailedSave(dialog, anchor().path, ERROR_FILE_NOT_FOUND);
    return true;
  }
  // The row's own names that the reader does not find say more than the
  // writer's refusal of them (an indented header read as a row).
  if (namesShown && !trial.found) {
    refuseUnfound(dialog, record, place);
    return true;
  }
  if (!trial.done) {
    reportFailedSave(dialog, anchor().path, trial.error);
    return true;
  }
  return false;
}

// What the compare shows, asked about or refused where it is not what the
// user edited; true when the write may go on.
bool changeAccepted(HWND dialog, int row, const RowLine& place, const SaveTrial& trial,
                    bool namesShown, bool valueShown) {
  const EntryRecord& record = entryRecords[row];
  switch (trial.diff.kind) {
    case LineDiff::unchanged:
      return true;
    case LineDiff::oneLine:
      if (namesShown && trial.diff.line == place.line)
        return ownLineMayBeWritten(dialog, row, trial, valueShown);
      if (namesShown) return otherLineMayBeWritten(dialog, place, trial);
      {
        // A key typed over another line: the row's boxes could have shown
        // this much of its value.
        size_t shown = textSize - 1 - std::min<size_t>(std::strlen(record.key) + 1, textSize - 1);
        if (trial.storedLength > std::strlen(valueBuffer) && trial.storedLength > shown)
          return longerValueMayBeReplaced(dialog, trial);
      }
      return true;
    case LineDiff::newLines:
      // A section or key the user typed is new to the file; the row's own
      // would not be.
      if (!namesShown) return true;
      refuseUnfound(dialog, record, place);
      return false;
    case LineDiff::manyLines:
      return otherLinesMayChange(dialog, trial);
  }
  return false;
}

SaveStep checkSave(HWND dialog, int row, bool namesShown, bool valueShown) {
  const EntryRecord& record = entryRecords[row];
  RowLine place;
  if (namesShown) place.find(anchor().path, record.sectionIndex, record.keyIndex);
  static SaveTrial trial;
  askedSinceLook = false;
  // The trial reads and writes the whole file and may wait for another
  // program's lock: show that it is busy.
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  trial.run(anchor().path, record.section, record.key, valueBuffer, place.line);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  if (trialStopped(dialog, record, place, trial, namesShown)) return SaveStep::stop;
  if (trial.diff.kind == LineDiff::unchanged) return SaveStep::nothingToWrite;
  if (namesShown && valueShown && trial.readsAsBefore) return SaveStep::nothingToWrite;
  if (!changeAccepted(dialog, row, place, trial, namesShown, valueShown)) return SaveStep::stop;
  // Another program may have changed the file while a question was up:
  // what was asked about is then looked at again.
  if (askedSinceLook && !trial.fileUnchanged(anchor().path))
    return checkSave(dialog, row, namesShown, valueShown);
  return SaveStep::write;
}

// Before the question: a key the writer must refuse is named at once.
bool keyGiven(HWND dialog, int row) {
  char key[textSize];
  readBox(dialog, IDC_KEY0 + row, key);
  if (!profile::isBlankKey(key)) return true;
  showMessage(dialog, key[0] == '\0' ? emptyKeyText : blankKeyText, nullptr, errorCaption,
              MB_ICONWARNING | MB_OK);
  return false;
}

void saveRow(HWND dialog, int row) {
  // Nothing changes for a text the field would cut, not even the record.
  if (!boxesFit(dialog, row) || !keyGiven(dialog, row)) return;
  EntryRecord& record = entryRecords[row];
  // The row's texts are the file's own only where the row was read from the
  // file that is written.
  char rowFile[textSize];
  std::memcpy(rowFile, record.path, textSize);
  readBox(dialog, IDC_PATH, record.path);
  bool sectionShown = readFilledBox(dialog, IDC_SECTION, sectionFill, record.section);
  bool keyShown = readFilledBox(dialog, IDC_KEY0 + row, keyFills[row], record.key);
  bool valueShown = readFilledBox(dialog, IDC_VALUE0 + row, valueFills[row], valueBuffer);
  if (showMessage(dialog, nullptr, valueBuffer, saveCaption, MB_OKCANCEL) != IDOK) return;
  bool namesShown = sectionShown && keyShown && std::strcmp(rowFile, anchor().path) == 0;
  if (checkSave(dialog, row, namesShown, valueShown) != SaveStep::write) return;
  // Always the anchor's file, whichever row is saved. A writer that fails
  // without a reason must not be given an older one.
  // The writer may wait for another program's lock: show that it is busy.
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  SetLastError(0);
  BOOL written = writeProfileValue(anchor().path, record, valueBuffer);
  DWORD error = GetLastError();
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  if (!written) reportFailedSave(dialog, anchor().path, error);
}

}  // namespace

void readProfileValue(const char* path, const EntryRecord& record, char* buffer) {
  GetPrivateProfileStringA(record.section, record.key, record.defaultValue, buffer, textSize, path);
}

BOOL writeProfileValue(const char* path, const EntryRecord& record, const char* text) {
  return WritePrivateProfileStringA(record.section, record.key, text, path);
}

void runCommand(HWND dialog, int command) {
  if (command >= IDC_SAVE0 && command < IDC_SAVE0 + entryCount) {
    saveRow(dialog, command - IDC_SAVE0);
    return;
  }
  switch (command) {
    case IDC_FILE:
      chooseProfileFile(dialog);
      break;
    case IDC_SECTION_NEXT:
      stepSection(dialog, +1);
      break;
    case IDC_SECTION_PREV:
      stepSection(dialog, -1);
      break;
    case IDC_PAGE_NEXT:
      nextPage(dialog);
      break;
    case IDC_REFRESH:
      refreshRows(dialog);
      break;
    case IDC_RESET:
      resetRows(dialog);
      break;
    case IDC_LOAD:
      loadValue(dialog);
      break;
    case IDCANCEL:
      EndDialog(dialog, 0);
      break;
    default:
      break;
  }
}
