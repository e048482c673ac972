// The program's own texts (captions, questions, notices) are held as bytes
// of one code page, `ownTextCodePage`: 932 (vantrel.exe and the native
// program) or UTF-8 (vantrel-utf8.exe). The A-calls read texts in the active
// ANSI code page, so each is converted on its way out; in the texts' own
// code page the bytes come out unchanged.
#pragma once

#include <windows.h>

constexpr int ownTextSize = 1024;

// 932 or CP_UTF8, as the build compiled the texts.
extern const UINT ownTextCodePage;

// `own` in the active code page; characters it lacks become '?'. Empty if
// it does not fit `ownTextSize` bytes with the zero: own texts are far shorter.
void toActiveCodePage(const char* own, char (&out)[ownTextSize]);

// The program's one way to MessageBoxA: `ownText` (may be null) and `caption`
// are the program's own texts and are converted; `otherText` (may be null),
// a user's or the system's text already in the active code page, follows
// `ownText` as it is.
int showMessage(HWND owner, const char* ownText, const char* otherText, const char* caption,
                UINT type);
