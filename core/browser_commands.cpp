#include "browser_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "file_reports.h"
#include "messages.h"
#include "own_text.h"
#include "save_target.h"
#include "resources/resource.h"

BOOL (*fileChooser)(HWND dialog, char* path);

bool chosenFileIsNew = false;

namespace {

// Box texts are measured in this much before Save reads them into fields:
// more than the field holds is too long however much more it is.
constexpr int measureSize = 4 * textSize;

// A stored value is read whole up to this size, to tell whether the field
// would cut it; a longer one is said to be at least this long.
char storedValue[64 * 1024];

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

void chooseProfileFile(HWND dialog) {
  for (EntryRecord& record : entryRecords) record.resetIndices();
  // A cancelled choice leaves the path as it was: the same file is reread.
  BOOL chosen = fileChooser(dialog, anchor().path);
  // Before the file is shown: the notice says how it will read.
  if (chosen) tellOtherEncoding(dialog, anchor().path);
  for (int r = 1; r < entryCount; ++r) std::memcpy(entryRecords[r].path, anchor().path, textSize);
  SetDlgItemTextA(dialog, IDC_PATH, anchor().path);
  send(dialog, IDC_SECTION_NEXT);
  // The rows show what the scan left; the box says the file was not read. A
  // missing file is a new one the user agreed to create, until a read finds
  // it: one that was read and is gone is reported.
  if (anchor().path[0] == '\0') return;
  DWORD error = readError(anchor().path);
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
  SetDlgItemTextA(dialog, IDC_SECTION, anchor().section);
  SetDlgItemTextA(dialog, IDC_KEY0, anchor().key);
  SetDlgItemTextA(dialog, IDC_VALUE0, anchor().value);
  for (int r = 1; r < entryCount; ++r) {
    EntryRecord& record = entryRecords[r];
    record.keyIndex = anchor().keyIndex + r - 1;
    record.nextKey();
    SetDlgItemTextA(dialog, IDC_KEY0 + r, record.key);
    SetDlgItemTextA(dialog, IDC_VALUE0 + r, record.value);
  }
}

void resetRows(HWND dialog) {
  SetDlgItemTextA(dialog, IDC_SECTION, emptyText);
  for (int r = 1; r < entryCount; ++r) {
    SetDlgItemTextA(dialog, IDC_VALUE0 + r, emptyText);
    SetDlgItemTextA(dialog, IDC_KEY0 + r, emptyText);
  }
}

void loadValue(HWND dialog) {
  readBox(dialog, IDC_SECTION, anchor().section);
  readBox(dialog, IDC_KEY0, anchor().key);
  readProfileValue(anchor().path, anchor(), valueBuffer);
  SetDlgItemTextA(dialog, IDC_VALUE0, valueBuffer);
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

// The value as the profile reader gives it: without its outer blanks and
// one pair of matching quotes.
std::string_view readerView(const char* value) {
  std::string_view text(value);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.size() >= 2 && text.front() == text.back() &&
      (text.front() == '"' || text.front() == '\''))
    text = text.substr(1, text.size() - 2);
  return text;
}

// A stored value longer than what the row showed of its line (a line is read
// in pieces of a field, and the scanner stops at a Ctrl-Z or a NUL) was never
// seen whole: replacing it with shorter text needs the user's word.
bool storedValueMayBeReplaced(HWND dialog, const EntryRecord& record, const SaveTarget& target) {
  DWORD stored = GetPrivateProfileStringA(record.section, record.key, record.defaultValue,
                                          storedValue, sizeof storedValue, anchor().path);
  size_t written = std::strlen(valueBuffer);
  if (target.rowLine) {
    if (readerView(target.lineValue) == std::string_view(storedValue, stored)) return true;
  } else {
    // Another line's value: the row's boxes could have shown this much of it.
    size_t shown = textSize - 1 - std::min<size_t>(std::strlen(record.key) + 1, textSize - 1);
    if (stored <= written || stored <= shown) return true;
  }
  // A value cut to the buffer is that long at least (one byte less when the
  // cut would have split a double-byte character).
  bool cut = stored + 2 >= sizeof storedValue;
  char text[ownTextSize];
  std::snprintf(text, sizeof text, storedLongerText, static_cast<unsigned long>(stored),
                cut ? atLeastWord : "", static_cast<unsigned long>(written));
  return askBeforeLoss(dialog, text);
}

// A save changes the first line of the file that holds the key in the first
// section of that name. Where that is not the row's own line, the user is
// asked; where the row's section has no name the profile functions would
// find, nothing is written. False when nothing may be written.
bool saveTargetAccepted(HWND dialog, const SaveTarget& target) {
  char text[ownTextSize];
  switch (target.kind) {
    case SaveTarget::ownLine:
      return true;
    case SaveTarget::earlierKey:
    case SaveTarget::earlierSection:
      std::snprintf(text, sizeof text,
                    target.kind == SaveTarget::earlierKey ? earlierKeyText : earlierSectionText,
                    static_cast<long>(target.line));
      return askBeforeLoss(dialog, text);
    case SaveTarget::beforeSections:
      std::snprintf(text, sizeof text, "%s", beforeSectionsText);
      break;
    case SaveTarget::otherSection:
      std::snprintf(text, sizeof text, "%s", otherSectionText);
      break;
    case SaveTarget::linePiece:
      std::snprintf(text, sizeof text, linePieceText, textSize - 1);
      break;
  }
  showMessage(dialog, text, nullptr, errorCaption, MB_ICONERROR | MB_OK);
  return false;
}

// Before the question: a key the writer must refuse is named at once.
bool keyGiven(HWND dialog, int row) {
  char key[textSize];
  readBox(dialog, IDC_KEY0 + row, key);
  if (key[std::strspn(key, " \t")] != '\0') return true;
  showMessage(dialog, key[0] == '\0' ? emptyKeyText : blankKeyText, nullptr, errorCaption,
              MB_ICONWARNING | MB_OK);
  return false;
}

void saveRow(HWND dialog, int row) {
  // Nothing changes for a text the field would cut, not even the record.
  if (!boxesFit(dialog, row) || !keyGiven(dialog, row)) return;
  EntryRecord& record = entryRecords[row];
  readBox(dialog, IDC_PATH, record.path);
  readBox(dialog, IDC_SECTION, record.section);
  readBox(dialog, IDC_KEY0 + row, record.key);
  readBox(dialog, IDC_VALUE0 + row, valueBuffer);
  if (showMessage(dialog, nullptr, valueBuffer, saveCaption, MB_OKCANCEL) != IDOK) return;
  SaveTarget target;
  target.find(anchor().path, record, record.section, record.key);
  if (!saveTargetAccepted(dialog, target)) return;
  if (!storedValueMayBeReplaced(dialog, record, target)) return;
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
