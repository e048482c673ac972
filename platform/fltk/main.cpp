// The native program: the same entry point as on Windows, shown through FLTK.
#include <FL/Fl.H>
#include <windows.h>

#include <string>

#include "fltk_interaction.h"

namespace {

// Stands for the program's module; the layer only compares it.
int programModule;

}  // namespace

int main(int argc, char** argv) {
  // FLTK's own dialogs (the file chooser) draw in a face that has the
  // Japanese characters: plain, bold, italic and both.
  Fl::set_font(FL_HELVETICA, " IPAPGothic");
  Fl::set_font(FL_HELVETICA_BOLD, "BIPAPGothic");
  Fl::set_font(FL_HELVETICA_ITALIC, "IIPAPGothic");
  Fl::set_font(FL_HELVETICA_BOLD_ITALIC, "PIPAPGothic");
  setInteraction(&fltkInteraction());
  // The command line without the program's name, as the system hands it over.
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  int result = WinMain(reinterpret_cast<HINSTANCE>(&programModule), nullptr, commandLine.data(), 1);
  setInteraction(nullptr);
  return result;
}
