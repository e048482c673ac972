// The GUI entry point: the modal dialog is the whole program and its loop the
// only one. The command line and the show state are ignored.
#include <windows.h>

#include "core/code_page_check.h"
#include "core/messages.h"
#include "core/own_text.h"
#include "main_dialog.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  programInstance = instance;
  if (!runsInOwnCodePage()) return 1;
  if (DialogBoxParamA(instance, "vantrel", nullptr, mainDialogProc, 0) == -1)
    showMessage(nullptr, startErrorText, nullptr, startErrorCaption, MB_ICONERROR);
  return 0;
}
