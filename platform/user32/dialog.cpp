// Dialog windows of our layer: their state, and the USER32 calls on them.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interaction.h"

// The object's address is the window's handle, so it must not move while the window lives.
struct NativeWindow {
  std::string templateName;
  DLGPROC handler;
  std::map<int, std::string> boxTexts;
  std::string title;
  HICON icon = nullptr;
  bool ended = false;
  INT_PTR result = 0;
};

namespace {

// Owns the windows through pointers, so a handle stays good when the vector grows or another
// window is erased.
std::vector<std::unique_ptr<NativeWindow>> liveWindows;

// nullptr for a handle that is no live window, so a stale handle fails the
// call instead of reaching freed state.
NativeWindow* windowOf(HWND handle) {
  // Compares addresses only; the handle is never dereferenced before it is found here.
  for (const auto& window : liveWindows)
    if (window.get() == handle) return window.get();
  return nullptr;
}

struct IconEntry {
  HINSTANCE module;
  std::string name;  // upper case: resource names compare without regard to case
};
// Entries are only appended: removing or reordering one would change what the handles already
// given out mean.
std::vector<IconEntry> icons;

std::string upperCase(LPCSTR text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// Handle n stands for icons[n - 1]; 0 is no icon.
const IconEntry* iconEntryOf(HICON icon) {
  size_t n = static_cast<size_t>(reinterpret_cast<uintptr_t>(icon));
  return n >= 1 && n <= icons.size() ? &icons[n - 1] : nullptr;
}

}  // namespace

HWND createDialogWindow(const DialogRequest& request) {
  auto window = std::make_unique<NativeWindow>();
  window->templateName = request.templateName;
  window->handler = request.handler;
  liveWindows.push_back(std::move(window));
  return liveWindows.back().get();
}

// Frees the window's state, and with it any text pointer got from dialogTemplateName. An unknown
// handle removes nothing.
void destroyDialogWindow(HWND dialog) {
  liveWindows.erase(std::remove_if(liveWindows.begin(), liveWindows.end(),
                                   [dialog](const auto& window) { return window.get() == dialog; }),
                    liveWindows.end());
}

// A destroyed or unknown window counts as ended.
bool dialogHasEnded(HWND dialog) {
  NativeWindow* window = windowOf(dialog);
  return window == nullptr || window->ended;
}

// Gives 0 until EndDialog stores a result, and -1 for no live window; EndDialog may store -1 too,
// so the value alone does not tell them apart.
INT_PTR dialogResult(HWND dialog) {
  NativeWindow* window = windowOf(dialog);
  return window != nullptr ? window->result : -1;
}

LPCSTR dialogTemplateName(HWND dialog) {
  NativeWindow* window = windowOf(dialog);
  return window != nullptr ? window->templateName.c_str() : "";
}

// Unlike SetDlgItemTextA, this does not report the change to the current interaction, and `text`
// must not be null.
void typeBoxText(HWND dialog, int id, LPCSTR text) {
  if (NativeWindow* window = windowOf(dialog)) window->boxTexts[id] = text;
}

HINSTANCE iconModule(HICON icon) {
  const IconEntry* entry = iconEntryOf(icon);
  return entry != nullptr ? entry->module : nullptr;
}

// The pointer is good only until LoadIconA adds an icon, which may move the entries.
LPCSTR iconName(HICON icon) {
  const IconEntry* entry = iconEntryOf(icon);
  return entry != nullptr ? entry->name.c_str() : "";
}

// Only marks the window: it stays live, its result readable, until destroyDialogWindow. Both
// fields are set before the interaction is told, so it can already query them. A second call
// replaces the result.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result) {
  NativeWindow* window = windowOf(dialog);
  if (window == nullptr) return FALSE;
  window->ended = true;
  window->result = result;
  currentInteraction().dialogEnded(dialog, result);
  return TRUE;
}

BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text) {
  NativeWindow* target = windowOf(window);
  if (target == nullptr) return FALSE;
  target->title = text != nullptr ? text : "";
  currentInteraction().titleChanged(window, target->title.c_str());
  return TRUE;
}

// The same module and name give the same handle: if "app" was the first icon and got 1, "APP" from
// that module gets 1 again, while another module's "app" gets a new number.
HICON WINAPI LoadIconA(HINSTANCE module, LPCSTR name) {
  if (name == nullptr) return nullptr;
  std::string upper = upperCase(name);
  size_t n = 0;
  while (n < icons.size() && !(icons[n].module == module && icons[n].name == upper)) ++n;
  if (n == icons.size()) icons.push_back({module, upper});
  return reinterpret_cast<HICON>(static_cast<uintptr_t>(n + 1));
}

DWORD WINAPI SetClassLongA(HWND window, int index, LONG value) {
  NativeWindow* target = windowOf(window);
  if (target == nullptr || index != GCL_HICON) return 0;
  DWORD old = static_cast<DWORD>(reinterpret_cast<uintptr_t>(target->icon));
  // Going through DWORD keeps a negative LONG from being sign-extended into a wider handle.
  target->icon = reinterpret_cast<HICON>(static_cast<uintptr_t>(static_cast<DWORD>(value)));
  currentInteraction().iconChanged(window, target->icon);
  return old;
}

// Calls the handler directly and returns its answer. `target` is not touched afterwards, so the
// handler may destroy the window.
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  NativeWindow* target = windowOf(window);
  if (target == nullptr || target->handler == nullptr) return 0;
  return target->handler(window, message, wParam, lParam);
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  NativeWindow* window = windowOf(dialog);
  if (window == nullptr) return FALSE;
  std::string& box = window->boxTexts[id];
  box = text != nullptr ? text : "";
  currentInteraction().boxTextChanged(dialog, id, box.c_str());
  return TRUE;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  // Emptied first, so that an unknown window or a box without text leaves an empty string.
  buffer[0] = '\0';
  NativeWindow* window = windowOf(dialog);
  if (window == nullptr) return 0;
  auto box = window->boxTexts.find(id);
  if (box == window->boxTexts.end()) return 0;
  // `size` counts the terminator: with size 5, "abcdef" is cut to "abcd" and 4 is returned.
  size_t n = std::min(box->second.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, box->second.data(), n);
  buffer[n] = '\0';
  return static_cast<UINT>(n);
}
