/*
 * Runs the program's dialogs, message boxes and open-file requests as FLTK windows. A modal run
 * creates a handle and its window, lists the window in windows_, and loops over events until the
 * dialog has ended. Calls made meanwhile find that window by its handle, to place a box over it,
 * take its font or update what it shows. A start command and file, set beforehand, are each used
 * up once.
 */
#include "fltk_interaction.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "code_page_text.h"
#include "dialog_resources.h"
#include "dialog_window.h"
#include "file_dialog.h"
#include "message_box.h"
#include "window_texts.h"

namespace {

class FltkInteraction : public Interaction {
 public:
  // Returns -1 when the template or the window is lacking, else the result the dialog ended with.
  // A handler may open another dialog, which nests a second call and its loop.
  INT_PTR runModalDialog(const DialogRequest& request) override {
    const DialogTemplate* dialogTemplate = findDialogTemplate(request.templateName);
    if (dialogTemplate == nullptr) return -1;
    HWND dialog = createDialogWindow(request);
    std::unique_ptr<DialogWindow> window = DialogWindow::create(dialog, *dialogTemplate);
    if (window == nullptr) {
      destroyDialogWindow(dialog);
      return -1;
    }
    DialogWindow* owner = windowOf(request.owner);
    if (owner != nullptr) window->window()->set_modal();
    // Listed before the caption and WM_INITDIALOG, because a change reported for a handle not in
    // the list is dropped.
    windows_.push_back(window.get());
    // The system creates the window with the template's caption.
    SetWindowTextA(dialog, ansiFromDisplayText(dialogTemplate->caption).c_str());

    bool focusFirst = SendMessageA(dialog, WM_INITDIALOG, 0, request.initParam) != FALSE;
    // The WM_INITDIALOG handler may already have ended the dialog; its window is then never shown.
    if (!dialogHasEnded(dialog)) {
      window->window()->show();
      if (focusFirst) window->focusFirstTabStop();
      // For the window tests: what the window shows, kept up to date.
      const char* statePath = std::getenv("VANTREL_WINDOW_STATE");
      while (!dialogHasEnded(dialog)) {
        if (statePath != nullptr) window->writeState(statePath);
        if (startCommand_ != 0) {
          // Once the window is drawn: a notice of the command shows over it.
          int command = startCommand_;
          // Cleared before sending, or a dialog opened by the command would run it again in its
          // own loop.
          startCommand_ = 0;
          Fl::flush();
          SendMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(command), 0);
          // The command may have ended the dialog, so that is checked before Fl::wait blocks for
          // another event.
          continue;
        }
        Fl::wait();
      }
    }
    INT_PTR result = dialogResult(dialog);
    // Unlisted before it is destroyed, so that windowOf never meets a dangling pointer.
    windows_.erase(std::find(windows_.begin(), windows_.end(), window.get()));
    window.reset();
    destroyDialogWindow(dialog);
    Fl::flush();
    return result;
  }

  int messageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) override {
    DialogWindow* window = windowOf(owner);
    // The system's caption when there is none.
    std::string shownCaption = caption != nullptr ? displayTextFromAnsi(caption) : defaultCaption;
    std::string shownText = displayTextFromAnsi(text != nullptr ? text : "");
    // Written first, since runMessageBox returns only once the box is answered.
    writeBoxState(shownCaption, shownText);
    return runMessageBox(window != nullptr ? window->window() : nullptr, shownText, shownCaption,
                         type, window != nullptr ? window->font() : defaultFont());
  }

  BOOL chooseOpenFile(OPENFILENAMEA& settings) override {
    DialogWindow* window = windowOf(settings.hwndOwner);
    if (startFile_ != nullptr) {
      // Moving the path out leaves startFile_ null, so the next request shows the dialog.
      std::unique_ptr<std::string> path = std::move(startFile_);
      return answerOpenFile(settings, *path, window != nullptr ? window->window() : nullptr,
                            window != nullptr ? window->font() : defaultFont());
    }
    return runOpenFileDialog(settings, window != nullptr ? window->window() : nullptr,
                             window != nullptr ? window->font() : defaultFont());
  }

  void boxTextChanged(HWND dialog, int id, LPCSTR text) override {
    if (DialogWindow* window = windowOf(dialog)) window->showBoxText(id, text);
  }
  void titleChanged(HWND dialog, LPCSTR title) override {
    if (DialogWindow* window = windowOf(dialog)) window->showTitle(title);
  }
  void iconChanged(HWND dialog, HICON icon) override {
    if (DialogWindow* window = windowOf(dialog)) window->showIcon(icon);
  }
  // The program is busy without running the event loop: the cursor goes to
  // the display at once.
  void cursorChanged(HCURSOR cursor) override {
    // Any cursor but the wait cursor shows as the default one.
    Fl_Cursor shape = cursor == LoadCursorA(nullptr, IDC_WAIT) ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT;
    for (DialogWindow* window : windows_) window->window()->cursor(shape);
    Fl::flush();
  }

 private:
  // Null when no listed window has the handle: boxes then have no owner, and changes are ignored.
  DialogWindow* windowOf(HWND dialog) const {
    for (DialogWindow* window : windows_)
      if (window->handle() == dialog) return window;
    return nullptr;
  }

  static MessageFont defaultFont() { return {FL_HELVETICA, 12}; }

  // For the window tests: the last message box's caption and text, in hex
  // (the text has line ends), beside the window's state.
  static void writeBoxState(const std::string& caption, const std::string& text) {
    const char* statePath = std::getenv("VANTREL_WINDOW_STATE");
    if (statePath == nullptr) return;
    std::string state = "caption " + hex(caption) + "\ntext " + hex(text) + "\n";
    std::string path = std::string(statePath) + ".box";
    // Written under another name and renamed only when complete, so a reader of the ".box" file
    // never sees half a state.
    if (std::FILE* out = std::fopen((path + ".new").c_str(), "wb")) {
      bool written = std::fwrite(state.data(), 1, state.size(), out) == state.size();
      if (std::fclose(out) == 0 && written) std::rename((path + ".new").c_str(), path.c_str());
    }
  }

  // Two digits a byte, high half first: "A" and a line end give "410a". The unsigned type keeps
  // bytes from 0x80 up from becoming negative indexes.
  static std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  }

 public:
  void startWithFile(int command, const std::string& path) {
    startCommand_ = command;
    startFile_ = std::make_unique<std::string>(path);
  }

 private:
  // Not owned: each window belongs to the runModalDialog call that listed it.
  std::vector<DialogWindow*> windows_;
  // 0 when no command is waiting.
  int startCommand_ = 0;
  std::unique_ptr<std::string> startFile_;
};

FltkInteraction& theInteraction() {
  static FltkInteraction interaction;
  return interaction;
}

}  // namespace

Interaction& fltkInteraction() {
  return theInteraction();
}

void startWithFile(int command, const std::string& path) {
  theInteraction().startWithFile(command, path);
}
