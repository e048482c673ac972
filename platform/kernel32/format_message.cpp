// FormatMessageA for the errors this layer sets. The texts are written in
// UTF-8 and compiled as code page 932 bytes (cmake/cp932_literals.py); they
// leave in the active code page.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

struct ErrorText {
  DWORD code;
  const char* cp932;
};

const ErrorText errorTexts[] = {
    {ERROR_FILE_NOT_FOUND, "ファイルが見つかりません。"},
    {ERROR_PATH_NOT_FOUND, "パスにあるフォルダーが見つかりません。"},
    // As the system says it.
    {ERROR_ACCESS_DENIED, "アクセスが拒否されました。"},
    {ERROR_NOT_ENOUGH_MEMORY, "メモリが足りません。"},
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
};

const char otherErrorText[] = "システム エラー %lu が発生しました。";

constexpr DWORD knownFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

}  // namespace

DWORD WINAPI FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, LPSTR buffer,
                            DWORD size, va_list*) {
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (flags & ~knownFlags) != 0 ||
      buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  char text[256];
  std::snprintf(text, sizeof text, otherErrorText, static_cast<unsigned long>(messageId));
  for (const ErrorText& known : errorTexts)
    if (known.code == messageId) std::snprintf(text, sizeof text, "%s", known.cp932);
  std::strcat(text, "\r\n");  // every text is far shorter than the buffer

  WCHAR wide[sizeof text];
  int units = MultiByteToWideChar(932, 0, text, -1, wide, static_cast<int>(sizeof text));
  int bytes = units == 0 ? 0
                         : WideCharToMultiByte(CP_ACP, 0, wide, units, buffer,
                                               static_cast<int>(size), nullptr, nullptr);
  // A failed conversion has said why: the buffer is too small.
  return bytes > 0 ? static_cast<DWORD>(bytes - 1) : 0;
}
