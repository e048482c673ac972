#include "file_chooser.h"

#include <cstddef>
#include <cstring>

#include "core/entry_record.h"

OPENFILENAMEA openFileSettings;

namespace {

const char fileFilter[] = "init Files (*.ini)\0*.ini\0All Files (*.*)\0*.*\0\0";

// The structure's first version ends with the template name; the 32-bit
// system knows it by its size, 76.
constexpr DWORD settingsSize =
    offsetof(OPENFILENAMEA, lpTemplateName) + sizeof openFileSettings.lpTemplateName;
static_assert(sizeof(void*) != 4 || settingsSize == 76,
              "open-file settings must have the 32-bit system's layout");

}  // namespace

void initFileChooser(HWND dialog) {
  openFileSettings.lStructSize = settingsSize;
  openFileSettings.hwndOwner = dialog;
  openFileSettings.hInstance = nullptr;
  openFileSettings.lpstrFilter = fileFilter;
  openFileSettings.lpstrCustomFilter = nullptr;
  openFileSettings.nMaxCustFilter = 0;
  openFileSettings.nFilterIndex = 0;
  openFileSettings.lpstrFile = nullptr;
  openFileSettings.nMaxFile = textSize;
  openFileSettings.lpstrFileTitle = nullptr;
  openFileSettings.nMaxFileTitle = textSize;
  openFileSettings.lpstrInitialDir = nullptr;
  openFileSettings.lpstrTitle = nullptr;
  openFileSettings.Flags = 0;
  openFileSettings.nFileOffset = 0;
  openFileSettings.nFileExtension = 0;
  openFileSettings.lpstrDefExt = "ini";
  openFileSettings.lCustData = 0;
  openFileSettings.lpfnHook = nullptr;
  openFileSettings.lpTemplateName = nullptr;
}

BOOL chooseFile(HWND dialog, char* path) {
  openFileSettings.hwndOwner = dialog;
  openFileSettings.lpstrFile = path;
  openFileSettings.nMaxFile = textSize;
  openFileSettings.Flags = OFN_CREATEPROMPT | OFN_HIDEREADONLY;
  // A failed call may have written into the buffer (the size it needed, on
  // a path too long for it), and a long double-byte path can come back with
  // no zero in the field: a cut one would name another file. The old path
  // stands then.
  char kept[textSize];
  std::memcpy(kept, path, textSize);
  BOOL chosen = GetOpenFileNameA(&openFileSettings);
  if (chosen && std::memchr(path, '\0', textSize) == nullptr) chosen = FALSE;
  if (!chosen) std::memcpy(path, kept, textSize);
  return chosen;
}
