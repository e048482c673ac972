// The trial from the copy to the keys it changes, in one file: each step
// hands the next the bytes it read, which no other file needs.
#include "save_trial.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "encoding_guess.h"
#include "file_reports.h"
#include "platform/include/profile_rules.h"
#include "save_journal.h"

namespace {

// No value read from a file holds a line end, so the reader gives this back
// only when it finds no such key.
const char notFound[] = "\n\x01";

// A whole file's bytes, not zero-filled first: a file may be large.
struct Bytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  size_t room = 0;

  std::string_view view() const { return data ? std::string_view(data.get(), size) : ""; }
  // Room for `more` bytes after the ones held.
  void reserve(size_t more) {
    if (room - size >= more) return;
    size_t wanted = std::max(size + more, 2 * room);
    std::unique_ptr<char[]> bigger(new char[wanted]);
    if (size > 0) std::memcpy(bigger.get(), data.get(), size);
    data = std::move(bigger);
    room = wanted;
  }
};

// The whole file; a file not there yet reads as empty, as the writer will
// find it.
bool readWhole(const char* path, Bytes& out, DWORD& error) {
  out.size = 0;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  bool whole = GetFileType(file) == FILE_TYPE_DISK;
  error = whole ? ERROR_SUCCESS : notOnDiskError;
  // Room for the size the file has now, and one block for finding its end
  // (or what grows meanwhile).
  DWORD high = 0;
  DWORD low = whole ? GetFileSize(file, &high) : 0;
  if (whole) out.reserve((high == 0 && low != INVALID_FILE_SIZE ? low : 0) + 64 * 1024);
  DWORD got = 0;
  while (whole) {
    out.reserve(64 * 1024);
    DWORD want = static_cast<DWORD>(std::min<size_t>(out.room - out.size, 1u << 30));
    if (!ReadFile(file, out.data.get() + out.size, want, &got, nullptr) || got == 0) break;
    out.size += got;
  }
  if (whole && got != 0) {
    error = GetLastError();
    whole = false;
  }
  CloseHandle(file);
  return whole;
}

// A new file at `path` holding `bytes`, made and written through one handle.
bool writeNew(const char* path, std::string_view bytes, DWORD& error) {
  HANDLE file =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD wrote = 0;
    DWORD size = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(file, bytes.data() + done, size, &wrote, nullptr) || wrote == 0) break;
    done += wrote;
  }
  if (done < bytes.size()) error = GetLastError();
  BOOL closed = CloseHandle(file);
  if (done == bytes.size() && !closed) error = GetLastError();
  if (done == bytes.size() && closed) return true;
  if (error == 0) error = ERROR_WRITE_FAULT;
  return false;
}

// Line `number` (1-based) of `text` without its line end, cut to the field;
// its whole length.
size_t copyLine(std::string_view text, int32_t number, char (&out)[260]) {
  out[0] = '\0';
  if (number <= 0) return 0;
  size_t begin = 0;
  for (int32_t n = 1; n < number; ++n) {
    begin = text.find('\n', begin);
    if (begin == std::string_view::npos) return 0;
    ++begin;
  }
  size_t end = text.find('\n', begin);
  if (end == std::string_view::npos) end = text.size();
  if (end > begin && text[end - 1] == '\r') --end;
  size_t n = std::min<size_t>(end - begin, sizeof out - 1);
  // An empty file's bytes may be at no address, which memcpy must not be given.
  if (n > 0) std::memcpy(out, text.data() + begin, n);
  out[n] = '\0';
  return end - begin;
}

// The stored value of `key`, and whether the reader found one.
bool readStored(const char* path, const char* section, const char* key, char* buffer, DWORD size,
                DWORD& length) {
  length = GetPrivateProfileStringA(section, key, notFound, buffer, size, path);
  if (std::strcmp(buffer, notFound) != 0) return true;
  // The default is no stored value, and has no length.
  buffer[0] = '\0';
  length = 0;
  return false;
}

void copyField(const char* text, size_t length, char (&out)[260]) {
  size_t n = std::min<size_t>(length, sizeof out - 1);
  if (n > 0) std::memcpy(out, text, n);
  out[n] = '\0';
}

using profile::trimmedBlanks;

// The section a line of `text` stands in, by the nearest header above it:
// a guess to ask the reader with, which only names what the reader confirms.
std::string sectionAbove(std::string_view text, int32_t line) {
  std::vector<std::string_view> above;
  size_t begin = 0;
  for (int32_t n = 1; n < line && begin < text.size(); ++n) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    above.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  for (auto it = above.rbegin(); it != above.rend(); ++it) {
    std::string_view header = trimmedBlanks(*it);
    if (header.empty() || header.front() != '[') continue;
    header.remove_prefix(1);
    size_t close = header.find(']');
    if (close == std::string_view::npos) close = header.size();
    return std::string(trimmedBlanks(header.substr(0, close)));
  }
  return "";
}

}  // namespace

namespace {

// The Windows program's writer is not given a file this large (see
// writerSizeLimit); the native one streams any size.
bool tooLargeForWriter(const char* path) {
#ifdef _WIN32
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  CloseHandle(file);
  return high != 0 || (low != INVALID_FILE_SIZE && low >= writerSizeLimit);
#else
  (void)path;
  return false;
#endif
}

}  // namespace

void SaveTrial::run(const char* path, const char* section, const char* key, const char* value,
                    int32_t own) {
  done = found = storedCut = readsAsBefore = fileMissing = writerRefused = false;
  foundAfter = byteOrderMark = textIsUtf8 = keysUnchecked = false;
  keyChangeCount = 0;
  storedAfter[0] = '\0';
  error = 0;
  storedLength = 0;
  stored[0] = lineBefore[0] = lostLine[0] = failedFolder[0] = '\0';
  lineBeforeLength = 0;
  diff = LineDiff();
  found = readStored(path, section, key, stored, storedSize, storedLength);
  // A value cut to the buffer is that long at least (one byte less when the
  // cut would have split a double-byte character).
  storedCut = storedLength + 2 >= storedSize;
  lastPrediction.valid = false;
  if (tooLargeForWriter(path)) {
    error = tooLargeError;
    return;
  }
  SaveSlot slot;
  if (!slot.take()) {
    error = slot.error;
    std::snprintf(failedFolder, sizeof failedFolder, "%s", slot.folder);
    return;
  }
  try {
    writeCopy(path, section, key, value, own, slot.folder, slot.copyName);
    if (done) predict(path, slot);
  } catch (const std::bad_alloc&) {
    error = ERROR_NOT_ENOUGH_MEMORY;
    done = false;
  }
  slot.release();
}

// What the real write is to make of the file: what the writer made of the
// copy.
void SaveTrial::predict(const char* path, const SaveSlot& slot) {
  Prediction& p = lastPrediction;
  if (!sumFile(slot.copyName, p.after, error)) {
    std::snprintf(failedFolder, sizeof failedFolder, "%s", slot.folder);
    done = false;
    return;
  }
  p.before.size = fileSize;
  p.before.hash = fileHash;
  p.missing = fileMissing;
  std::snprintf(p.path, sizeof p.path, "%s", path);
  p.valid = true;
}

// Both copies are held whole: a profile file is read whole by the system's
// functions too.
void SaveTrial::writeCopy(const char* path, const char* section, const char* key, const char* value,
                          int32_t own, const char* folder, const char* copy) {
  Bytes before, after;
  bool read = readWhole(path, before, error);
  fileHash = hashOf(before.view());
  fileSize = before.size;
  fileMissing = read && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
  if (!read) return;
  if (!writeNew(copy, before.view(), error)) {
    std::snprintf(failedFolder, sizeof failedFolder, "%s", folder);
    return;
  }
  // The writer's refusal is the save's: the same writer would refuse it.
  SetLastError(0);
  if (!WritePrivateProfileStringA(section, key, value, copy)) {
    writerRefused = true;
    error = GetLastError();
    if (error == 0) error = ERROR_WRITE_FAULT;
    return;
  }
  if (!readWhole(copy, after, error)) {
    std::snprintf(failedFolder, sizeof failedFolder, "%s", folder);
    return;
  }
  static char valueAfter[storedSize];
  DWORD afterLength = 0;
  foundAfter = readStored(copy, section, key, valueAfter, storedSize, afterLength);
  copyField(valueAfter, afterLength, storedAfter);
  readsAsBefore = found && foundAfter && afterLength == storedLength &&
                  std::memcmp(stored, valueAfter, storedLength) == 0;
  diff.compare(before.view(), after.view(), own);
  lineBeforeLength = copyLine(before.view(), diff.line, lineBefore);
  copyLine(before.view(), diff.firstLost, lostLine);
  std::string_view text = before.view();
  byteOrderMark = text.substr(0, 3) == "\xEF\xBB\xBF";
  if (byteOrderMark) {
    size_t sample = std::min(text.size(), encodingSampleBytes);
    textIsUtf8 = guessEncoding(text.data(), sample, sample < text.size()) == EncodingGuess::utf8;
  }
  checkKeys(text, path, copy);
  done = true;
}

// The keys of the lines the write changes or removes, asked of the reader in
// the file and in the copy (the row's own line is not among them).
void SaveTrial::checkKeys(std::string_view before, const char* path, const char* copy) {
  static char was[storedSize], now[storedSize];
  int32_t looked = 0;
  for (int i = 0; i < diff.namedCount; ++i) {
    const LineChange& line = diff.named[i];
    if (line.kind != LineChange::changed && line.kind != LineChange::removed) continue;
    ++looked;
    std::string_view text(line.before, std::strlen(line.before));
    size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    std::string name(trimmedBlanks(text.substr(0, equals)));
    // A changed line that keeps its key tells its new value itself.
    std::string_view after(line.after, std::strlen(line.after));
    if (line.kind == LineChange::changed &&
        trimmedBlanks(after.substr(0, after.find('='))) == name &&
        after.find('=') != std::string_view::npos)
      continue;
    std::string inSection = sectionAbove(before, line.line);
    if (name.empty() || inSection.empty()) continue;
    DWORD wasLength = 0, nowLength = 0;
    if (!readStored(path, inSection.c_str(), name.c_str(), was, storedSize, wasLength)) continue;
    bool still = readStored(copy, inSection.c_str(), name.c_str(), now, storedSize, nowLength);
    if (still && wasLength == nowLength && std::memcmp(was, now, wasLength) == 0) continue;
    KeyChange& change = keyChanges[keyChangeCount++];
    copyField(inSection.data(), inSection.size(), change.section);
    copyField(name.data(), name.size(), change.key);
    change.gone = !still;
    copyField(was, wasLength, change.before);
    change.beforeLength = wasLength;
    copyField(now, nowLength, change.after);
    change.afterLength = nowLength;
  }
  keysUnchecked = diff.counts[LineChange::changed] + diff.counts[LineChange::removed] > looked;
}

bool SaveTrial::fileUnchanged(const char* path) const {
  try {
    FileSum now;
    DWORD ignored = 0;
    return sumFile(path, now, ignored) && now.hash == fileHash && now.size == fileSize;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
