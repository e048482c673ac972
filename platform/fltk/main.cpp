// The native program: the same entry point as on Windows, shown through FLTK.
// This start-up reads the one setting the system would hold for the program,
// its ANSI code page, and answers the launcher's own options; it refuses any
// other word, so that a file name given here is not silently ignored.
#include <FL/Fl.H>
#include <FL/x.H>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fltk_interaction.h"
#include "platform/include/code_page.h"
#include "vantrel_version.h"

namespace {

// Stands for the program's module; the layer only compares it.
int programModule;

const char usage[] =
    "usage: vantrel [--codepage 932|65001]\n"
    "       vantrel --help | --version\n"
    "\n"
    "Browses and edits profile (INI) files in one dialog; the file is chosen there.\n"
    "\n"
    "  --codepage 932    texts are Shift-JIS bytes, as on Japanese Windows (the default)\n"
    "  --codepage 65001  texts are UTF-8, as most files on Linux are\n"
    "  --help            shows this text\n"
    "  --version         shows the version\n"
    "\n"
    "VANTREL_CODEPAGE=65001 in the environment does the same as --codepage 65001;\n"
    "the option wins over the environment.\n";

constexpr int usageError = 2;

// The one line that says what is wrong, then the usage: the exit status.
int refuse(const char* line) {
  std::fprintf(stderr, "vantrel: %s\n\n%s", line, usage);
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
// over; of --help and --version the first is answered.
int readOptions(int argc, char** argv) {
  char line[512];
  Asked asked = Asked::window;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
      if (asked == Asked::window) asked = Asked::help;
      continue;
    }
    if (std::strcmp(word, "--version") == 0) {
      if (asked == Asked::window) asked = Asked::version;
      continue;
    }
    if (std::strcmp(word, "--codepage") == 0 || std::strncmp(word, "--codepage=", 11) == 0) {
      const char* value = word[10] == '=' ? word + 11 : (i + 1 < argc ? argv[++i] : nullptr);
      if (value == nullptr || value[0] == '\0')
        return refuse("--codepage needs a code page: 932 or 65001");
      if (!offersCodePage(value)) {
        std::snprintf(line, sizeof line, "--codepage: code page '%s' is not offered (932 or 65001)",
                      value);
        return refuse(line);
      }
      continue;
    }
    if (word[0] == '-' && word[1] != '\0') {
      std::snprintf(line, sizeof line, "unknown option '%s'", word);
    } else {
      std::snprintf(line, sizeof line,
                    "unexpected argument '%s': the file is chosen in the window, with File", word);
    }
    return refuse(line);
  }
  if (asked == Asked::help) std::fputs(usage, stdout);
  if (asked == Asked::version) std::puts("vantrel " VANTREL_VERSION);
  return asked == Asked::window ? -1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* setting = std::getenv("VANTREL_CODEPAGE");
      setting != nullptr && setting[0] != '\0' && !offersCodePage(setting)) {
    std::fprintf(stderr,
                 "vantrel: VANTREL_CODEPAGE: code page '%s' is not offered (932 or 65001)\n",
                 setting);
    return usageError;
  }
  if (int status = readOptions(argc, argv); status >= 0) return status;
  // FLTK would print a bare "Can't open display" and end the program.
  const char* displayName = std::getenv("DISPLAY");
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    if (displayName == nullptr || displayName[0] == '\0') {
      std::fputs(
          "vantrel: no display: DISPLAY is not set; start it in a desktop session, or with a "
          "virtual display: xvfb-run -a vantrel\n",
          stderr);
    } else {
      std::fprintf(stderr,
                   "vantrel: cannot open the display DISPLAY=%s; check that its X server runs and "
                   "lets you in, or use a virtual display: xvfb-run -a vantrel\n",
                   displayName);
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
  // The system hands over the command line without the program's name:
  // nothing is left of it once the options are read.
  char commandLine[] = "";
  int result = WinMain(reinterpret_cast<HINSTANCE>(&programModule), nullptr, commandLine, 1);
  setInteraction(nullptr);
  return result;
}
