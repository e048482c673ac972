// FormatMessageA: the reasons a failed save shows, in the active code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "code_page_guard.h"

namespace {

constexpr DWORD fromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

std::string message(DWORD code, DWORD flags = fromSystem) {
  char text[512] = "untouched";
  DWORD length = FormatMessageA(flags, nullptr, code, 0, text, sizeof text, nullptr);
  EXPECT_EQ(length, std::string(text).size()) << code;
  return length > 0 ? text : "";
}

struct ReasonCase {
  DWORD code;
  const char* text;  // UTF-8, without the line end
};

const ReasonCase reasonCases[] = {
    {ERROR_FILE_NOT_FOUND, "ファイルが見つかりません。"},
    {ERROR_PATH_NOT_FOUND, "パスにあるフォルダーが見つかりません。"},
    {ERROR_ACCESS_DENIED, "アクセスが拒否されました。"},
    {ERROR_WRITE_FAULT, "ディスクへの書き込みに失敗しました。"},
    {ERROR_SHARING_VIOLATION, "ほかのプログラムがファイルを使用しています。"},
    {ERROR_LOCK_VIOLATION, "ほかのプログラムがファイルをロックしています。"},
    {ERROR_HANDLE_DISK_FULL, "ディスクがいっぱいです。"},
    {ERROR_INVALID_PARAMETER,
     "ファイルに書き込めない名前か値です (改行を含む値、= を含むキーなど)。"},
    {ERROR_DISK_FULL, "ディスクの空き領域が足りません。"},
    {ERROR_INVALID_NAME, "ファイル名またはフォルダー名が正しくありません。"},
    {ERROR_FILENAME_EXCED_RANGE, "ファイル名かパスが長すぎます。"},
    {ERROR_CANT_RESOLVE_FILENAME,
     "パスのリンクが指すファイルを名前でたどれません (削除されたファイルなど)。"},
    // Without a text of its own: the number.
    {1234, "システム エラー 1234 が発生しました。"},
};

// Each text, ending in CR LF as the system's do.
TEST(FormatMessage, GivesTheJapaneseTextOfEachError) {
  ScopedCodePage codePage(CP_UTF8);
  for (const ReasonCase& c : reasonCases)
    EXPECT_EQ(message(c.code), std::string(c.text) + "\r\n") << c.code;
}

TEST(FormatMessage, RefusesWhatItCannotDo) {
  struct Refusal {
    DWORD flags;
    DWORD size;
    DWORD error;
  };
  const Refusal refusals[] = {
      {fromSystem, 10, ERROR_INSUFFICIENT_BUFFER},                    // the text does not fit
      {fromSystem, 0, ERROR_INSUFFICIENT_BUFFER},                     // no room even for the zero
      {FORMAT_MESSAGE_IGNORE_INSERTS, 512, ERROR_INVALID_PARAMETER},  // no source named
      {fromSystem | 0x00000100u, 512, ERROR_INVALID_PARAMETER},       // allocating a buffer
  };
  for (const Refusal& r : refusals) {
    char text[512];
    SetLastError(0);
    EXPECT_EQ(FormatMessageA(r.flags, nullptr, ERROR_ACCESS_DENIED, 0, text, r.size, nullptr), 0u)
        << r.flags << " " << r.size;
    EXPECT_EQ(GetLastError(), r.error) << r.flags << " " << r.size;
  }
}

// The text and its zero exactly fill the buffer.
TEST(FormatMessage, FitsAnExactBuffer) {
  std::string whole = message(ERROR_HANDLE_DISK_FULL);
  std::string text(whole.size() + 1, 'x');
  EXPECT_EQ(FormatMessageA(fromSystem, nullptr, ERROR_HANDLE_DISK_FULL, 0, &text[0],
                           static_cast<DWORD>(text.size()), nullptr),
            whole.size());
  EXPECT_EQ(text.c_str(), whole);
}

}  // namespace
