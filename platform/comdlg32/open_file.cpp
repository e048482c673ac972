// GetOpenFileNameA, answered by the installed interaction.
#include "open_file.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/include/code_page.h"
#include "platform/user32/interaction.h"

namespace {

// Whether anything is there under the program's name for it.
bool exists(LPCSTR path) {
  std::string name;
  struct stat info;
  return fileSystemPath(path, name) && stat(name.c_str(), &info) == 0;
}

}  // namespace

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA settings) {
  if (settings == nullptr || settings->lpstrFile == nullptr || settings->nMaxFile == 0)
    return FALSE;
  return currentInteraction().chooseOpenFile(*settings);
}

BOOL finishFileChoice(OPENFILENAMEA& settings, LPCSTR path) {
  size_t length = std::strlen(path);
  // The extension goes on the last part of the path only. '/' and '.' are
  // never the second byte of a code page 932 character.
  const char* name = std::strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  // As on the system: only a name that does not exist as given gets one.
  bool addExtension = settings.lpstrDefExt != nullptr && settings.lpstrDefExt[0] != '\0' &&
                      name[0] != '\0' && std::strchr(name, '.') == nullptr && !exists(path);
  size_t extension = addExtension ? 1 + std::strlen(settings.lpstrDefExt) : 0;
  size_t needed = length + extension + 1;
  if (needed > settings.nMaxFile) {
    if (settings.nMaxFile >= sizeof(WORD)) {
      WORD size = needed > 0xFFFF ? 0xFFFF : static_cast<WORD>(needed);
      std::memcpy(settings.lpstrFile, &size, sizeof size);
    }
    return FALSE;
  }
  std::memcpy(settings.lpstrFile, path, length);
  if (addExtension) {
    settings.lpstrFile[length] = '.';
    std::memcpy(settings.lpstrFile + length + 1, settings.lpstrDefExt, extension - 1);
  }
  settings.lpstrFile[needed - 1] = '\0';
  return TRUE;
}
