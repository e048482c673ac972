// Save under the system's writer, which rewrites a file in place: killed at
// any moment the file is whole or offered back at the next start, nothing of
// it stays in the user's temporary folder after the next Save, and a file
// too large for that writer is refused before anything is written.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "e2e_settings.h"
#include "remote_window.h"
#include "resources/resource.h"
#include "vantrel_run.h"

namespace {

std::string tempFolder() {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  return folder;
}

struct SaveFile {
  std::string name;
  DWORD size;
};

// The Save's files in the user's temporary folder.
std::vector<SaveFile> saveFiles() {
  std::vector<SaveFile> found;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((tempFolder() + "vantrel-save-*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return found;
  do {
    found.push_back({entry.cFileName, entry.nFileSizeLow});
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return found;
}

bool hasSaveFile(const char* ending, bool nonEmpty = false) {
  for (const SaveFile& file : saveFiles()) {
    size_t n = std::strlen(ending);
    if (file.name.size() >= n && file.name.compare(file.name.size() - n, n, ending) == 0 &&
        (!nonEmpty || file.size > 0))
      return true;
  }
  return false;
}

std::string names(const std::vector<SaveFile>& files) {
  std::string all;
  for (const SaveFile& file : files) all += file.name + " ";
  return all;
}

DWORD sizeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0xFFFFFFFFu;
  return data.nFileSizeLow;
}

// About `bytes` of Shift-JIS lines, ended CR LF as the system's writer ends them.
std::string shiftJisProfile(size_t bytes) {
  const std::string key = cp932("キー"), value = cp932("日本語の値です");
  std::string text = "[" + cp932("設定") + "]\r\n";
  text.reserve(bytes + 64);
  for (int i = 0; text.size() < bytes; ++i)
    text += key + std::to_string(i) + "=" + value + std::to_string(i) + "\r\n";
  return text;
}

std::string replacedValue(std::string text, const std::string& key, const std::string& value) {
  size_t at = text.find("\r\n" + key + "=") + 2 + key.size() + 1;
  text.replace(at, text.find("\r\n", at) - at, value);
  return text;
}

// The moments of a Save at which it is ended, each told by what it leaves.
enum class Moment { valueAnswered, trialCopy, keptCopy, realWrite, fileWritten, saved };

const char* nameOf(Moment m) {
  switch (m) {
    case Moment::valueAnswered:
      return "right after OK";
    case Moment::trialCopy:
      return "the trial's copy is there";
    case Moment::keptCopy:
      return "the original's copy is being made";
    case Moment::realWrite:
      return "the record is written: the real write begins";
    case Moment::fileWritten:
      return "the file is being rewritten";
    case Moment::saved:
      return "after the Save";
  }
  return "";
}

bool reached(Moment m, const std::string& path, DWORD size) {
  switch (m) {
    case Moment::valueAnswered:
      return true;
    case Moment::trialCopy:
      return hasSaveFile(".new");
    case Moment::keptCopy:
      return hasSaveFile(".old");
    case Moment::realWrite:
      return hasSaveFile(".rec", true);
    case Moment::fileWritten:
      return sizeOf(path) != size;
    case Moment::saved:
      return false;
  }
  return false;
}

// 前回の保存 (the caption of the offer) and ファイルが大きすぎます.
const std::string recoverCaption = "\x91\x4F\x89\xF1\x82\xCC\x95\xDB\x91\xB6";
const std::string tooLarge =
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x91\xE5\x82\xAB\x82\xB7\x82\xAC\x82\xDC\x82\xB7";

// An 8 MB Shift-JIS file, one row edited, Save, OK, and the program ended
// (TerminateProcess) at each moment in turn. The file is the old or the new
// content whole; else the next start offers the original back, and OK puts
// it back whole. The next Save then leaves no copy in the temporary folder.
TEST(SaveSafety, AKilledSaveCostsNoFileAndLeavesNoCopy) {
  const std::string before = shiftJisProfile(8 << 20);
  const std::string key = cp932("キー") + "1";
  const std::string after = replacedValue(before, key, "changed");
  int offered = 0;
  for (Moment moment : {Moment::valueAnswered, Moment::trialCopy, Moment::keptCopy,
                        Moment::realWrite, Moment::fileWritten, Moment::saved}) {
    SCOPED_TRACE(nameOf(moment));
    std::string path = freshFile("big.ini", before);
    {
      VantrelRun run(e2eSettings.vantrel);
      ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
      ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
      ASSERT_EQ(run.row(2).key, key);
      run.type(IDC_VALUE0 + 2, "changed");
      clickLater(run.control(IDC_SAVE0 + 2));
      HWND question = run.waitForBox();
      ASSERT_NE(question, nullptr);
      clickLater(GetDlgItem(question, IDOK));
      HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, run.processId());
      ASSERT_NE(process, nullptr);
      // Until the moment, or until the Save has ended (no record is left).
      DWORD size = sizeOf(path);
      bool saw = false;
      waitFor(
          [&] {
            if (reached(moment, path, size)) return saw = true;
            return saveFiles().empty() && fileBytes(path) == after;
          },
          60000);
      TerminateProcess(process, 9);
      WaitForSingleObject(process, waitLimitMs);
      CloseHandle(process);
      RecordProperty(std::string("reached ") + nameOf(moment), saw ? 1 : 0);
    }
    std::string now = fileBytes(path);
    bool whole = now == before || now == after;
    if (!whole) {
      EXPECT_TRUE(hasSaveFile(".rec", true) && hasSaveFile(".old"))
          << "torn to " << now.size() << " bytes without a kept copy: " << names(saveFiles());
    }
    VantrelRun next(e2eSettings.vantrel);
    if (!whole) {
      HWND offer = waitForDialog(next.processId(), nullptr, recoverCaption.c_str());
      ASSERT_NE(offer, nullptr) << "torn to " << now.size() << " bytes, and nothing offered";
      EXPECT_NE(windowText(GetDlgItem(offer, 0xFFFF)).find(path), std::string::npos);
      clickLater(GetDlgItem(offer, IDOK));
      ASSERT_TRUE(waitFor([&] { return !IsWindow(offer); }));
      // Then the box that says it is back.
      HWND told = waitForDialog(next.processId(), nullptr, recoverCaption.c_str());
      ASSERT_NE(told, nullptr);
      clickLater(GetDlgItem(told, IDOK));
      EXPECT_TRUE(fileBytes(path) == before) << "not put back whole";
      ++offered;
    }
    ASSERT_NO_FATAL_FAILURE(next.waitForDialog());
    // The next Save, of a file put right for it.
    FILE* reset = std::fopen(path.c_str(), "wb");
    ASSERT_NE(reset, nullptr);
    std::fwrite(before.data(), 1, before.size(), reset);
    std::fclose(reset);
    ASSERT_NO_FATAL_FAILURE(next.chooseFile(path));
    next.type(IDC_VALUE0 + 2, "changed");
    std::string caption, shown;
    ASSERT_NO_FATAL_FAILURE(next.save(2, Answer::ok, &caption, &shown));
    EXPECT_EQ(findDialog(next.processId(), next.dialog(), nullptr), nullptr);
    EXPECT_TRUE(fileBytes(path) == after);
    EXPECT_EQ(names(saveFiles()), "");
  }
  RecordProperty("offeredBack", offered);
}

// From 32 MiB on, the system's writer is not trusted with the file: the box
// says so and from which size, and nothing is written or left behind.
TEST(SaveSafety, AFileTooLargeForTheWriterIsRefusedBeforeWriting) {
  std::string text = "[a]\r\nk=v\r\n";
  text += std::string((32u << 20) - text.size() - 2, 'x') + "\r\n";
  std::string path = freshFile("large.ini", text);
  VantrelRun run(e2eSettings.vantrel);
  ASSERT_NO_FATAL_FAILURE(run.waitForDialog());
  ASSERT_NO_FATAL_FAILURE(run.chooseFile(path));
  run.type(IDC_VALUE0 + 1, "new");
  std::string caption, shown;
  ASSERT_NO_FATAL_FAILURE(run.save(1, Answer::ok, &caption, &shown));
  HWND box = run.waitForBox();
  ASSERT_NE(box, nullptr);
  ASSERT_NO_FATAL_FAILURE(run.answerBox(box, Answer::ok, &caption, &shown));
  EXPECT_NE(shown.find(tooLarge), std::string::npos) << shown;
  EXPECT_NE(shown.find("32 MB"), std::string::npos) << shown;
  EXPECT_TRUE(fileBytes(path) == text);
  EXPECT_EQ(names(saveFiles()), "");
}

}  // namespace
