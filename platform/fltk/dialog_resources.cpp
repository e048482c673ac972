/*
 * Finds a dialog template or an icon by name with a linear scan, returning a pointer into the
 * table itself.
 */
#include "dialog_resources.h"

namespace {

bool sameName(const char* a, const char* b) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  while (*a != '\0' && upper(*a) == upper(*b)) ++a, ++b;
  // Both names must end together, or a name that merely begins the other would match.
  return *a == '\0' && *b == '\0';
}

}  // namespace

const DialogTemplate* findDialogTemplate(const char* name) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < dialogTemplateCount; ++i)
    if (sameName(dialogTemplates[i].name, name)) return &dialogTemplates[i];
  return nullptr;
}

const IconResource* findIconResource(const char* name) {
  if (name == nullptr) return nullptr;
  for (int i = 0; i < iconResourceCount; ++i)
    if (sameName(iconResources[i].name, name)) return &iconResources[i];
  return nullptr;
}
