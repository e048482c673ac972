// The native program: the same entry point as on Windows, shown through FLTK.
// This start-up reads the one setting the system would hold for the program,
// its ANSI code page; WinMain gets the rest of the command line and ignores it.
#include <FL/Fl.H>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fltk_interaction.h"
#include "platform/include/code_page.h"

namespace {

// Stands for the program's module; the layer only compares it.
int programModule;

const char usage[] =
    "usage: vantrel [--codepage 932|65001]\n"
    "\n"
    "Browses and edits profile (INI) files in one dialog.\n"
    "\n"
    "  --codepage 932    texts are Shift-JIS bytes, as on Japanese Windows (the default)\n"
    "  --codepage 65001  texts are UTF-8, as most files on Linux are\n"
    "  --help            shows this text\n"
    "\n"
    "VANTREL_CODEPAGE=65001 in the environment does the same as --codepage 65001;\n"
    "the option wins over the environment.\n";

// False, after saying why, for a code page the layer does not offer.
bool chooseCodePage(const char* text, const char* from) {
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || !setAnsiCodePage(static_cast<UINT>(value))) {
    std::fprintf(stderr, "vantrel: %s: code page %s is not offered (932 or 65001)\n", from, text);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* setting = std::getenv("VANTREL_CODEPAGE");
      setting != nullptr && setting[0] != '\0' && !chooseCodePage(setting, "VANTREL_CODEPAGE"))
    return 2;
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--codepage") == 0 || std::strncmp(argv[i], "--codepage=", 11) == 0) {
      const char* value = argv[i][10] == '=' ? argv[i] + 11 : (i + 1 < argc ? argv[++i] : "");
      if (!chooseCodePage(value, "--codepage")) return 2;
      continue;
    }
    // The command line without the program's name, as the system hands it over.
    commandLine += (commandLine.empty() ? "" : " ") + std::string(argv[i]);
  }
  // FLTK's own dialogs (the file chooser) draw in a face that has the
  // Japanese characters: plain, bold, italic and both.
  Fl::set_font(FL_HELVETICA, " IPAPGothic");
  Fl::set_font(FL_HELVETICA_BOLD, "BIPAPGothic");
  Fl::set_font(FL_HELVETICA_ITALIC, "IIPAPGothic");
  Fl::set_font(FL_HELVETICA_BOLD_ITALIC, "PIPAPGothic");
  setInteraction(&fltkInteraction());
  int result = WinMain(reinterpret_cast<HINSTANCE>(&programModule), nullptr, commandLine.data(), 1);
  setInteraction(nullptr);
  return result;
}
