/*
 * Answers the program's dialogs from queues that a test fills beforehand, and records what was
 * asked and shown. The constructor installs the object as the interaction; requests then arrive
 * through messageBox, chooseOpenFile and runModalDialog, each of which takes the front of its own
 * queue. When a queue is empty and no fallback is set, the test fails and the caller gets a cancel
 * or -1. The destructor reports answers that were left over.
 */
#include "scripted_interaction.h"

#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/comdlg32/open_file.h"

namespace {

// A filter list runs to its first empty text.
std::string filterList(LPCSTR filter) {
  if (filter == nullptr) return "";
  // Steps over each text and its zero: the texts A and *.a before the empty one give six bytes,
  // the zero after *.a included.
  const char* end = filter;
  while (*end != '\0') end += std::strlen(end) + 1;
  return std::string(filter, end);
}

}  // namespace

ScriptedInteraction::ScriptedInteraction() {
  setInteraction(this);
}

ScriptedInteraction::~ScriptedInteraction() {
  setInteraction(nullptr);
  EXPECT_TRUE(buttons_.empty()) << buttons_.size() << " message box answers never asked for";
  EXPECT_TRUE(files_.empty()) << files_.size() << " file choices never asked for";
  EXPECT_TRUE(steps_.empty()) << steps_.size() << " user steps never run";
}

void ScriptedInteraction::answerMessageBox(int button) {
  buttons_.push_back(button);
}

void ScriptedInteraction::chooseFile(const std::string& path) {
  files_.push_back({FileAnswer::choose, path});
}

void ScriptedInteraction::cancelFileChoice() {
  files_.push_back({FileAnswer::cancel, ""});
}

void ScriptedInteraction::returnRawFile(const std::string& bytes) {
  files_.push_back({FileAnswer::raw, bytes});
}

void ScriptedInteraction::addTemplate(const std::string& name) {
  templates_.push_back(name);
}

void ScriptedInteraction::userStep(std::function<void(HWND)> step) {
  steps_.push_back(std::move(step));
}

INT_PTR ScriptedInteraction::runModalDialog(const DialogRequest& request) {
  // Case does not count: the program asks for vantrel while the tests add VANTREL.
  bool known = std::any_of(templates_.begin(), templates_.end(), [&](const std::string& name) {
    return strcasecmp(name.c_str(), request.templateName) == 0;
  });
  if (!known) return -1;
  HWND dialog = createDialogWindow(request);
  dialogsRun.push_back(dialog);
  SendMessageA(dialog, WM_INITDIALOG, 0, request.initParam);
  // Steps left when the dialog ends stay queued for the next dialog.
  while (!dialogHasEnded(dialog)) {
    if (steps_.empty()) {
      ADD_FAILURE() << "the script ran out while the dialog was open";
      destroyDialogWindow(dialog);
      return -1;
    }
    // Taken off the queue before it runs, because a step may itself open a dialog that takes the
    // steps after it.
    std::function<void(HWND)> step = std::move(steps_.front());
    steps_.pop_front();
    step(dialog);
  }
  // Read while the window still exists.
  INT_PTR result = dialogResult(dialog);
  destroyDialogWindow(dialog);
  return result;
}

void ScriptedInteraction::answerOthersWith(std::function<int(const MessageQuestion&)> answer) {
  otherAnswer_ = std::move(answer);
}

int ScriptedInteraction::messageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  messageQuestions.push_back({owner, text, caption, type});
  // Queued answers come first; the fallback serves only when none are left.
  if (buttons_.empty() && otherAnswer_) return otherAnswer_(messageQuestions.back());
  if (buttons_.empty()) {
    ADD_FAILURE() << "unexpected message box: " << text;
    return IDCANCEL;
  }
  int button = buttons_.front();
  buttons_.pop_front();
  return button;
}

BOOL ScriptedInteraction::chooseOpenFile(OPENFILENAMEA& settings) {
  // The initial name is copied now because an answer is written into the same buffer; strnlen
  // stops at nMaxFile if there is no zero.
  fileQuestions.push_back(
      {settings, std::string(settings.lpstrFile, strnlen(settings.lpstrFile, settings.nMaxFile)),
       filterList(settings.lpstrFilter)});
  if (files_.empty()) {
    ADD_FAILURE() << "unexpected open-file dialog";
    return FALSE;
  }
  FileReply reply = std::move(files_.front());
  files_.pop_front();
  switch (reply.answer) {
    case FileAnswer::choose:
      return finishFileChoice(settings, reply.bytes.c_str());
    case FileAnswer::cancel:
      return FALSE;
    case FileAnswer::raw:
      // No zero is added: with nMaxFile 260, 300 bytes are cut to 260, and 130 bytes leave the
      // rest of the buffer as it was.
      std::memcpy(settings.lpstrFile, reply.bytes.data(),
                  std::min<size_t>(reply.bytes.size(), settings.nMaxFile));
      return TRUE;
  }
  return FALSE;
}

void ScriptedInteraction::boxTextChanged(HWND, int id, LPCSTR text) {
  boxWrites.emplace_back(id, text);
}

void ScriptedInteraction::titleChanged(HWND, LPCSTR title) {
  titles.push_back(title);
}

void ScriptedInteraction::iconChanged(HWND, HICON icon) {
  icons.push_back(icon);
}

void ScriptedInteraction::cursorChanged(HCURSOR cursor) {
  cursors.push_back(cursor);
}

void ScriptedInteraction::dialogEnded(HWND, INT_PTR result) {
  endings.push_back(result);
}
