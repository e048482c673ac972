/*
 * Draws a single-line input whose text holds control bytes and handles left clicks in it, leaving
 * other texts and events to Fl_Input. layOut builds a table of pixel offsets that both draw and
 * byteAt read, so a click finds the byte painted at that place. draw also moves scroll_ to keep
 * the cursor in view, and byteAt relies on the value the last draw left.
 */
#include "edit_box.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/fl_utf8.h>

#include <algorithm>
#include <cstring>

namespace {

// As FLTK's input leaves between its frame and its text.
constexpr int margin = 3;

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// A control byte shows as the character the display keeps for a byte of
// its own (code_page_text): the font lacks it and draws its box.
void controlGlyph(unsigned char c, char (&out)[4]) {
  // Byte 0x01 becomes U+F701, written EF 9C 81. Every result takes three bytes, so four with the
  // ending zero are enough.
  unsigned code = 0xF700 + c;
  out[0] = static_cast<char>(0xE0 | (code >> 12));
  out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (code & 0x3F));
  out[3] = '\0';
}

}  // namespace

bool EditBox::drawsItself() const {
  const char* text = value();
  for (int i = 0; i < size(); ++i)
    if (isControl(static_cast<unsigned char>(text[i]))) return true;
  return false;
}

void EditBox::layOut(std::vector<int>& starts) const {
  // fl_width measures in the current font, so it is set first. draw sets no font after calling
  // this and paints with the same one.
  fl_font(textfont(), textsize());
  const char* text = value();
  int length = size();
  // One entry more than the bytes: the last is the text's end, and an empty text still has its
  // single 0.
  starts.assign(length + 1, 0);
  int x = 0;
  for (int i = 0; i < length;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int bytes = 1;
    if (c == '\t') {
      // A tab always advances: with stops 56 pixels apart, both 56 and 60 move to 112. The
      // distance must not be zero.
      x = (x / tabStops_ + 1) * tabStops_;
    } else if (isControl(c)) {
      char glyph[4];
      controlGlyph(c, glyph);
      x += static_cast<int>(fl_width(glyph));
    } else {
      bytes = std::max(1, fl_utf8len1(text[i]));
      bytes = std::min(bytes, length - i);
      x += static_cast<int>(fl_width(text + i, bytes) + 0.5);
    }
    // Later bytes of a character share its start, which is how byteAt knows to skip them.
    for (int b = 1; b < bytes; ++b) starts[i + b] = starts[i];
    i += bytes;
    starts[i] = x;
  }
}

int EditBox::byteAt(int x) const {
  std::vector<int> starts;
  layOut(starts);
  // Undoes the shift draw applies through `left`, so the two must use the same margin and scroll.
  int inside = x - (this->x() + Fl::box_dx(box()) + margin) + scroll_;
  int best = 0;
  for (int i = 0; i < static_cast<int>(starts.size()); ++i) {
    // The first byte of a character only.
    if (i > 0 && i < size() && starts[i] == starts[i - 1]) continue;
    if (std::abs(starts[i] - inside) < std::abs(starts[best] - inside)) best = i;
  }
  return best;
}

void EditBox::draw() {
  if (!drawsItself()) {
    Fl_Input::draw();
    return;
  }
  Fl_Boxtype frame = box();
  draw_box(frame, color());
  int X = x() + Fl::box_dx(frame), Y = y() + Fl::box_dy(frame);
  int W = w() - Fl::box_dw(frame), H = h() - Fl::box_dh(frame);
  std::vector<int> starts;
  layOut(starts);
  // Keep the cursor inside, as the system's box scrolls.
  int room = W - 2 * margin;
  int cursor = starts[position()];
  if (cursor - scroll_ > room) scroll_ = cursor - room;
  if (cursor < scroll_) scroll_ = cursor;
  // Text that became shorter is pulled back to fill the box: with room for 100 pixels, an end at
  // 110 and a scroll of 30, the scroll drops to 10.
  if (starts.back() - scroll_ < room) scroll_ = std::max(0, starts.back() - room);

  fl_push_clip(X, Y, W, H);
  int left = X + margin - scroll_;
  int baseline = Y + (H - fl_height()) / 2 + fl_height() - fl_descent();
  bool focused = Fl::focus() == this;
  int from = std::min(position(), mark()), to = std::max(position(), mark());
  if (focused && from != to) {
    fl_color(selection_color());
    fl_rectf(left + starts[from], Y + 1, starts[to] - starts[from], H - 2);
  }
  const char* text = value();
  for (int i = 0; i < size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool selected = focused && i >= from && i < to;
    fl_color(selected ? fl_contrast(textcolor(), selection_color())
                      : (active_r() ? textcolor() : fl_inactive(textcolor())));
    if (c == '\t') {
      ++i;
      continue;
    }
    if (isControl(c)) {
      char glyph[4];
      controlGlyph(c, glyph);
      fl_draw(glyph, left + starts[i], baseline);
      ++i;
      continue;
    }
    // A run of plain characters, drawn in one piece.
    int end = i;
    // A run is drawn in one color, so it also stops where the selection begins or ends.
    while (end < size() && !isControl(static_cast<unsigned char>(text[end])) &&
           (focused && end >= from && end < to) == selected)
      ++end;
    fl_draw(text + i, end - i, left + starts[i], baseline);
    i = end;
  }
  if (focused && from == to) {
    fl_color(cursor_color());
    fl_line(left + cursor, Y + 1, left + cursor, Y + H - 2);
  }
  fl_pop_clip();
}

int EditBox::handle(int event) {
  if (drawsItself() && Fl::event_button() == FL_LEFT_MOUSE &&
      (event == FL_PUSH || event == FL_DRAG)) {
    if (event == FL_PUSH && Fl::focus() != this) take_focus();
    int at = byteAt(Fl::event_x());
    // Dragging or Shift keeps the mark and extends the selection; a plain click moves both ends to
    // the same byte.
    position(at, event == FL_DRAG || Fl::event_shift() ? mark() : at);
    redraw();
    // FLTK sends drag events only to a widget that answered the push with 1.
    return 1;
  }
  return Fl_Input::handle(event);
}
