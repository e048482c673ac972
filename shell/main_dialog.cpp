#include "main_dialog.h"

#include "core/browser_commands.h"
#include "core/save_journal.h"
#include "file_chooser.h"
#ifdef _WIN32
#include "select_all.h"
#endif
#include "vantrel_version.h"

HINSTANCE programInstance;

INT_PTR CALLBACK mainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  INT_PTR handled = FALSE;
  switch (message) {
    case WM_INITDIALOG:
      startBoxes();
#ifdef _WIN32
      selectAllOnCtrlA(dialog);
#endif
      initFileChooser(dialog);
      fileChooser = chooseFile;
      SetWindowTextA(dialog, "van.trel " VANTREL_VERSION);
      // The icon of the dialog's window class; the template's group "MAIN".
      SetClassLongA(
          dialog, GCL_HICON,
          static_cast<LONG>(reinterpret_cast<LONG_PTR>(LoadIconA(programInstance, "main"))));
      // A Save cut short last time may have left a file neither old nor new.
      offerKeptOriginals(dialog);
      // The platform then puts the focus on the first Tab stop.
      handled = TRUE;
      break;
    case WM_COMMAND:
      // The high word (a box's notification) and lParam do not matter.
      runCommand(dialog, LOWORD(wParam));
      break;
    case WM_SYSCOMMAND:
      // The title bar's close, and Alt+F4: as Close, asking about typed texts.
      if (LOWORD(wParam) == SC_CLOSE) {
        runCommand(dialog, IDCANCEL);
        handled = TRUE;
      }
      break;
    default:
      break;
  }
  return handled;
}
