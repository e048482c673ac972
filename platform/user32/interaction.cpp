// The calls a user answers, handed to the installed interaction.
#include "interaction.h"

#include <cstdio>

namespace {

constexpr UINT buttonsMask = 0x0000000Fu;

// No window system: no dialog can be made, questions go to stderr and get
// the answer that changes nothing, and no file is chosen.
class HeadlessInteraction : public Interaction {
 public:
  INT_PTR runModalDialog(const DialogRequest&) override { return -1; }
  int messageBox(HWND, LPCSTR text, LPCSTR caption, UINT type) override {
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "",
                 text != nullptr ? text : "");
    return (type & buttonsMask) == MB_OKCANCEL ? IDCANCEL : IDOK;
  }
  BOOL chooseOpenFile(OPENFILENAMEA&) override { return FALSE; }
};

HeadlessInteraction headless;
Interaction* installed = &headless;

}  // namespace

void setInteraction(Interaction* interaction) {
  installed = interaction != nullptr ? interaction : &headless;
}

Interaction& currentInteraction() {
  return *installed;
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE module, LPCSTR templateName, HWND owner, DLGPROC handler,
                               LPARAM initParam) {
  if (templateName == nullptr || handler == nullptr) return -1;
  return installed->runModalDialog({module, templateName, owner, handler, initParam});
}

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  return installed->messageBox(owner, text, caption, type);
}
