// One dialog of the layer as an FLTK window: the frame and the controls of
// its template, placed in dialog units of the template's font.
#pragma once

#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "dialog_resources.h"
#include "dialog_units.h"
#include "message_box.h"

class Fl_Double_Window;
class Fl_Widget;

// What a control's callback needs to reach the layer.
struct ControlLink {
  HWND dialog;
  int id;
};

class DialogWindow {
 public:
  // nullptr when the template holds a control of a class not made here.
  static std::unique_ptr<DialogWindow> create(HWND dialog, const DialogTemplate& dialogTemplate);
  ~DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  HWND handle() const { return dialog_; }
  Fl_Double_Window* window() const { return window_; }
  MessageFont font() const { return font_; }

  void showBoxText(int id, LPCSTR text);
  void showTitle(LPCSTR title);
  void showIcon(HICON icon);
  // Where the system puts the focus when WM_INITDIALOG returns TRUE.
  void focusFirstTabStop();
  // What a test compares with the template and the file: the measured base
  // units, the client size, each control's place in pixels, cursor and the
  // text it shows, and the focus. Written again only when it changed, in
  // one piece.
  void writeState(const char* path);

 private:
  struct Control {
    const ControlTemplate* source;
    Fl_Widget* widget;
    bool edit;
  };

  DialogWindow() = default;

  HWND dialog_ = nullptr;
  Fl_Double_Window* window_ = nullptr;
  MessageFont font_{};
  const char* fontName_ = "";
  DialogBaseUnits units_{};
  std::vector<Control> controls_;
  std::deque<ControlLink> links_;  // callbacks hold pointers into it
  std::string writtenState_;
};
