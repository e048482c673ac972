// The commands behind the dialog's buttons, one room as the dialog has one
// handler; the Save's rules are in save_verdict.cpp, its copies in
// save_journal.cpp, so what stays here are the steps.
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
#include "save_journal.h"
#include "save_trial.h"
#include "save_verdict.h"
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
// `kept`: what it gave back when filled, or when a save or a look-up took its
// text; any other text is the user's and in no file yet.
struct BoxFill {
  char filled[textSize];
  char shown[textSize];
  char kept[textSize];
};
BoxFill pathFill;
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

// The box now stands for `text`: what it gives back while untouched.
void rememberFill(HWND dialog, int id, const char* text, BoxFill& fill) {
  size_t n = strnlen(text, textSize - 1);
  std::memcpy(fill.filled, text, n);
  fill.filled[n] = '\0';
  readBox(dialog, id, fill.shown);
}

void fillBox(HWND dialog, int id, const char* text, BoxFill& fill) {
  SetDlgItemTextA(dialog, id, text);
  rememberFill(dialog, id, text, fill);
  std::memcpy(fill.kept, fill.shown, textSize);
}

void keepBox(HWND dialog, int id, BoxFill& fill) {
  readBox(dialog, id, fill.kept);
}

// The boxes of a row that a save has taken into the file; the path box only
// through row 0, whose file the anchor's is.
void keepRow(HWND dialog, int row) {
  if (row == 0) keepBox(dialog, IDC_PATH, pathFill);
  keepBox(dialog, IDC_SECTION, sectionFill);
  keepBox(dialog, IDC_KEY0 + row, keyFills[row]);
  keepBox(dialog, IDC_VALUE0 + row, valueFills[row]);
}

// Some box holds a text the user typed that no save took. Measured beyond
// the field, so that a long text does not pass for its start.
bool holdsTypedText(HWND dialog) {
  auto typed = [dialog](int id, const BoxFill& fill) {
    char text[measureSize];
    GetDlgItemTextA(dialog, id, text, measureSize);
    return std::strcmp(text, fill.kept) != 0;
  };
  if (typed(IDC_PATH, pathFill) || typed(IDC_SECTION, sectionFill)) return true;
  for (int r = 0; r < entryCount; ++r)
    if (typed(IDC_KEY0 + r, keyFills[r]) || typed(IDC_VALUE0 + r, valueFills[r])) return true;
  return false;
}

// Close, Esc and the title bar's close: typed texts are not dropped unasked.
void closeDialog(HWND dialog) {
  if (holdsTypedText(dialog) && showMessage(dialog, unsavedCloseText, nullptr, closeCaption,
                                            MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) != IDOK)
    return;
  EndDialog(dialog, 0);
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
  fillBox(dialog, IDC_PATH, anchor().path, pathFill);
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
  // Names typed to look a value up are no edit to lose.
  keepBox(dialog, IDC_SECTION, sectionFill);
  keepBox(dialog, IDC_KEY0, keyFills[0]);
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

enum class SaveStep { write, nothingToWrite, stop };

// What is known of row `row` for the verdict.
void describeRow(int row, bool namesShown, bool valueShown, bool rowFromFile, SaveRow& facts) {
  const EntryRecord& record = entryRecords[row];
  facts = SaveRow();
  facts.namesShown = namesShown;
  facts.valueShown = valueShown;
  facts.beforeSections = record.sectionIndex == 0;
  // A row read from the file written stands on a line of it, whatever is
  // typed into its boxes: a write that leaves that line is asked about.
  if (rowFromFile) facts.place.find(anchor().path, record.sectionIndex, record.keyIndex);
  std::snprintf(facts.shownLine, sizeof facts.shownLine, "%s=%s", keyFills[row].filled,
                valueFills[row].filled);
  facts.value = valueBuffer;
  facts.otherEncoding = looksLikeOtherEncoding(anchor().path);
}

// Lets the profile writer save into a copy of the file first, and acts on
// the verdict about what it did there.
SaveStep checkSave(HWND dialog, int row, bool namesShown, bool valueShown, bool rowFromFile) {
  const EntryRecord& record = entryRecords[row];
  static SaveRow facts;
  describeRow(row, namesShown, valueShown, rowFromFile, facts);
  static SaveTrial trial;
  askedSinceLook = false;
  // The trial reads and writes the whole file and may wait for another
  // program's lock: show that it is busy.
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  trial.run(anchor().path, record.section, record.key, valueBuffer, facts.place.line);
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  static SaveVerdict verdict;
  verdict.decide(facts, trial);
  switch (verdict.kind) {
    case SaveVerdict::write:
      return SaveStep::write;
    case SaveVerdict::nothingToWrite:
      if (verdict.text.length > 0)
        showMessage(dialog, nullptr, verdict.text.text, saveCaption, MB_ICONINFORMATION | MB_OK);
      return SaveStep::nothingToWrite;
    case SaveVerdict::refuse:
      showMessage(dialog, nullptr, verdict.text.text, errorCaption, MB_ICONERROR | MB_OK);
      return SaveStep::stop;
    case SaveVerdict::copyFailed:
      reportFailedCopy(dialog, trial.failedFolder, verdict.error);
      return SaveStep::stop;
    case SaveVerdict::saveFailed:
      reportFailedSave(dialog, anchor().path, verdict.error);
      return SaveStep::stop;
    case SaveVerdict::ask:
      break;
  }
  // Every question after the first can lose data: the warning sign, and
  // Cancel as the button Enter presses.
  askedSinceLook = true;
  if (!askBeforeLoss(dialog, nullptr, verdict.text.text)) return SaveStep::stop;
  // Another program may have changed the file while a question was up:
  // what was asked about is then looked at again.
  if (!trial.fileUnchanged(anchor().path))
    return checkSave(dialog, row, namesShown, valueShown, rowFromFile);
  return SaveStep::write;
}

// After a save, the row stands for what its line now holds, as it was
// before for what it was filled with.
void fillSavedRow(HWND dialog, int row) {
  EntryRecord& record = entryRecords[row];
  EntryRecord saved = record;
  saved.keyIndex = record.keyIndex - 1;
  saved.nextKey();
  if (std::strcmp(saved.section, record.section) != 0) return;
  rememberFill(dialog, IDC_KEY0 + row, saved.key, keyFills[row]);
  rememberFill(dialog, IDC_VALUE0 + row, saved.value, valueFills[row]);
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
  bool rowFromFile = std::strcmp(rowFile, anchor().path) == 0;
  bool namesShown = sectionShown && keyShown && rowFromFile;
  // A killed Save's file is put back first (its rows are then shown anew).
  if (offerKeptOriginals(dialog)) {
    send(dialog, IDC_REFRESH);
    return;
  }
  SaveStep step = checkSave(dialog, row, namesShown, valueShown, rowFromFile);
  if (step == SaveStep::nothingToWrite) keepRow(dialog, row);
  // Always the anchor's file, whichever row is saved.
  if (!finishSave(dialog, step == SaveStep::write, anchor().path, record, valueBuffer)) return;
  if (namesShown) fillSavedRow(dialog, row);
  keepRow(dialog, row);
}

}  // namespace

void readProfileValue(const char* path, const EntryRecord& record, char* buffer) {
  GetPrivateProfileStringA(record.section, record.key, record.defaultValue, buffer, textSize, path);
}

BOOL writeProfileValue(const char* path, const EntryRecord& record, const char* text) {
  return WritePrivateProfileStringA(record.section, record.key, text, path);
}

void startBoxes() {
  pathFill = {};
  sectionFill = {};
  for (BoxFill& fill : keyFills) fill = {};
  for (BoxFill& fill : valueFills) fill = {};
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
      closeDialog(dialog);
      break;
    default:
      break;
  }
}
