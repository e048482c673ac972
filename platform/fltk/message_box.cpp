#include "message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dialog_widgets.h"

namespace {

constexpr UINT buttonsMask = 0x0000000Fu;
constexpr UINT iconMask = 0x000000F0u;
constexpr UINT defaultButtonMask = 0x00000F00u;
// The system wraps a box's text at a width of its own, whatever the screen:
// about 26 characters of the box's font.
constexpr int wrapEms = 26;

struct ButtonChoice {
  const char* label;
  int answer;
};

// With a count of 1 the second button is zero-filled and must not be shown.
struct ButtonSet {
  UINT type;
  ButtonChoice buttons[2];
  int count;
  int escapeAnswer;  // 0: Esc does nothing
};

const ButtonSet buttonSets[] = {
    {MB_OK, {{"OK", IDOK}}, 1, IDOK},
    {MB_OKCANCEL, {{"OK", IDOK}, {"キャンセル", IDCANCEL}}, 2, IDCANCEL},
    // No Cancel button: the system does not let Esc answer.
    {yesNoButtons, {{"はい(&Y)", yesAnswer}, {"いいえ(&N)", noAnswer}}, 2, 0},
};

const ButtonSet& buttonSetFor(UINT type) {
  for (const ButtonSet& set : buttonSets)
    if (set.type == (type & buttonsMask)) return set;
  // A type not in the table gets the first set, so the OK set has to stay at the front.
  return buttonSets[0];
}

// The system's error sign: a red disc with a white cross.
class ErrorSign : public Fl_Box {
 public:
  ErrorSign(int x, int y, int size) : Fl_Box(x, y, size, size) {}
  void draw() override {
    fl_color(FL_RED);
    fl_pie(x(), y(), w(), h(), 0, 360);
    fl_color(FL_WHITE);
    fl_line_style(FL_SOLID | FL_CAP_ROUND, w() / 8);
    int a = w() * 3 / 10, b = w() - a;
    fl_line(x() + a, y() + a, x() + b, y() + b);
    fl_line(x() + b, y() + a, x() + a, y() + b);
    // The line style outlasts this call and would otherwise change what other widgets draw.
    fl_line_style(0);
  }
};

// The system's information sign: a blue disc with a white "i".
class InformationSign : public Fl_Box {
 public:
  InformationSign(int x, int y, int size) : Fl_Box(x, y, size, size) {}
  void draw() override {
    fl_color(fl_rgb_color(0x1E, 0x5A, 0xC8));
    fl_pie(x(), y(), w(), h(), 0, 360);
    fl_color(FL_WHITE);
    // At size 32 the dot is 5 wide and starts at 6; the stem is 4 wide and runs from 12 to 24.
    int dot = w() / 6, stem = w() / 7;
    fl_pie(x() + (w() - dot) / 2, y() + h() / 5, dot, dot, 0, 360);
    fl_rectf(x() + (w() - stem) / 2, y() + h() * 2 / 5, stem, h() * 2 / 5);
  }
};

// The system's warning sign: a yellow triangle with a black "!".
class WarningSign : public Fl_Box {
 public:
  WarningSign(int x, int y, int size) : Fl_Box(x, y, size, size) {}
  void draw() override {
    int left = x(), top = y() + h() / 16, right = x() + w() - 1, bottom = y() + h() - 1;
    fl_color(fl_rgb_color(0xF0, 0xC0, 0x00));
    fl_polygon(left, bottom, (left + right) / 2, top, right, bottom);
    fl_color(FL_BLACK);
    fl_loop(left, bottom, (left + right) / 2, top, right, bottom);
    int stem = std::max(2, w() / 8), middle = x() + (w() - stem) / 2;
    fl_rectf(middle, y() + h() * 3 / 8, stem, h() * 5 / 16);
    fl_rectf(middle, y() + h() * 25 / 32, stem, stem);
  }
};

// Marks that a line does not start with (Japanese line breaking): closing
// punctuation and brackets stay on the line before.
bool startsNoLine(const std::string& line, size_t at) {
  static const char* const closing[] = {"、", "。", "，", "．", "」", "』", "）", "！", "？",
                                        "ー", ")",  ",",  ".",  "!",  "?",  ":",  ";"};
  for (const char* mark : closing)
    if (line.compare(at, std::strlen(mark), mark) == 0) return true;
  return false;
}

bool isWordByte(char c) {
  return c != ' ' && static_cast<unsigned char>(c) < 0x80;
}

// Breaks the text into lines no wider than `width`, at blanks where it can,
// inside a word where a word alone is too wide.
std::string wrapped(const std::string& text, int width) {
  std::string out;
  size_t lineStart = 0;
  while (lineStart <= text.size()) {
    size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    std::string line = text.substr(lineStart, lineEnd - lineStart);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (fl_width(line.c_str(), static_cast<int>(line.size())) > width) {
      size_t fit = 0;
      for (size_t at = 0; at < line.size();) {
        int length = std::max(1, fl_utf8len1(line[at]));
        if (fl_width(line.c_str(), static_cast<int>(at + length)) > width) break;
        at += length;
        fit = at;
      }
      if (fit == 0) fit = std::max(1, fl_utf8len1(line[0]));
      // One character back at most, so that a mark of the end stays with it.
      if (fit < line.size() && startsNoLine(line, fit)) {
        size_t back = fit - 1;
        while (back > 0 && (static_cast<unsigned char>(line[back]) & 0xC0) == 0x80) --back;
        if (back > 0) fit = back;
      }
      // Japanese breaks between any two characters; only a word of ASCII
      // letters goes whole to the next line, from the blank before it.
      size_t blank = line.rfind(' ', fit);
      bool inWord = fit < line.size() && isWordByte(line[fit]) && isWordByte(line[fit - 1]);
      size_t cut = inWord && blank != std::string::npos && blank > 0 ? blank : fit;
      out += line.substr(0, cut) + '\n';
      line.erase(0, line[cut] == ' ' ? cut + 1 : cut);
    }
    out += line;
    if (lineEnd == text.size()) break;
    out += '\n';
    lineStart = lineEnd + 1;
  }
  return out;
}

// '@' starts a symbol in FLTK labels; the system shows it as it is.
std::string literalLabel(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '@' ? std::string("@@") : std::string(1, c);
  return out;
}

struct Answer {
  int value = 0;
  bool given = false;
};

// Handed to FLTK as a bare pointer, so it and its Answer must outlive the widgets that use it.
struct ButtonAnswer {
  Answer* answer;
  int value;
};

void pressButton(Fl_Widget*, void* data) {
  ButtonAnswer* pressed = static_cast<ButtonAnswer*>(data);
  pressed->answer->value = pressed->value;
  pressed->answer->given = true;
}

// Esc and the close button.
void closeBox(Fl_Widget*, void* data) {
  ButtonAnswer* escape = static_cast<ButtonAnswer*>(data);
  // With 0 nothing is recorded and the box stays open, since this callback replaces FLTK's default
  // of hiding the window.
  if (escape->value != 0) pressButton(nullptr, escape);
}

}  // namespace

int runMessageBox(Fl_Window* owner, const std::string& text, const std::string& caption, UINT type,
                  MessageFont font) {
  const ButtonSet& set = buttonSetFor(type);
  bool error = (type & iconMask) == MB_ICONERROR;
  bool information = (type & iconMask) == MB_ICONINFORMATION;
  bool warning = (type & iconMask) == MB_ICONWARNING;
  bool sign = error || information || warning;
  int focused = (type & defaultButtonMask) == MB_DEFBUTTON2 && set.count > 1 ? 1 : 0;

  constexpr int margin = 12, gap = 8, signSize = 32;
  const int buttonHeight = font.size * 2, buttonGap = font.size / 2;
  fl_font(font.face, font.size);
  std::string lines = literalLabel(wrapped(text, std::min(wrapEms * font.size, Fl::w() * 5 / 8)));
  int textWidth = 0, textHeight = 0;
  fl_measure(lines.c_str(), textWidth, textHeight, 0);
  textHeight = std::max(textHeight, fl_height());
  int buttonWidth = font.size * 6;
  for (int i = 0; i < set.count; ++i)
    buttonWidth = std::max(buttonWidth, static_cast<int>(fl_width(set.buttons[i].label)) + 2 * gap);
  int buttonsWidth = set.count * buttonWidth + (set.count - 1) * buttonGap;
  int textX = margin + (sign ? signSize + margin : 0);
  int topHeight = std::max(textHeight, sign ? signSize : 0);
  // Wide enough for the text, the buttons and the caption with the title bar's buttons.
  int captionWidth = static_cast<int>(fl_width(caption.c_str())) + 6 * font.size;
  int width = std::max(
      {textX + textWidth + margin, buttonsWidth + 2 * margin, std::min(captionWidth, Fl::w())});
  int height = margin + topHeight + margin + buttonHeight + margin;

  Answer answer;
  ButtonAnswer escape{&answer, set.escapeAnswer};
  ButtonAnswer buttons[2] = {{&answer, set.buttons[0].answer}, {&answer, set.buttons[1].answer}};
  Fl_Double_Window window(width, height);
  window.copy_label(caption.c_str());
  if (error) new ErrorSign(margin, margin, signSize);
  if (information) new InformationSign(margin, margin, signSize);
  if (warning) new WarningSign(margin, margin, signSize);
  Fl_Box* message = new Fl_Box(textX, margin + (topHeight - textHeight) / 2, textWidth, textHeight);
  message->copy_label(lines.c_str());
  message->labelfont(font.face);
  message->labelsize(font.size);
  message->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP);
  Fl_Button* focus = nullptr;
  int buttonX = (width - buttonsWidth) / 2, buttonY = height - margin - buttonHeight;
  for (int i = 0; i < set.count; ++i) {
    Fl_Button* button =
        new PushButton(buttonX + i * (buttonWidth + buttonGap), buttonY, buttonWidth, buttonHeight);
    button->label(set.buttons[i].label);
    button->labelfont(font.face);
    button->labelsize(font.size);
    button->callback(pressButton, &buttons[i]);
    if (i == focused) focus = button;
  }
  window.end();
  window.callback(closeBox, &escape);
  window.set_modal();
  if (owner != nullptr && owner->shown())
    window.position(owner->x() + (owner->w() - width) / 2, owner->y() + (owner->h() - height) / 2);
  else
    window.position((Fl::w() - width) / 2, (Fl::h() - height) / 2);
  window.show();
  focus->take_focus();
  while (!answer.given && window.shown()) Fl::wait();
  window.hide();
  return answer.given ? answer.value : set.escapeAnswer != 0 ? set.escapeAnswer : IDOK;
}
