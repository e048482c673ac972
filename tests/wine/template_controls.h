// The main dialog's controls as the template places them, in template order
// (which is also the Tab order). A second copy, in the tests on purpose: the
// program's one copy is its .rc file, and this one checks it.
#pragma once

enum ControlKind { button, edit };

struct TemplateControl {
  int id;
  ControlKind kind;
  const char* text;  // UTF-8 here; code page 932 in the program
  int x, y, width, height;
};

extern const TemplateControl templateControls[48];
