/*
 * Finds, reads and operates windows of another process by polling and by window messages. A dialog
 * is found by enumerating the top-level windows again and again until one matches or the time is
 * up. Text passes through WM_GETTEXT and WM_SETTEXT, whose buffers the system carries between
 * processes, with a time limit on each send. Clicks are either sent, to wait for their effect, or
 * posted, to return at once. The conversions at the end turn UTF-8 into the forms that the
 * messages and comparisons need.
 */
#include "remote_window.h"

#include <cstdio>
#include <vector>

bool waitFor(const std::function<bool()>& done, DWORD limitMs) {
  DWORD start = GetTickCount();
  for (;;) {
    // Tested before the clock, so the condition is tried at least once, even with a limit of 0.
    if (done()) return true;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (GetTickCount() - start > limitMs) return false;
    Sleep(10);
  }
}

namespace {

struct DialogSearch {
  DWORD pid;
  HWND owner;
  const char* title;
  HWND found;
};

// TRUE goes on to the next window and FALSE ends the enumeration, so the first match wins. The
// title comes last because reading it sends a message that may wait for its whole limit; the
// process test before it keeps other programs' windows from being asked.
BOOL CALLBACK matchDialog(HWND window, LPARAM parameter) {
  DialogSearch* search = reinterpret_cast<DialogSearch*>(parameter);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != search->pid || !IsWindowVisible(window) || windowClass(window) != "#32770")
    return TRUE;
  if (search->owner != nullptr && GetWindow(window, GW_OWNER) != search->owner) return TRUE;
  if (search->title != nullptr && windowText(window) != search->title) return TRUE;
  search->found = window;
  return FALSE;
}

}  // namespace

HWND findDialog(DWORD pid, HWND owner, const char* title) {
  DialogSearch search = {pid, owner, title, nullptr};
  EnumWindows(matchDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND waitForDialog(DWORD pid, HWND owner, const char* title) {
  HWND found = nullptr;
  waitFor([&] { return (found = findDialog(pid, owner, title)) != nullptr; });
  return found;
}

std::string windowClass(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

std::string windowText(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, waitLimitMs, &length))
    return "<no answer>";
  // The reported length leaves out the terminator, which WM_GETTEXT counts in the buffer size,
  // hence the extra element.
  std::vector<char> text(length + 1, '\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, waitLimitMs, &got))
    return "<no answer>";
  return std::string(text.data(), got);
}

void setWindowText(HWND window, const std::string& text) {
  DWORD_PTR result;
  SendMessageTimeoutA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, waitLimitMs, &result);
}

std::string windowTextUtf8(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, waitLimitMs, &length))
    return "<no answer>";
  std::vector<wchar_t> text(length + 1, L'\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, waitLimitMs, &got))
    return "<no answer>";
  return toUtf8(std::wstring(text.data(), got));
}

void setWindowTextUtf8(HWND window, const std::string& utf8) {
  std::wstring text = toWide(utf8);
  DWORD_PTR result;
  SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, waitLimitMs, &result);
}

bool clickAndWait(HWND button) {
  DWORD_PTR result;
  return SendMessageTimeoutA(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, waitLimitMs, &result) != 0;
}

void clickLater(HWND button) {
  PostMessageA(button, BM_CLICK, 0, 0);
}

void pressKey(HWND focus, UINT virtualKey) {
  // Bits 16 to 23 carry the scan code and the low word the repeat count, 1. For Tab, scan code
  // 0x0F, key down carries 0x000F0001 and key up 0xC00F0001, whose top two bits say that the key
  // was down and is being released.
  LPARAM scan = static_cast<LPARAM>(MapVirtualKeyA(virtualKey, 0)) << 16;
  PostMessageA(focus, WM_KEYDOWN, virtualKey, scan | 1);
  PostMessageA(focus, WM_KEYUP, virtualKey, scan | 1 | 0xC0000000);
}

HWND focusOf(DWORD threadId) {
  GUITHREADINFO info = {};
  // GetGUIThreadInfo fails unless the size is set beforehand.
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(threadId, &info) ? info.hwndFocus : nullptr;
}

std::string cp932(const char* utf8) {
  wchar_t wide[1024];
  // Length -1 converts the terminator too, so both counts include it and the return drops one
  // byte. "長" gives 2 wide units, then 3 bytes, and returns the 2 bytes 92 B7. Text that doesn't
  // fit the buffer comes back empty.
  int wideLength = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 1024);
  char bytes[2048];
  int length = WideCharToMultiByte(932, 0, wide, wideLength, bytes, sizeof bytes, nullptr, nullptr);
  return length > 0 ? std::string(bytes, length - 1) : std::string();
}

std::string hex(const std::string& bytes) {
  std::string out;
  char two[4];
  // Unsigned, as a negative char would be widened and print as FFFFFF82 instead of 82.
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, out.empty() ? "%02X" : " %02X", c);
    out += two;
  }
  return out;
}

std::wstring toWide(const std::string& utf8) {
  // UTF-8 never needs more UTF-16 units than it has bytes, so this is room enough; the resize then
  // cuts it to the real length.
  std::wstring out(utf8.size(), L'\0');
  int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0],
                                   static_cast<int>(out.size()));
  out.resize(length > 0 ? length : 0);
  return out;
}

std::string toUtf8(const std::wstring& wide) {
  // One UTF-16 unit takes at most 3 bytes, and a surrogate pair takes 4 for its two units. Empty
  // input makes the call return 0, which leaves an empty string.
  std::string out(wide.size() * 3, '\0');
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &out[0],
                                   static_cast<int>(out.size()), nullptr, nullptr);
  out.resize(length > 0 ? length : 0);
  return out;
}
