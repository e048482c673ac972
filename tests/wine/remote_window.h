// Driving the windows of another process the way a user would: messages to
// its controls, read back with WM_GETTEXT. Every wait has a limit, so a broken
// program fails a test instead of hanging it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

constexpr DWORD waitLimitMs = 10000;

// Polls `done` until it holds or `limitMs` pass; returns whether it held.
bool waitFor(const std::function<bool()>& done, DWORD limitMs = waitLimitMs);

// A visible top-level window of the standard dialog class in process `pid`,
// owned by `owner` (any owner when null) and, unless null, titled `title`.
HWND findDialog(DWORD pid, HWND owner, const char* title);
HWND waitForDialog(DWORD pid, HWND owner, const char* title);

std::string windowClass(HWND window);
// The window's text as the ANSI bytes its process holds.
std::string windowText(HWND window);
void setWindowText(HWND window, const std::string& text);
// The same through the window's Unicode text, as UTF-8: what a program in
// another code page than the driver's shows.
std::string windowTextUtf8(HWND window);
void setWindowTextUtf8(HWND window, const std::string& utf8);

// Sends BM_CLICK: returns once the click and its command have run. Only for
// buttons that open no modal window.
bool clickAndWait(HWND button);
// Posts BM_CLICK: for buttons that open a modal window, which would block a send.
void clickLater(HWND button);
// Posts a key press to the focused window, as the keyboard would.
void pressKey(HWND focus, UINT virtualKey);
// The window that has the keyboard focus in thread `threadId`.
HWND focusOf(DWORD threadId);

// Text conversions for expected values written in UTF-8 in the tests.
std::string cp932(const char* utf8);
std::wstring toWide(const std::string& utf8);
std::string toUtf8(const std::wstring& wide);
std::string hex(const std::string& bytes);
