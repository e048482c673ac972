// The system's single-line edit box over FLTK's input. FLTK shows a tab
// and other control bytes as a caret and a letter (^I); the system's box
// shows a tab as blank space to the next tab stop and any other control
// byte as the font's box for a character it lacks. A text holding such
// bytes is drawn, and clicked into, here; any other text as FLTK does.
// The text itself is never changed for the display.
#pragma once

#include <FL/Fl_Input.H>

#include <vector>

class EditBox : public Fl_Input {
 public:
  EditBox(int x, int y, int width, int height) : Fl_Input(x, y, width, height) {}
  // Tab stops are this many pixels apart, from the text's left edge.
  void tabStops(int pixels) { tabStops_ = pixels; }

  void draw() override;
  int handle(int event) override;

 private:
  // Where each byte of the text starts, and where the text ends.
  void layOut(std::vector<int>& starts) const;
  // The byte whose place is nearest `x` (a window coordinate).
  int byteAt(int x) const;
  bool drawsItself() const;

  int tabStops_ = 56;
  int scroll_ = 0;  // pixels of the text left of the box's inside
};
