// The native program: the same entry point as on Windows, shown through FLTK.
// This start-up reads the one setting the system would hold for the program,
// its ANSI code page, and answers the launcher's own options. One file may be
// named: it opens as if chosen with File, as the desktop's "Open with" asks.
#include <FL/Fl.H>
#include <FL/x.H>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fltk_interaction.h"
#include "platform/include/code_page.h"
#include "resources/resource.h"
#include "vantrel_version.h"

namespace {

// Stands for the program's module; the layer only compares it.
int programModule;

// The launcher's words, in English and in Japanese: the terminal's UTF-8,
// not the program's code page.
struct LauncherTexts {
  const char* usage;
  const char* codePageMissing;
  const char* codePageNotOffered;     // the code page given
  const char* environmentNotOffered;  // the code page in VANTREL_CODEPAGE
  const char* unknownOption;          // the option
  const char* secondFile;             // the word after the file
  const char* noDisplay;
  const char* displayNotOpened;  // the DISPLAY setting
};

const LauncherTexts englishTexts = {
    "usage: vantrel [--codepage 932|65001] [FILE]\n"
    "       vantrel --help | --version\n"
    "\n"
    "Browses and edits profile (INI) files in one dialog. FILE opens at once, as if\n"
    "chosen with File (the encoding notice and every check included); without it\n"
    "the file is chosen in the dialog.\n"
    "\n"
    "  --codepage 932    texts are Shift-JIS bytes, as on Japanese Windows (the default)\n"
    "  --codepage 65001  texts are UTF-8, as most files on Linux are\n"
    "  --help            shows this text\n"
    "  --version         shows the version\n"
    "\n"
    "VANTREL_CODEPAGE=65001 in the environment does the same as --codepage 65001;\n"
    "the option wins over the environment.\n",
    "--codepage needs a code page: 932 or 65001",
    "--codepage: code page '%s' is not offered (932 or 65001)",
    "VANTREL_CODEPAGE: code page '%s' is not offered (932 or 65001)",
    "unknown option '%s'",
    "unexpected argument '%s': one file at most",
    "no display: DISPLAY is not set; start it in a desktop session, or with a virtual display: "
    "xvfb-run -a vantrel",
    "cannot open the display DISPLAY=%s; check that its X server runs and lets you in, or use a "
    "virtual display: xvfb-run -a vantrel",
};

const LauncherTexts japaneseTexts = {
    "使い方: vantrel [--codepage 932|65001] [ファイル]\n"
    "        vantrel --help | --version\n"
    "\n"
    "プロファイル (INI) ファイルを 1 つのダイアログで表示し、編集します。ファイルを指定すると、\n"
    "「ファイル」ボタンで選んだときと同じように "
    "(文字コードのお知らせや確認も同じ)、すぐに開きます。\n"
    "指定しなければ、ダイアログでファイルを選びます。\n"
    "\n"
    "  --codepage 932    テキストを Shift_JIS のバイトとして読みます (日本語版 Windows "
    "と同じ。既定)\n"
    "  --codepage 65001  テキストを UTF-8 として読みます (Linux の多くのファイルと同じ)\n"
    "  --help            この説明を表示します\n"
    "  --version         バージョンを表示します\n"
    "\n"
    "環境変数 VANTREL_CODEPAGE=65001 は --codepage 65001 と同じです。\n"
    "両方あるときはオプションが優先されます。\n",
    "--codepage にはコード ページを指定してください: 932 か 65001",
    "--codepage: コード ページ '%s' は使えません (932 か 65001)",
    "VANTREL_CODEPAGE: コード ページ '%s' は使えません (932 か 65001)",
    "不明なオプションです: '%s'",
    "余分な引数です: '%s' (ファイルは 1 つだけ指定できます)",
    "ディスプレイがありません: DISPLAY が設定されていません。デスクトップのセッションで起動するか、"
    "仮想ディスプレイを使ってください: xvfb-run -a vantrel",
    "ディスプレイ DISPLAY=%s を開けません。X サーバーが動いていて接続を許しているか確かめるか、"
    "仮想ディスプレイを使ってください: xvfb-run -a vantrel",
};

// The messages' language as the C library picks it: LC_ALL, else
// LC_MESSAGES, else LANG; Japanese for ja and ja_*, English otherwise.
const LauncherTexts& launcherTexts() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] == '\0') continue;
    bool japanese = std::strncmp(value, "ja", 2) == 0 &&
                    (value[2] == '\0' || value[2] == '_' || value[2] == '.' || value[2] == '@');
    return japanese ? japaneseTexts : englishTexts;
  }
  return englishTexts;
}

constexpr int usageError = 2;

// The one line that says what is wrong, then the usage: the exit status.
int refuse(const char* line) {
  std::fprintf(stderr, "vantrel: %s\n\n%s", line, launcherTexts().usage);
  return usageError;
}

bool offersCodePage(const char* text) {
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  return end != text && *end == '\0' && setAnsiCodePage(static_cast<UINT>(value));
}

enum class Asked { window, help, version };

// The options: -1 to go on and show the window, else the exit status. Every
// word is read before any is answered, so that a wrong one is never passed
// over; of --help and --version the first is answered. `file`: the file
// named, or null; a word after "--" is one even when it starts with '-'.
int readOptions(int argc, char** argv, const char** file) {
  const LauncherTexts& texts = launcherTexts();
  char line[512];
  Asked asked = Asked::window;
  bool optionsEnded = false;
  *file = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    bool option = !optionsEnded && word[0] == '-' && word[1] != '\0';
    if (option && std::strcmp(word, "--") == 0) {
      optionsEnded = true;
      continue;
    }
    if (option && (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0)) {
      if (asked == Asked::window) asked = Asked::help;
      continue;
    }
    if (option && std::strcmp(word, "--version") == 0) {
      if (asked == Asked::window) asked = Asked::version;
      continue;
    }
    if (option &&
        (std::strcmp(word, "--codepage") == 0 || std::strncmp(word, "--codepage=", 11) == 0)) {
      const char* value = word[10] == '=' ? word + 11 : (i + 1 < argc ? argv[++i] : nullptr);
      if (value == nullptr || value[0] == '\0') return refuse(texts.codePageMissing);
      if (!offersCodePage(value)) {
        std::snprintf(line, sizeof line, texts.codePageNotOffered, value);
        return refuse(line);
      }
      continue;
    }
    if (option) {
      std::snprintf(line, sizeof line, texts.unknownOption, word);
      return refuse(line);
    }
    if (*file != nullptr) {
      std::snprintf(line, sizeof line, texts.secondFile, word);
      return refuse(line);
    }
    *file = word;
  }
  if (asked == Asked::help) std::fputs(texts.usage, stdout);
  if (asked == Asked::version) std::puts("vantrel " VANTREL_VERSION);
  return asked == Asked::window ? -1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* setting = std::getenv("VANTREL_CODEPAGE");
      setting != nullptr && setting[0] != '\0' && !offersCodePage(setting)) {
    std::fputs("vantrel: ", stderr);
    std::fprintf(stderr, launcherTexts().environmentNotOffered, setting);
    std::fputs("\n", stderr);
    return usageError;
  }
  const char* file = nullptr;
  if (int status = readOptions(argc, argv, &file); status >= 0) return status;
  // FLTK would print a bare "Can't open display" and end the program.
  const char* displayName = std::getenv("DISPLAY");
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    if (displayName == nullptr || displayName[0] == '\0') {
      std::fprintf(stderr, "vantrel: %s\n", launcherTexts().noDisplay);
    } else {
      std::fputs("vantrel: ", stderr);
      std::fprintf(stderr, launcherTexts().displayNotOpened, displayName);
      std::fputs("\n", stderr);
    }
    return 1;
  }
  fl_open_display(display);
  // FLTK's own dialogs (the file chooser) draw in a face that has the
  // Japanese characters: plain, bold, italic and both.
  Fl::set_font(FL_HELVETICA, " IPAPGothic");
  Fl::set_font(FL_HELVETICA_BOLD, "BIPAPGothic");
  Fl::set_font(FL_HELVETICA_ITALIC, "IIPAPGothic");
  Fl::set_font(FL_HELVETICA_BOLD_ITALIC, "PIPAPGothic");
  setInteraction(&fltkInteraction());
  if (file != nullptr) startWithFile(IDC_FILE, file);
  // The system hands over the command line without the program's name; the
  // file, if any, is the interaction's to answer File with.
  char commandLine[] = "";
  int result = WinMain(reinterpret_cast<HINSTANCE>(&programModule), nullptr, commandLine, 1);
  setInteraction(nullptr);
  return result;
}
