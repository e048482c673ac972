// The program's resources as data: rc_to_cpp.py writes the tables from the
// resource script at build time, so the script stays the one description of
// the dialog. Texts are UTF-8; sizes and positions are in dialog units.
#pragma once

#include <cstddef>
#include <cstdint>

struct ControlTemplate {
  const char* text;
  int id;
  const char* className;
  uint32_t style;
  int x, y, width, height;
};

struct DialogTemplate {
  const char* name;
  uint32_t style;
  int x, y, width, height;
  const char* caption;
  int fontPoints;
  const char* fontName;
  const ControlTemplate* controls;
  int controlCount;
};

struct IconResource {
  const char* name;
  const unsigned char* bytes;
  size_t size;
};

extern const DialogTemplate dialogTemplates[];
extern const int dialogTemplateCount;
extern const IconResource iconResources[];
extern const int iconResourceCount;

// Resource names compare without regard to letter case; nullptr when none.
const DialogTemplate* findDialogTemplate(const char* name);
const IconResource* findIconResource(const char* name);
