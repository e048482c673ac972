// The user-facing side of our dialog layer: whatever shows the dialog, asks
// the questions and runs the open-file dialog. The layer keeps the state of
// every dialog (box texts, title, icon, whether it has ended) and calls the
// installed Interaction for everything a user sees or answers. Tests install
// a scripted one; a real window plugs in the same way.
//
// A front end implements it like this:
//
//   INT_PTR runModalDialog(const DialogRequest& request) override {
//     if (!haveTemplate(request.templateName)) return -1;  // case-blind name
//     HWND dialog = createDialogWindow(request);
//     ...build the widgets for `dialog` from the template...
//     SendMessageA(dialog, WM_INITDIALOG, 0, request.initParam);
//     while (!dialogHasEnded(dialog)) ...wait for and handle one event...
//     INT_PTR result = dialogResult(dialog);
//     ...drop the widgets...
//     destroyDialogWindow(dialog);
//     return result;
//   }
//
// The layer's box texts are the truth. The program changes them through
// SetDlgItemTextA, which calls boxTextChanged so the widget can show the new
// text; a widget the user edits hands its text back with typeBoxText, which
// does not call boxTextChanged again. So a text the program set and the user
// left alone reads back byte for byte, whatever a widget can display.
// A button press is SendMessageA(dialog, WM_COMMAND, id, 0); Esc is IDCANCEL;
// the window's close button is WM_SYSCOMMAND with SC_CLOSE.
//
// Everything runs on one thread, and handlers may call back into the layer
// (and so into the interaction) from inside any of these calls.
#pragma once

#include <windows.h>

struct DialogRequest {
  HINSTANCE module;
  LPCSTR templateName;
  HWND owner;
  DLGPROC handler;
  LPARAM initParam;
};

class Interaction {
 public:
  virtual ~Interaction() = default;

  // DialogBoxParamA: runs the dialog until EndDialog and returns its result,
  // or -1 when there is no such template.
  virtual INT_PTR runModalDialog(const DialogRequest& request) = 0;
  // MessageBoxA: a modal question owned by `owner`; returns IDOK, IDCANCEL...
  virtual int messageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) = 0;
  // GetOpenFileNameA (comdlg32/open_file.cpp): asks for a file, offering
  // settings.lpstrFile as the initial name. finishFileChoice of
  // comdlg32/open_file.h writes an answer the way the system does.
  virtual BOOL chooseOpenFile(OPENFILENAMEA& settings) = 0;

  // The program changed what the dialog shows.
  virtual void boxTextChanged(HWND /*dialog*/, int /*id*/, LPCSTR /*text*/) {}
  virtual void titleChanged(HWND /*dialog*/, LPCSTR /*title*/) {}
  virtual void iconChanged(HWND /*dialog*/, HICON /*icon*/) {}
  // SetCursor: the program is busy (IDC_WAIT) or not any more. It does not
  // run the event loop meanwhile, so the front end shows it at once.
  virtual void cursorChanged(HCURSOR /*cursor*/) {}
  // EndDialog was called; the modal loop should stop once the current
  // message is handled.
  virtual void dialogEnded(HWND /*dialog*/, INT_PTR /*result*/) {}
};

// Installs `interaction` (not owned) for every later call; nullptr goes back
// to the headless one, which can make no dialog, answers every question with
// its safe button after printing it to stderr, and chooses no file.
void setInteraction(Interaction* interaction);
Interaction& currentInteraction();

// ---- For implementations of runModalDialog ----------------------------------

// A new dialog with empty boxes, no title and no icon; WM_INITDIALOG is not
// sent yet.
HWND createDialogWindow(const DialogRequest& request);
void destroyDialogWindow(HWND dialog);
bool dialogHasEnded(HWND dialog);
INT_PTR dialogResult(HWND dialog);
// The template name the dialog was made from.
LPCSTR dialogTemplateName(HWND dialog);
// The user typed into a box: stores the text without calling boxTextChanged.
void typeBoxText(HWND dialog, int id, LPCSTR text);

// What SetCursor last set.
HCURSOR currentCursor();

// What LoadIconA was asked for; nullptr / "" for a handle it never gave.
HINSTANCE iconModule(HICON icon);
LPCSTR iconName(HICON icon);
