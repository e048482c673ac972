/*
 * Builds the boxes that report a file that could not be read or saved, or that looks written in
 * another encoding. Each report collects its text in a BoxText, where the program's own texts are
 * converted from code page 932 and paths and system messages go in unconverted, then hands it to
 * showMessage. The reason comes from addReason, the advice from a switch over the same error code.
 * Callers pass that code in, since only readError asks the system for it.
 */
#include "file_reports.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "encoding_notice.h"
#include "messages.h"
#include "own_text.h"

void BoxText::addOther(const char* active) {
  size_t size = std::strlen(active);
  // length stays at or below sizeof text - 1, which keeps a byte for the zero, so this subtraction
  // cannot wrap.
  if (size > sizeof text - 1 - length) size = sizeof text - 1 - length;
  std::memcpy(text + length, active, size);
  length += size;
  text[length] = '\0';
}

void BoxText::addOwn(const char* cp932) {
  char converted[ownTextSize];
  toActiveCodePage(cp932, converted);
  addOther(converted);
}

void BoxText::addOwnFormat(const char* cp932, ...) {
  char format[ownTextSize];
  // Only the format is converted: the values are already in the active code page and go in
  // afterwards.
  toActiveCodePage(cp932, format);
  va_list values;
  va_start(values, cp932);
  std::vsnprintf(text + length, sizeof text - length, format, values);
  va_end(values);
  // vsnprintf returns the length it wanted, not what it wrote, so the length is measured from the
  // text itself.
  length += std::strlen(text + length);
}

namespace {

// No line for an empty path: there is no file to name.
void addPath(BoxText& box, const char* path, const char* label = fileLabel) {
  if (path[0] == '\0') return;
  char shown[textSize];
  shortenPath(path, shown);
  box.addOwn(label);
  box.addOther(shown);
  box.addOther("\n");
}

// Where a character of `path` ends that starts at `at`.
size_t characterEnd(const char* path, size_t at) {
  if (GetACP() == CP_UTF8) {
    // The closing zero is no continuation byte, so the loop stops at the string's end at the
    // latest.
    size_t end = at + 1;
    while ((static_cast<unsigned char>(path[end]) & 0xC0) == 0x80) ++end;
    return end;
  }
  // A lead byte right before the zero counts as one byte, so the result never steps over the zero.
  return at + (IsDBCSLeadByte(static_cast<BYTE>(path[at])) && path[at + 1] != '\0' ? 2 : 1);
}

const char* readAdviceFor(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
      return readAccessAdviceText;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return readNotFoundAdviceText;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return readLockAdviceText;
    case notOnDiskError:
      return notOnDiskAdviceText;
    default:
      return nullptr;
  }
}

const char* adviceFor(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
#ifdef _WIN32
      return accessAdviceText;
#else
      // No read-only flag there: the permission bits decide.
      return writePermissionAdviceText;
#endif
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return diskFullAdviceText;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return lockAdviceText;
    default:
      return nullptr;
  }
}

}  // namespace

void textStart(const char* text, char (&out)[textSize]) {
  constexpr size_t shown = 40;
  size_t length = strnlen(text, textSize - 1);
  size_t end = 0;
  while (end < length) {
    size_t next = characterEnd(text, end);
    // A lead byte without its second byte would take the box's next byte.
    if (next > shown || (next == length && GetACP() != CP_UTF8 &&
                         IsDBCSLeadByte(static_cast<BYTE>(text[end])) && next == end + 1))
      break;
    end = next;
  }
  std::memcpy(out, text, end);
  // Of 50 ASCII bytes the loop takes 40, and "..." makes 43; a text of exactly 40 is copied whole.
  std::strcpy(out + end, end < length ? "..." : "");
}

void shortenPath(const char* path, char (&out)[textSize]) {
  size_t length = strnlen(path, textSize - 1);
  if (length <= pathShown) {
    std::memcpy(out, path, length);
    out[length] = '\0';
    return;
  }
  const char cut[] = "...";
  // With pathShown 80 the room is 77. A 100-byte ASCII path keeps its first 38 bytes and, from
  // offset 61, its last 39: 38 + 3 + 39 = 80.
  const size_t room = pathShown - (sizeof cut - 1);
  // The start gets half the room, the end the rest: both whole characters.
  size_t head = 0;
  while (head < length) {
    size_t next = characterEnd(path, head);
    if (next > room / 2) break;
    head = next;
  }
  // Walks from the path's start, because in code page 932 a byte seen alone may be a lead or a
  // trail byte.
  size_t tail = 0;
  while (tail < length && length - tail > room - head) tail = characterEnd(path, tail);
  size_t size = 0;
  std::memcpy(out, path, head);
  size += head;
  std::memcpy(out + size, cut, sizeof cut - 1);
  size += sizeof cut - 1;
  std::memcpy(out + size, path + tail, length - tail);
  size += length - tail;
  out[size] = '\0';
}

DWORD readError(const char* path) {
  SetLastError(ERROR_SUCCESS);
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD type = GetFileType(file);
  CloseHandle(file);
  return type == FILE_TYPE_DISK ? ERROR_SUCCESS : notOnDiskError;
}

void reportUnreadFile(HWND dialog, const char* path, DWORD error) {
  BoxText box;
  box.addOwn(notReadText);
  addPath(box, path);
  // notOnDiskError is the program's own code, for which addReason would show only the bare number.
  if (error == notOnDiskError) {
    box.addOwn(notOnDiskText);
  } else {
    addReason(box, error);
  }
  if (const char* advice = readAdviceFor(error)) {
    box.addOther("\n");
    box.addOwn(advice);
  }
  showMessage(dialog, nullptr, box.text, errorCaption, MB_ICONERROR | MB_OK);
}

void tellOtherEncoding(HWND dialog, const char* path) {
  const char* notice = otherEncodingNotice(guessFileEncoding(path), GetACP());
  if (notice == nullptr) return;
  BoxText box;
  box.addOther(path);
  box.addOther("\n");
  box.addOwn(notice);
  showMessage(dialog, nullptr, box.text, encodingCaption, MB_ICONINFORMATION | MB_OK);
}

bool askBeforeLoss(HWND dialog, const char* ownText, const char* otherText) {
  return showMessage(dialog, ownText, otherText, saveCaption,
                     MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK;
}

namespace {

// `ofFile`: the advice is for the file; else for the folder that takes the
// copies.
void reportFailure(HWND dialog, const char* path, const char* label, DWORD error, bool ofFile) {
  BoxText box;
  box.addOwn(notSavedText);
  addPath(box, path, label);
  // The system says only that access is denied, which reads as a permission.
  DWORD attributes =
      ofFile && error == ERROR_ACCESS_DENIED ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
  // INVALID_FILE_ATTRIBUTES has all bits set, so the directory test alone would take a failed or
  // skipped query for a folder.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    box.addOwn(folderPathText);
    showMessage(dialog, nullptr, box.text, errorCaption, MB_ICONERROR | MB_OK);
    return;
  }
  addReason(box, error);
  // The test below compares pointers, not characters: adviceFor hands out diskFullAdviceText
  // itself, so a full disk keeps its advice. Any other error on a folder gets the folder advice,
  // even one for which adviceFor returns nullptr.
  const char* advice = adviceFor(error);
  // A folder of the user's own that cannot take a copy: what it must be.
  if (!ofFile && advice != diskFullAdviceText) advice = tempFolderAdviceText;
  if (advice != nullptr) {
    box.addOther("\n");
    box.addOwn(advice);
  }
  showMessage(dialog, nullptr, box.text, errorCaption, MB_ICONERROR | MB_OK);
}

}  // namespace

// The system's text for `error` without its line end; an own text when it
// has none.
void addReason(BoxText& box, DWORD error) {
  char reason[512];
  // Zero means no system text, either because no error was given or because FormatMessageA found
  // none.
  DWORD size = error == 0
                   ? 0
                   : FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, error, 0, reason, sizeof reason, nullptr);
  while (size > 0 &&
         (reason[size - 1] == '\n' || reason[size - 1] == '\r' || reason[size - 1] == ' '))
    reason[--size] = '\0';
  if (error == tooLargeError) {
    // writerSizeLimit is 32 << 20 bytes, so the shift back puts 32 into the text.
    box.addOwnFormat(tooLargeText, static_cast<unsigned long>(writerSizeLimit >> 20));
  } else if (size > 0) {
    box.addOther(reason);
  } else if (error == 0) {
    box.addOwn(unknownReasonText);
  } else {
    box.addOwnFormat(errorCodeText, static_cast<unsigned long>(error));
  }
}

void reportFailedSave(HWND dialog, const char* path, DWORD error) {
  reportFailure(dialog, path, fileLabel, error, true);
}

void reportFailedCopy(HWND dialog, const char* folder, DWORD error) {
  // The path here is meant to be a folder, so false keeps reportFailure from naming that as the
  // fault.
  reportFailure(dialog, folder, tempFolderLabel, error, false);
}
