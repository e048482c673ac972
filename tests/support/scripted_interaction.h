// An interaction for tests: answers queued by the test, every question
// recorded. Installs itself for its lifetime; questions without a queued
// answer, and answers never asked for, fail the test.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/user32/interaction.h"

struct MessageQuestion {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};

struct FileQuestion {
  OPENFILENAMEA settings;   // as handed over
  std::string initialFile;  // the buffer's text when asked
  std::string filter;       // the whole list, zeros included, without the closing zero
};

class ScriptedInteraction : public Interaction {
 public:
  ScriptedInteraction();
  ~ScriptedInteraction() override;
  ScriptedInteraction(const ScriptedInteraction&) = delete;
  ScriptedInteraction& operator=(const ScriptedInteraction&) = delete;

  // ---- Answers, used in order ----
  void answerMessageBox(int button);
  // Answers every message box that finds no queued answer; none by default.
  void answerOthersWith(std::function<int(const MessageQuestion&)> answer);
  // The user types `path` and confirms; written as the system writes it.
  void chooseFile(const std::string& path);
  void cancelFileChoice();
  // A faulty system: reports success with these bytes in the buffer, as
  // they are (no zero added).
  void returnRawFile(const std::string& bytes);

  // Templates the modal run knows (letter case does not matter).
  void addTemplate(const std::string& name);
  // A step of the user, run inside the modal loop, one per turn of the loop,
  // until the dialog ends. All steps must be used.
  void userStep(std::function<void(HWND)> step);

  // ---- What happened ----
  std::vector<MessageQuestion> messageQuestions;
  std::vector<FileQuestion> fileQuestions;
  std::vector<std::string> titles;
  std::vector<HICON> icons;
  std::vector<HCURSOR> cursors;  // each SetCursor that changed it
  std::vector<INT_PTR> endings;
  std::vector<std::pair<int, std::string>> boxWrites;
  std::vector<HWND> dialogsRun;  // each modal run, in order

  INT_PTR runModalDialog(const DialogRequest& request) override;
  int messageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) override;
  BOOL chooseOpenFile(OPENFILENAMEA& settings) override;
  void boxTextChanged(HWND dialog, int id, LPCSTR text) override;
  void titleChanged(HWND dialog, LPCSTR title) override;
  void iconChanged(HWND dialog, HICON icon) override;
  void cursorChanged(HCURSOR cursor) override;
  void dialogEnded(HWND dialog, INT_PTR result) override;

 private:
  enum class FileAnswer { choose, cancel, raw };
  struct FileReply {
    FileAnswer answer;
    std::string bytes;
  };

  std::deque<int> buttons_;
  std::function<int(const MessageQuestion&)> otherAnswer_;
  std::deque<FileReply> files_;
  std::deque<std::function<void(HWND)>> steps_;
  std::vector<std::string> templates_;
};
