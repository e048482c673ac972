// The FLTK widgets that stand for the system's controls.
#pragma once

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>

// A push button: Enter presses it while it has the focus, as Space does.
class PushButton : public Fl_Button {
 public:
  PushButton(int x, int y, int width, int height) : Fl_Button(x, y, width, height) {}
  int handle(int event) override {
    if (event == FL_KEYBOARD && Fl::focus() == this &&
        (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      do_callback();
      return 1;
    }
    return Fl_Button::handle(event);
  }
};
