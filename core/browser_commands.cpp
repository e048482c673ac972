#include "core/browser_commands.h"

#include <cstring>

#include "core/own_text.h"
#include "resources/resource.h"
#include "shell/file_chooser.h"

namespace {

// "保存します" (saving) in code page 932, whatever this file's encoding.
const char saveCaption[] = "\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82\xB7";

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
  chooseFile(dialog, anchor().path);
  for (int r = 1; r < entryCount; ++r) std::memcpy(entryRecords[r].path, anchor().path, textSize);
  SetDlgItemTextA(dialog, IDC_PATH, anchor().path);
  send(dialog, IDC_SECTION_NEXT);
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

void saveRow(HWND dialog, int row) {
  EntryRecord& record = entryRecords[row];
  readBox(dialog, IDC_PATH, record.path);
  readBox(dialog, IDC_SECTION, record.section);
  readBox(dialog, IDC_KEY0 + row, record.key);
  readBox(dialog, IDC_VALUE0 + row, valueBuffer);
  char caption[ownTextSize];
  toActiveCodePage(saveCaption, caption);
  if (MessageBoxA(dialog, valueBuffer, caption, MB_OKCANCEL) != IDOK) return;
  // Always the anchor's file, whichever row is saved.
  writeProfileValue(anchor().path, record, valueBuffer);
}

}  // namespace

void readProfileValue(const char* path, const EntryRecord& record, char* buffer) {
  GetPrivateProfileStringA(record.section, record.key, record.defaultValue, buffer, textSize, path);
}

void writeProfileValue(const char* path, const EntryRecord& record, const char* text) {
  WritePrivateProfileStringA(record.section, record.key, text, path);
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
