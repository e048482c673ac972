// The calls a user answers, handed to the installed interaction.
#include "interaction.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "encoding_guess.h"
#include "platform/include/code_page.h"

namespace {

// Whether anything is there under the program's name for it.
bool exists(LPCSTR path) {
  std::string name;
  struct stat info;
  return fileSystemPath(path, name) && stat(name.c_str(), &info) == 0;
}

constexpr UINT buttonsMask = 0x0000000Fu;

// No window system: no dialog can be made, questions go to stderr and get
// the answer that changes nothing, and no file is chosen.
class HeadlessInteraction : public Interaction {
 public:
  INT_PTR runModalDialog(const DialogRequest&) override { return -1; }
  int messageBox(HWND, LPCSTR text, LPCSTR caption, UINT type) override {
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "",
                 text != nullptr ? text : "");
    return (type & buttonsMask) == MB_OKCANCEL ? IDCANCEL : IDOK;
  }
  BOOL chooseOpenFile(OPENFILENAMEA&) override { return FALSE; }
};

HeadlessInteraction headless;
Interaction* installed = &headless;

// The layer's own texts, as the open-file dialog's other notices have them;
// they leave in the ANSI code page, which holds every character of them.
const char openTitle[] = "開く";
// A line ends where a reader pauses, so that the box need not wrap them.
const char utf8FileNotice[] =
    "このファイルは UTF-8 で書かれているようです。\n"
    "いまはコード ページ 932 (Shift_JIS) "
    "で読んでいるため、日本語などの文字は正しく表示されません。\n"
    "UTF-8 のファイルとして開くには、メニューの「UTF-8 のファイルを開く」か、\n"
    "vantrel --codepage 65001 で起動してください。";
const char cp932FileNotice[] =
    "このファイルは Shift_JIS (コード ページ 932) で書かれているようです。\n"
    "いまは UTF-8 で読んでいるため、日本語などの文字は正しく表示されません。\n"
    "Shift_JIS のファイルとして開くには、メニューの「vantrel INI エディター」か、\n"
    "vantrel --codepage 932 で起動してください。";

std::string ansiFromUtf8(const char* text) {
  std::string ansi;
  std::string whole = text;
  for (size_t at = 0; at < whole.size();) {
    char32_t c = 0;
    size_t length = decodeUtf8(whole.data() + at, whole.size() - at, c);
    if (length == 0 || !encodeAnsiCharacter(c, ansi)) ansi += '?';
    at += length > 0 ? length : 1;
  }
  return ansi;
}

// A chosen file that looks written in the other code page: says so once,
// and how to open it as such. The choice itself stays as it was.
void tellOtherEncoding(const OPENFILENAMEA& settings) {
  const char* end =
      static_cast<const char*>(std::memchr(settings.lpstrFile, '\0', settings.nMaxFile));
  std::string name;
  if (end == nullptr || !fileSystemPath(settings.lpstrFile, name)) return;
  EncodingGuess guess = guessFileEncoding(name.c_str());
  const char* notice = guess == EncodingGuess::utf8 && GetACP() == 932        ? utf8FileNotice
                       : guess == EncodingGuess::cp932 && GetACP() == CP_UTF8 ? cp932FileNotice
                                                                              : nullptr;
  if (notice == nullptr) return;
  std::string text = std::string(settings.lpstrFile) + "\n" + ansiFromUtf8(notice);
  std::string caption =
      settings.lpstrTitle != nullptr ? settings.lpstrTitle : ansiFromUtf8(openTitle);
  MessageBoxA(settings.hwndOwner, text.c_str(), caption.c_str(), MB_ICONINFORMATION | MB_OK);
}

}  // namespace

void setInteraction(Interaction* interaction) {
  installed = interaction != nullptr ? interaction : &headless;
}

Interaction& currentInteraction() {
  return *installed;
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE module, LPCSTR templateName, HWND owner, DLGPROC handler,
                               LPARAM initParam) {
  if (templateName == nullptr || handler == nullptr) return -1;
  return installed->runModalDialog({module, templateName, owner, handler, initParam});
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return installed->messageBox(owner, text, caption, type);
}

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA settings) {
  if (settings == nullptr || settings->lpstrFile == nullptr || settings->nMaxFile == 0)
    return FALSE;
  BOOL chosen = installed->chooseOpenFile(*settings);
  if (chosen) tellOtherEncoding(*settings);
  return chosen;
}

BOOL finishFileChoice(OPENFILENAMEA& settings, LPCSTR path) {
  size_t length = std::strlen(path);
  // The extension goes on the last part of the path only. '/' and '.' are
  // never the second byte of a code page 932 character.
  const char* name = std::strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  // As on the system: only a name that does not exist as given gets one.
  bool addExtension = settings.lpstrDefExt != nullptr && settings.lpstrDefExt[0] != '\0' &&
                      name[0] != '\0' && std::strchr(name, '.') == nullptr && !exists(path);
  size_t extension = addExtension ? 1 + std::strlen(settings.lpstrDefExt) : 0;
  size_t needed = length + extension + 1;
  if (needed > settings.nMaxFile) {
    if (settings.nMaxFile >= sizeof(WORD)) {
      WORD size = needed > 0xFFFF ? 0xFFFF : static_cast<WORD>(needed);
      std::memcpy(settings.lpstrFile, &size, sizeof size);
    }
    return FALSE;
  }
  std::memcpy(settings.lpstrFile, path, length);
  if (addExtension) {
    settings.lpstrFile[length] = '.';
    std::memcpy(settings.lpstrFile + length + 1, settings.lpstrDefExt, extension - 1);
  }
  settings.lpstrFile[needed - 1] = '\0';
  return TRUE;
}
