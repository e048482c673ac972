#include "dialog_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "code_page_text.h"
#include "dialog_widgets.h"
#include "edit_box.h"
#include "icon_image.h"
#include "platform/user32/interaction.h"

namespace {

// The system's Japanese fonts and the free fonts made to the same measures.
struct FontSubstitute {
  const char* templateName;
  const char* family;
};
const FontSubstitute fontSubstitutes[] = {
    {"ＭＳ Ｐゴシック", "IPAPGothic"}, {"ＭＳ ゴシック", "IPAGothic"},
    {"MS UI Gothic", "IPAPGothic"},    {"ＭＳ Ｐ明朝", "IPAPMincho"},
    {"ＭＳ 明朝", "IPAMincho"},
};

// FLTK's faces come in fours: plain, bold, italic, both, named by a leading
// ' ', 'B', 'I' or 'P' (so a plain name needs its leading blank). Widgets
// add the bold bit themselves, so all four must exist. FLTK keeps pointers
// to the names: a deque does not move them.
struct RegisteredFamily {
  std::string family;
  std::string names[4];
  Fl_Font face;
};
std::deque<RegisteredFamily> registeredFamilies;

Fl_Font fltkFont(const char* templateName, const char** fltkName) {
  std::string family = templateName;
  for (const FontSubstitute& substitute : fontSubstitutes)
    if (std::strcmp(substitute.templateName, templateName) == 0) family = substitute.family;
  for (const RegisteredFamily& registered : registeredFamilies) {
    if (registered.family == family) {
      *fltkName = registered.names[0].c_str();
      return registered.face;
    }
  }
  Fl_Font face = static_cast<Fl_Font>(FL_FREE_FONT + 4 * registeredFamilies.size());
  registeredFamilies.push_back(
      {family, {" " + family, "B" + family, "I" + family, "P" + family}, face});
  const RegisteredFamily& added = registeredFamilies.back();
  for (int style = 0; style < 4; ++style) Fl::set_font(face + style, added.names[style].c_str());
  *fltkName = added.names[0].c_str();
  return face;
}

DialogBaseUnits measureBaseUnits(MessageFont font) {
  fl_font(font.face, font.size);
  const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  return baseUnitsFromFont(static_cast<int>(fl_width(letters)), fl_height());
}

bool sameClass(const char* a, const char* b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  while (*a != '\0' && lower(*a) == lower(*b)) ++a, ++b;
  return *a == '\0' && *b == '\0';
}

// '@' starts a symbol in FLTK labels; the system shows it as it is. '&'
// marks the shortcut letter in both.
std::string buttonLabel(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '@' ? std::string("@@") : std::string(1, c);
  return out;
}

void send(HWND dialog, UINT message, WPARAM wParam) {
  if (!dialogHasEnded(dialog)) SendMessageA(dialog, message, wParam, 0);
}

// The frame: Enter that no focused button took is IDOK, as the system's
// dialog manager sends it when an edit box has the focus. FLTK's own groups
// would move the focus down instead.
class DialogFrame : public Fl_Double_Window {
 public:
  DialogFrame(int width, int height, HWND dialog)
      : Fl_Double_Window(width, height), dialog_(dialog) {}
  int handle(int event) override {
    if (event == FL_SHORTCUT && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
      send(dialog_, WM_COMMAND, IDOK);
      return 1;
    }
    return Fl_Double_Window::handle(event);
  }

 private:
  HWND dialog_;
};

// Esc is IDCANCEL; the window's close button is the system close command,
// which becomes IDCANCEL too when the handler leaves it to the system.
void frameCallback(Fl_Widget*, void* data) {
  HWND dialog = static_cast<HWND>(data);
  if (dialogHasEnded(dialog)) return;
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) {
    SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  } else if (SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0) == FALSE) {
    send(dialog, WM_COMMAND, IDCANCEL);
  }
}

void buttonPressed(Fl_Widget*, void* data) {
  const ControlLink* link = static_cast<const ControlLink*>(data);
  send(link->dialog, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(link->id)));
}

// The user's text goes back to the layer, which holds the truth.
void editChanged(Fl_Widget* widget, void* data) {
  const ControlLink* link = static_cast<const ControlLink*>(data);
  typeBoxText(link->dialog, link->id,
              ansiFromDisplayText(static_cast<Fl_Input*>(widget)->value()).c_str());
}

}  // namespace

std::unique_ptr<DialogWindow> DialogWindow::create(HWND dialog,
                                                   const DialogTemplate& dialogTemplate) {
  for (int i = 0; i < dialogTemplate.controlCount; ++i) {
    const char* className = dialogTemplate.controls[i].className;
    if (!sameClass(className, "Button") && !sameClass(className, "Edit")) return nullptr;
  }
  std::unique_ptr<DialogWindow> made(new DialogWindow);
  made->dialog_ = dialog;
  made->font_ = {fltkFont(dialogTemplate.fontName, &made->fontName_),
                 pixelsFromPoints(dialogTemplate.fontPoints)};
  made->units_ = measureBaseUnits(made->font_);
  const DialogBaseUnits units = made->units_;

  PixelRect frame = pixelsFromDialogUnits(units, dialogTemplate.x, dialogTemplate.y,
                                          dialogTemplate.width, dialogTemplate.height);
  DialogFrame* window = new DialogFrame(frame.width, frame.height, dialog);
  made->window_ = window;
  window->position(frame.x, frame.y);
  window->callback(frameCallback, dialog);
  window->xclass("vantrel");
  for (int i = 0; i < dialogTemplate.controlCount; ++i) {
    const ControlTemplate& source = dialogTemplate.controls[i];
    PixelRect place = pixelsFromDialogUnits(units, source.x, source.y, source.width, source.height);
    made->links_.push_back({dialog, source.id});
    ControlLink* link = &made->links_.back();
    Fl_Widget* widget;
    bool edit = sameClass(source.className, "Edit");
    if (edit) {
      EditBox* input = new EditBox(place.x, place.y, place.width, place.height);
      // The system's box sets a tab stop every 32 dialog units.
      input->tabStops(pixelsFromDialogUnits(units, 0, 0, 32, 0).width);
      input->box((source.style & WS_BORDER) != 0 ? FL_DOWN_BOX : FL_FLAT_BOX);
      input->textfont(made->font_.face);
      input->textsize(made->font_.size);
      input->when(FL_WHEN_CHANGED);
      input->callback(editChanged, link);
      widget = input;
    } else {
      PushButton* button = new PushButton(place.x, place.y, place.width, place.height);
      button->copy_label(buttonLabel(source.text).c_str());
      button->labelfont(made->font_.face);
      button->labelsize(made->font_.size);
      button->callback(buttonPressed, link);
      widget = button;
    }
    if ((source.style & WS_VISIBLE) == 0) widget->hide();
    if ((source.style & WS_DISABLED) != 0) widget->deactivate();
    if ((source.style & WS_TABSTOP) == 0) widget->clear_visible_focus();
    made->controls_.push_back({&source, widget, edit});
    // The layer reads a control's text back as the system does.
    if (source.text[0] != '\0') {
      typeBoxText(dialog, source.id, ansiFromDisplayText(source.text).c_str());
      if (edit) made->showBoxText(source.id, ansiFromDisplayText(source.text).c_str());
    }
  }
  window->end();
  // A modal frame: a fixed size, and controls that never scale.
  window->resizable(nullptr);
  return made;
}

DialogWindow::~DialogWindow() {
  window_->hide();
  delete window_;
}

void DialogWindow::showBoxText(int id, LPCSTR text) {
  std::string shown = displayTextFromAnsi(text != nullptr ? text : "");
  for (Control& control : controls_) {
    if (control.source->id != id) continue;
    if (control.edit) {
      Fl_Input* input = static_cast<Fl_Input*>(control.widget);
      input->value(shown.c_str());
      // A text that was set shows from its start.
      input->position(0, 0);
    } else {
      control.widget->copy_label(buttonLabel(shown).c_str());
    }
    control.widget->redraw();
  }
}

void DialogWindow::showTitle(LPCSTR title) {
  window_->copy_label(displayTextFromAnsi(title != nullptr ? title : "").c_str());
}

void DialogWindow::showIcon(HICON icon) {
  const IconResource* resource = findIconResource(iconName(icon));
  IconPicture picture;
  if (resource == nullptr || !decodeIcon(resource->bytes, resource->size, picture)) {
    window_->icons(nullptr, 0);
    return;
  }
  // The window keeps a copy.
  Fl_RGB_Image image(picture.rgba.data(), picture.width, picture.height, 4);
  window_->icon(&image);
}

void DialogWindow::focusFirstTabStop() {
  for (Control& control : controls_) {
    Fl_Widget* widget = control.widget;
    if (widget->visible() && widget->active() && widget->visible_focus()) {
      widget->take_focus();
      return;
    }
  }
}

void DialogWindow::writeState(const char* path) {
  std::string state;
  char line[256];
  std::snprintf(line, sizeof line, "font %s %d\nbase %d %d\nclient %d %d\n", fontName_, font_.size,
                units_.x, units_.y, window_->w(), window_->h());
  state += line;
  int focused = 0;
  for (const Control& control : controls_) {
    const Fl_Widget* widget = control.widget;
    // Then the cursor (an edit box scrolls to show it) and the shown text
    // as UTF-8 in hexadecimal, so that any byte fits on the line.
    const Fl_Input* input = control.edit ? static_cast<const Fl_Input*>(widget) : nullptr;
    std::snprintf(line, sizeof line, "control %d %s %d %d %d %d %d ", control.source->id,
                  control.source->className, widget->x(), widget->y(), widget->w(), widget->h(),
                  input != nullptr ? input->position() : 0);
    state += line;
    const char* text = input != nullptr ? input->value() : widget->label();
    for (const char* at = text != nullptr ? text : ""; *at != '\0'; ++at) {
      std::snprintf(line, sizeof line, "%02x", static_cast<unsigned char>(*at));
      state += line;
    }
    state += '\n';
    if (Fl::focus() == widget) focused = control.source->id;
  }
  std::snprintf(line, sizeof line, "focus %d\n", focused);
  state += line;
  if (state == writtenState_) return;
  std::string partial = std::string(path) + ".partial";
  FILE* out = std::fopen(partial.c_str(), "wb");
  if (out == nullptr) return;
  bool written = std::fwrite(state.data(), 1, state.size(), out) == state.size();
  if (std::fclose(out) == 0 && written && std::rename(partial.c_str(), path) == 0)
    writtenState_ = state;
}
