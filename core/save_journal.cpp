// One file for a Save's copies, from taking a slot to offering a kept
// original back: the record's format, the check after the write and the
// putting back share its helpers and its note of copies not removed.
#include "save_journal.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "browser_commands.h"
#include "file_reports.h"
#include "messages.h"
#include "own_text.h"

Prediction lastPrediction;

namespace {

constexpr DWORD blockSize = 64 * 1024;

// The file work runs under the busy cursor; a box, under the arrow.
void busy() {
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
}

void idle() {
  SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

int box(HWND dialog, const char* own, const char* other, const char* caption, UINT type) {
  idle();
  int answer = showMessage(dialog, own, other, caption, type);
  busy();
  return answer;
}

void failedSave(HWND dialog, const char* path, DWORD error) {
  idle();
  reportFailedSave(dialog, path, error);
  busy();
}
void failedCopy(HWND dialog, const char* folder, DWORD error) {
  idle();
  reportFailedCopy(dialog, folder, error);
  busy();
}

const char recordHead[] = "vantrel save record 1\n";

// The first copy that could not be removed since the last box about it.
char unremoved[MAX_PATH] = "";
DWORD unremovedError = 0;

void removeFile(const char* name) {
  if (name[0] == '\0' || DeleteFileA(name)) return;
  DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || unremoved[0] != '\0')
    return;
  std::snprintf(unremoved, sizeof unremoved, "%s", name);
  unremovedError = error;
}

HANDLE openToRead(const char* path) {
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool fileThere(const char* path) {
  HANDLE file = openToRead(path);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_FILE_NOT_FOUND;
  CloseHandle(file);
  return true;
}

// Writes all of `size` bytes; false with `error`.
bool writeAll(HANDLE file, const char* data, DWORD size, DWORD& error) {
  while (size > 0) {
    DWORD wrote = 0;
    if (!WriteFile(file, data, size, &wrote, nullptr) || wrote == 0) {
      error = GetLastError();
      if (error == 0) error = ERROR_WRITE_FAULT;
      return false;
    }
    data += wrote;
    size -= wrote;
  }
  return true;
}

// Copies what `from` holds from its position to `to`, a block at a time.
// `readError`: the failure was the read's.
bool copyAll(HANDLE from, HANDLE to, FileSum& sum, DWORD& error, bool& readError) {
  std::unique_ptr<char[]> block(new char[blockSize]);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(from, block.get(), blockSize, &got, nullptr)) {
      error = GetLastError();
      readError = true;
      return false;
    }
    if (got == 0) return true;
    sum.add(std::string_view(block.get(), got));
    if (!writeAll(to, block.get(), got, error)) {
      readError = false;
      return false;
    }
  }
}

// A record's content: the sums before and after, and the file's path.
bool parseRecord(const char* text, size_t size, Prediction& out) {
  size_t head = sizeof recordHead - 1;
  if (size <= head || std::memcmp(text, recordHead, head) != 0) return false;
  const char* line = text + head;
  const char* end = static_cast<const char*>(std::memchr(line, '\n', size - head));
  if (end == nullptr) return false;
  std::string_view numbers(line, static_cast<size_t>(end - line));
  char copy[128];
  if (numbers.size() >= sizeof copy) return false;
  std::memcpy(copy, numbers.data(), numbers.size());
  copy[numbers.size()] = '\0';
  if (std::sscanf(copy, "%" SCNx64 " %" SCNx64 " %" SCNx64 " %" SCNx64, &out.before.size,
                  &out.before.hash, &out.after.size, &out.after.hash) != 4)
    return false;
  size_t pathSize = size - static_cast<size_t>(end + 1 - text);
  if (pathSize == 0 || pathSize >= sizeof out.path) return false;
  std::memcpy(out.path, end + 1, pathSize);
  out.path[pathSize] = '\0';
  out.valid = std::strlen(out.path) == pathSize;
  return out.valid;
}

// Writes the record before the real write and makes it durable, with the
// kept copy it names.
bool armRecord(SaveSlot& slot, const Prediction& prediction, DWORD& error) {
  char text[sizeof recordHead + 80 + textSize];
  int n = std::snprintf(text, sizeof text,
                        "%s%016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n%s",
                        recordHead, prediction.before.size, prediction.before.hash,
                        prediction.after.size, prediction.after.hash, prediction.path);
  if (!writeAll(slot.record, text, static_cast<DWORD>(n), error)) return false;
  if (!FlushFileBuffers(slot.record)) {
    error = GetLastError();
    return false;
  }
  return true;
}

// Puts the kept copy's bytes back over the file, in place and never cut
// first: a kill on the way leaves the copy and its record for the next
// start. True once the file holds them whole.
bool putBack(const char* path, const char* kept, const FileSum& original, DWORD& error) {
  HANDLE from = openToRead(kept);
  if (from == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  HANDLE to =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (to == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    CloseHandle(from);
    return false;
  }
  FileSum sum;
  bool readError = false;
  bool ok = copyAll(from, to, sum, error, readError) && sum == original;
  if (ok && (!SetEndOfFile(to) || !FlushFileBuffers(to))) {
    error = GetLastError();
    ok = false;
  }
  if (!CloseHandle(to) && ok) {
    error = GetLastError();
    ok = false;
  }
  CloseHandle(from);
  if (!ok) {
    if (error == 0) error = ERROR_WRITE_FAULT;
    return false;
  }
  FileSum now;
  if (!sumFile(path, now, error)) return false;
  if (!(now == original)) {
    error = ERROR_WRITE_FAULT;
    return false;
  }
  return true;
}

void tellNotPutBack(HWND dialog, const char* path, const char* kept, DWORD error) {
  char file[textSize], copy[textSize];
  shortenPath(path, file);
  shortenPath(kept, copy);
  BoxText text;
  text.addOwnFormat(notPutBackText, file, copy);
  addReason(text, error);
  box(dialog, nullptr, text.text, errorCaption, MB_ICONERROR | MB_OK);
}

void tellUnremovedCopies(HWND dialog) {
  if (unremoved[0] == '\0') return;
  char copy[textSize];
  shortenPath(unremoved, copy);
  BoxText text;
  text.addOwnFormat(unremovedCopyText, copy);
  addReason(text, unremovedError);
  unremoved[0] = '\0';
  box(dialog, nullptr, text.text, errorCaption, MB_ICONWARNING | MB_OK);
}

// The last real write left the file as the trial predicted.
bool savedAsPredicted = false;

// The real write and its check; the slot is taken and the kept copy made.
void writeChecked(HWND dialog, SaveSlot& slot, const char* path, const EntryRecord& record,
                  const char* value) {
  DWORD error = 0;
  if (!armRecord(slot, lastPrediction, error)) {
    failedCopy(dialog, slot.folder, error);
    slot.release();
    return;
  }
  // A writer that fails without a reason must not be given an older one.
  // The writer may wait for another program's lock: show that it is busy.
  SetLastError(0);
  BOOL written = writeProfileValue(path, record, value);
  DWORD writeError = GetLastError();
  FileSum now, start;
  bool read = sumFile(path, now, error, lastPrediction.after.size, &start);
  // Lines another program appended meanwhile are theirs, and stay.
  if (read && (now == lastPrediction.after ||
               (now.size > lastPrediction.after.size && start == lastPrediction.after))) {
    slot.release();
    if (!written) failedSave(dialog, path, writeError);
    savedAsPredicted = written;
    return;
  }
  if (read && now == lastPrediction.before) {
    slot.release();
    if (written) {
      BoxText text;
      text.addOwn(notSavedText);
      char file[textSize];
      shortenPath(path, file);
      text.addOwn(fileLabel);
      text.addOther(file);
      text.addOther("\n");
      text.addOwn(unchangedAfterWriteText);
      box(dialog, nullptr, text.text, errorCaption, MB_ICONERROR | MB_OK);
    } else {
      failedSave(dialog, path, writeError);
    }
    return;
  }
  bool back = putBack(path, slot.keptName, lastPrediction.before, error);
  if (!back) {
    slot.keep();
    tellNotPutBack(dialog, path, slot.keptName, error);
    return;
  }
  slot.release();
  char file[textSize];
  shortenPath(path, file);
  BoxText text;
  text.addOwnFormat(putBackText, file);
  box(dialog, nullptr, text.text, errorCaption, MB_ICONERROR | MB_OK);
}

// A file that was not there has nothing to keep or put back.
void writeNewFile(HWND dialog, const char* path, const EntryRecord& record, const char* value) {
  FileSum now;
  DWORD error = 0;
  if (sumFile(path, now, error) ||
      (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) {
    box(dialog, changedMeanwhileText, nullptr, errorCaption, MB_ICONERROR | MB_OK);
    return;
  }
  SetLastError(0);
  BOOL written = writeProfileValue(path, record, value);
  DWORD writeError = GetLastError();
  bool read = sumFile(path, now, error);
  savedAsPredicted = written && read && now == lastPrediction.after;
  if (savedAsPredicted) return;
  failedSave(dialog, path, written ? ERROR_WRITE_FAULT : writeError);
}

void writeAndVerify(HWND dialog, const char* path, const EntryRecord& record, const char* value) {
  if (lastPrediction.valid && lastPrediction.missing &&
      std::strcmp(lastPrediction.path, path) == 0) {
    writeNewFile(dialog, path, record, value);
    return;
  }
  SaveSlot slot;
  if (!slot.take()) {
    failedCopy(dialog, slot.folder, slot.error);
    return;
  }
  DWORD error = 0;
  HANDLE file = openToRead(path);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    slot.release();
    failedSave(dialog, path, error);
    return;
  }
  HANDLE kept = CreateFileA(slot.keptName, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  FileSum sum;
  bool readError = false;
  bool copied = kept != INVALID_HANDLE_VALUE;
  if (!copied) error = GetLastError();
  copied = copied && copyAll(file, kept, sum, error, readError);
  if (copied && !FlushFileBuffers(kept)) {
    error = GetLastError();
    copied = false;
  }
  if (kept != INVALID_HANDLE_VALUE && !CloseHandle(kept) && copied) {
    error = GetLastError();
    copied = false;
  }
  CloseHandle(file);
  if (!copied) {
    slot.release();
    if (readError)
      failedSave(dialog, path, error);
    else
      failedCopy(dialog, slot.folder, error);
    return;
  }
  // The trial's prediction holds only for the bytes it was made from.
  if (!lastPrediction.valid || std::strcmp(lastPrediction.path, path) != 0 ||
      !(sum == lastPrediction.before)) {
    slot.release();
    box(dialog, changedMeanwhileText, nullptr, errorCaption, MB_ICONERROR | MB_OK);
    return;
  }
  writeChecked(dialog, slot, path, record, value);
}

}  // namespace

void FileSum::add(std::string_view bytes) {
  for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  size += bytes.size();
}

bool sumFile(const char* path, FileSum& sum, DWORD& error, uint64_t prefixSize, FileSum* prefix) {
  sum = FileSum();
  if (prefix != nullptr) *prefix = FileSum();
  HANDLE file = openToRead(path);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  std::unique_ptr<char[]> block(new char[blockSize]);
  bool ok = true;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, block.get(), blockSize, &got, nullptr)) {
      error = GetLastError();
      ok = false;
      break;
    }
    if (got == 0) break;
    if (prefix != nullptr && sum.size < prefixSize) {
      uint64_t part = std::min<uint64_t>(got, prefixSize - sum.size);
      prefix->add(std::string_view(block.get(), static_cast<size_t>(part)));
    }
    sum.add(std::string_view(block.get(), got));
  }
  CloseHandle(file);
  return ok;
}

bool SaveSlot::name(int n) {
  number = n;
  const char* leaves[] = {"rec", "new", "old"};
  char* names[] = {recordName, copyName, keptName};
  for (int i = 0; i < 3; ++i) {
    int length = std::snprintf(names[i], MAX_PATH, "%svantrel-save-%d.%s", folder, n, leaves[i]);
    if (length < 0 || length >= MAX_PATH) {
      error = ERROR_FILENAME_EXCED_RANGE;
      return false;
    }
  }
  return true;
}

namespace {

// The temporary folder and the folders above it that are not there yet: the
// user's own one of copies is made at the first Save, not at the start.
void makeFolder(const char* folder) {
  char path[MAX_PATH];
  size_t length = strnlen(folder, MAX_PATH - 1);
  for (size_t i = 1; i <= length; ++i) {
    if (i < length && folder[i] != '/' && folder[i] != '\\') continue;
    std::memcpy(path, folder, i);
    path[i] = '\0';
    if (i > 0 && (path[i - 1] == ':' || GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES))
      continue;
    CreateDirectoryA(path, nullptr);
  }
}

}  // namespace

bool SaveSlot::take() {
  DWORD length = GetTempPathA(MAX_PATH, folder);
  if (length == 0 || length >= MAX_PATH) {
    error = length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    if (length >= MAX_PATH) {
      // Too long to name a copy in; its start is enough to tell which it is.
      std::unique_ptr<char[]> longer(new char[length + 1]);
      if (GetTempPathA(length + 1, longer.get()) > 0)
        std::snprintf(folder, sizeof folder, "%s", longer.get());
    }
    if (error == 0) error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  makeFolder(folder);
  for (int n = 0; n < count; ++n) {
    if (!name(n)) return false;
    for (int attempt = 0; attempt < 2; ++attempt) {
      record = CreateFileA(recordName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
      if (record != INVALID_HANDLE_VALUE) {
        // A copy beside no record was left by a removal that failed.
        removeFile(copyName);
        removeFile(keptName);
        return true;
      }
      error = GetLastError();
      if (error != ERROR_FILE_EXISTS) return false;
      // A killed Save's record, unless a live Save holds it.
      HANDLE old = CreateFileA(recordName, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
      if (old == INVALID_HANDLE_VALUE) break;
      if (attempt == 1) {
        CloseHandle(old);
        break;
      }
      char text[sizeof recordHead + 80 + textSize];
      DWORD got = 0;
      Prediction armed;
      bool isArmed =
          ReadFile(old, text, sizeof text, &got, nullptr) && parseRecord(text, got, armed);
      CloseHandle(old);
      if (isArmed) break;  // offerKeptOriginals asks about it
      // It was only the trial's, or the real write never began.
      SaveSlot leftover = *this;
      leftover.release();
    }
  }
  error = ERROR_FILE_EXISTS;
  return false;
}

void SaveSlot::release() {
  if (number < 0) return;
  // Disarmed first: an armed record always has its kept copy beside it.
  if (record != INVALID_HANDLE_VALUE) {
    SetFilePointer(record, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(record);
  }
  removeFile(copyName);
  removeFile(keptName);
  if (record != INVALID_HANDLE_VALUE) CloseHandle(record);
  record = INVALID_HANDLE_VALUE;
  removeFile(recordName);
  number = -1;
}

void SaveSlot::keep() {
  if (record != INVALID_HANDLE_VALUE) CloseHandle(record);
  record = INVALID_HANDLE_VALUE;
  number = -1;
}

bool offerKeptOriginals(HWND dialog) {
  bool putBackAny = false;
  SaveSlot slot;
  DWORD length = GetTempPathA(MAX_PATH, slot.folder);
  if (length == 0 || length >= MAX_PATH) return false;
  // Busy only once there is something to look at.
  bool looked = false;
  for (int n = 0; n < SaveSlot::count; ++n) {
    if (!slot.name(n)) break;
    slot.record = CreateFileA(slot.recordName, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (slot.record == INVALID_HANDLE_VALUE) continue;  // none, or a live Save's
    if (!looked) busy();
    looked = true;
    char text[sizeof recordHead + 80 + textSize];
    DWORD got = 0;
    Prediction armed;
    if (!ReadFile(slot.record, text, sizeof text, &got, nullptr) ||
        !parseRecord(text, got, armed)) {
      slot.release();
      continue;
    }
    FileSum now;
    DWORD error = 0;
    bool read = sumFile(armed.path, now, error);
    // The write was whole, or never began; a file gone is the user's doing.
    if (!read || now == armed.before || now == armed.after) {
      slot.release();
      continue;
    }
    char file[textSize];
    shortenPath(armed.path, file);
    BoxText question;
    question.addOwnFormat(offerOriginalText, file);
    if (box(dialog, nullptr, question.text, recoverCaption, MB_OKCANCEL | MB_ICONWARNING) != IDOK) {
      slot.release();
      continue;
    }
    if (!putBack(armed.path, slot.keptName, armed.before, error)) {
      // Without its copy there is nothing to offer again.
      if (error == ERROR_FILE_NOT_FOUND && !fileThere(slot.keptName)) {
        slot.release();
        continue;
      }
      slot.keep();
      tellNotPutBack(dialog, armed.path, slot.keptName, error);
      continue;
    }
    putBackAny = true;
    slot.release();
    BoxText done;
    done.addOwnFormat(originalBackText, file);
    box(dialog, nullptr, done.text, recoverCaption, MB_ICONINFORMATION | MB_OK);
  }
  looked = looked || unremoved[0] != '\0';
  tellUnremovedCopies(dialog);
  if (looked) idle();
  return putBackAny;
}

bool finishSave(HWND dialog, bool write, const char* path, const EntryRecord& record,
                const char* value) {
  savedAsPredicted = false;
  if (write) {
    busy();
    try {
      writeAndVerify(dialog, path, record, value);
    } catch (const std::bad_alloc&) {
      failedSave(dialog, path, ERROR_NOT_ENOUGH_MEMORY);
    }
  }
  lastPrediction.valid = false;
  bool told = unremoved[0] != '\0';
  tellUnremovedCopies(dialog);
  if (write || told) idle();
  return savedAsPredicted;
}
