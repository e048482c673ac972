// One run of the program under test: starts it, finds its dialog by title and
// process, and drives it by control identifier. A run that a test leaves
// behind is ended when the object goes.
#pragma once

#include <windows.h>

#include <string>

#include "vantrel_version.h"

constexpr char mainTitle[] = "van.trel " VANTREL_VERSION;
constexpr int rowCount = 13;

enum class Answer { ok, cancel };

// How a run's texts are given and read back: as the driver's code page 932
// bytes (vantrel.exe), or as UTF-8 through the windows' Unicode texts
// (vantrel-utf8.exe, whose code page the driver does not run in).
enum class Texts { cp932, utf8 };

struct Row {
  std::string key;
  std::string value;
};

class VantrelRun {
 public:
  explicit VantrelRun(const std::string& exe, Texts texts = Texts::cp932);
  ~VantrelRun();
  VantrelRun(const VantrelRun&) = delete;
  VantrelRun& operator=(const VantrelRun&) = delete;

  DWORD processId() const { return process_.dwProcessId; }
  DWORD threadId() const { return process_.dwThreadId; }
  // Waits for the dialog titled mainTitle; fails the test without it.
  void waitForDialog();
  HWND dialog() const { return dialog_; }
  HWND control(int id) const { return GetDlgItem(dialog_, id); }

  std::string text(int id) const;
  void type(int id, const std::string& text) const;
  // A button whose command opens no modal window; returns when it has run.
  void click(int id) const;
  Row row(int r) const;
  // Returns once the program has taken every message sent before.
  void settle() const;

  // File, then the open-file dialog: types `name` into its file-name box and
  // confirms; `isNew` names a file that does not exist, whose create prompt
  // is answered Yes. `offered` receives the name the box showed at first.
  void chooseFile(const std::string& name, bool isNew = false, std::string* offered = nullptr);
  // File, then Cancel in the open-file dialog.
  void cancelFileChoice();
  // Save of row `r`: the question's caption and text, then the answer.
  void save(int r, Answer answer, std::string* caption, std::string* shown);
  // A message box that the dialog owns, once it shows; null after the wait.
  HWND waitForBox() const;
  // Reads the box's caption and text, presses `answer` and returns once the
  // box has gone and the program has gone on.
  void answerBox(HWND box, Answer answer, std::string* caption, std::string* shown) const;

  // Waits for the process to end; fails the test when it does not.
  DWORD exitCode();

 private:
  // After the open-file dialog closed: the File command has finished.
  void waitForChooserToClose(HWND chooser);

  std::string read(HWND window) const;
  void write(HWND window, const std::string& text) const;

  Texts texts_;
  PROCESS_INFORMATION process_ = {};
  HWND dialog_ = nullptr;
};
