// The questions and notices of MessageBoxA, as FLTK windows.
#pragma once

#include <FL/Enumerations.H>
#include <windows.h>

#include <string>

class Fl_Window;

// Not used by the program, but the create prompt of the open-file dialog
// asks this way, as the system does.
constexpr UINT yesNoButtons = 0x00000004u;
constexpr int yesAnswer = 6;
constexpr int noAnswer = 7;

struct MessageFont {
  Fl_Font face;
  int size;
};

// A modal box over `owner` (the screen's middle when null) with UTF-8 texts.
// MB_OK (0), MB_OKCANCEL and yesNoButtons, optionally MB_ICONERROR,
// MB_ICONWARNING or MB_ICONINFORMATION. The text wraps at a width of the
// font's, as the system's does. The first button has the focus, the second
// with MB_DEFBUTTON2; Enter presses the focused button; Esc and the window's
// close button answer Cancel, or OK when OK is the only button.
int runMessageBox(Fl_Window* owner, const std::string& text, const std::string& caption, UINT type,
                  MessageFont font);
