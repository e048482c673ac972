// The Win32 subset that core/ and shell/ call, for builds that are not on
// Windows. Only the names the program uses are here, each with the meaning
// the program relies on; on Windows the system's own header is used instead
// and this folder is not on the include path. One header, as the system's:
// a caller looks a name up in one place.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef unsigned int UINT;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef void* HANDLE;
typedef DWORD* LPDWORD;

#define TRUE 1
#define FALSE 0
#define WINAPI

// ---- Files -------------------------------------------------------------

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define CREATE_NEW 1u
#define OPEN_EXISTING 3u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// What `path` is, following links: FILE_ATTRIBUTE_DIRECTORY for a folder,
// FILE_ATTRIBUTE_READONLY when nobody may write it, else
// FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES with the last error set
// when it cannot be looked at.
DWORD WINAPI GetFileAttributesA(LPCSTR path);

// Opens an existing file for reading. Never creates and never blocks: a
// device or a pipe opens without waiting and reads without waiting
// (GetFileType tells them apart). Fails for directories with
// ERROR_ACCESS_DENIED, as the system's call does for a plain open of one;
// every failure sets the last error. GENERIC_WRITE (with GENERIC_READ or
// without) opens a regular file from its start and follows no symlink;
// CREATE_NEW makes one that nobody else can open (mode 0600), and refuses a
// folder on whose way another user may rename files (ERROR_ACCESS_DENIED).
// Such a handle of share mode 0 shares with no other of share mode 0
// (flock; ERROR_SHARING_VIOLATION while another holds the file); other
// modes, and reading handles, share with all.
HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, void* security,
                          DWORD disposition, DWORD flags, HANDLE templateFile);
// Reads up to `size` bytes; `*got` is 0 at the end of the file. FALSE on error.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, void* overlapped);
BOOL WINAPI CloseHandle(HANDLE handle);
// Writes up to `size` bytes at the file's position; FALSE on error.
BOOL WINAPI WriteFile(HANDLE file, const void* buffer, DWORD size, LPDWORD wrote, void* overlapped);
// The file's size: its low 32 bits, the high ones in `*high` (may be null).
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD high);
#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
// Moves the file's position; the new one's low 32 bits (high ones in *high).
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method);
// Cuts or grows the file to its position.
BOOL WINAPI SetEndOfFile(HANDLE file);
// Makes what was written durable (fsync).
BOOL WINAPI FlushFileBuffers(HANDLE file);
// Removes the name; a symlink itself, never what it points to.
BOOL WINAPI DeleteFileA(LPCSTR path);
// Makes one folder, for the user alone (mode 0700): the program makes only
// its own folder of copies.
BOOL WINAPI CreateDirectoryA(LPCSTR path, void* security);

#define MAX_PATH 260
#define INVALID_FILE_SIZE 0xFFFFFFFFu

// The folder for temporary files, with its final '/': the user's own,
// $XDG_STATE_HOME/vantrel/temp (or ~/.local/state/vantrel/temp), made 0700
// when missing; TMPDIR is not used. Its length, or 0 with the last error;
// `size` or more when the buffer is too small.
DWORD WINAPI GetTempPathA(DWORD size, LPSTR buffer);

#define FILE_TYPE_UNKNOWN 0x0000u
#define FILE_TYPE_DISK 0x0001u
#define FILE_TYPE_CHAR 0x0002u
#define FILE_TYPE_PIPE 0x0003u

// What the handle reads from: a file, a character device or a pipe.
DWORD WINAPI GetFileType(HANDLE file);

// ---- Errors ----------------------------------------------------------------

// The reason for the calling thread's last failure, as the system keeps it.
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD code);

#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_FILE_EXISTS 80u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_WRITE_FAULT 29u
#define ERROR_READ_FAULT 30u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_LOCK_VIOLATION 33u
#define ERROR_HANDLE_DISK_FULL 39u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_DISK_FULL 112u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_NO_UNICODE_TRANSLATION 1113u
#define ERROR_CANT_RESOLVE_FILENAME 1921u

// ---- Messages of the system ------------------------------------------------

#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u

// The system's text for the error `messageId`, in Japanese whatever the
// language asked for, as the active code page's bytes and ending in CR LF as
// the system's texts do; an error without a text of its own gets one that
// names its number. Only FORMAT_MESSAGE_FROM_SYSTEM, optionally with
// FORMAT_MESSAGE_IGNORE_INSERTS (the texts have no inserts). Returns the
// bytes written without the zero; 0 when the text and its zero do not fit
// `size` (ERROR_INSUFFICIENT_BUFFER) or for other flags (ERROR_INVALID_PARAMETER).
DWORD WINAPI FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                            LPSTR buffer, DWORD size, va_list* arguments);

// ---- Code page -----------------------------------------------------------

// The ANSI code page of this layer is 932 unless the native program was
// started with another (code_page.h): 932 has lead bytes 0x81-0x9F and
// 0xE0-0xFC; UTF-8 (CP_UTF8) has none, as the system answers for it.
#define CP_ACP 0u
#define CP_UTF8 65001u
#define MB_ERR_INVALID_CHARS 0x00000008u

typedef char16_t WCHAR;  // UTF-16, as on the system
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;

UINT WINAPI GetACP();
BOOL WINAPI IsDBCSLeadByte(BYTE c);
// Code pages 932, CP_UTF8 and CP_ACP. A size of -1 takes the text up to and
// with its zero; an output size of 0 asks for the size needed. Returns the
// units written, 0 on failure. Bytes that are no character become U+FFFD
// (or fail, with MB_ERR_INVALID_CHARS); characters a code page lacks become
// `defaultChar` ("?" when NULL).
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int size, LPWSTR wide,
                               int wideSize);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideSize, LPSTR text,
                               int size, LPCSTR defaultChar, BOOL* usedDefault);

// ---- Profile functions -----------------------------------------------------
//
// One key of one section of an INI file, read and written as bytes. What a
// line, a header and a key are, and where a written line lands, is in
// docs/profile-rules.md.

// Copies the value of `key` in `section` of the file at `path` into `buffer`,
// without surrounding blanks or one pair of enclosing quotes, cut to
// size - 1 bytes (less when that would split a double-byte character) and a
// zero; returns its length. When the file, section or
// key is missing, `defaultText` without trailing blanks instead. Listing
// names (a NULL section or key) is not offered: that gives the default too.
// The last error is ERROR_SUCCESS when the file was read, else the reason.
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                                      DWORD size, LPCSTR path);
// Makes `text` the value of `key` in `section` of the file at `path`, adding
// the key, the section or the file as needed and leaving every other byte as
// it was. Nonzero once the new content is in place and on disk; FALSE with
// the reason in the last error. What a save refuses is in
// docs/profile-rules.md; what it keeps, and when it fails, in docs/saving.md.
BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR path);

// ---- Windows and dialogs ---------------------------------------------------
//
// The layer keeps each dialog's state (box texts, title, icon, its end); the
// user-facing side (the window itself, questions, the open-file dialog) is
// behind the interaction of interaction.h.

typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
#define CALLBACK

// Opaque handles; only the layer looks inside.
typedef struct NativeWindow* HWND;
typedef struct NativeModule* HINSTANCE;
typedef struct NativeIcon* HICON;
typedef struct NativeCursor* HCURSOR;

typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define LOWORD(value) (static_cast<WORD>(static_cast<uintptr_t>(value) & 0xFFFFu))

#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_SYSCOMMAND 0x0112u
#define SC_CLOSE 0xF060u

// Window and control styles, for the dialog template (vantrel.rc), which
// the native window reads at build time and makes its widgets by.
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_SYSMENU 0x00080000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_TABSTOP 0x00010000u
#define DS_SETFONT 0x00000040u
#define DS_MODALFRAME 0x00000080u
#define BS_PUSHBUTTON 0x00000000u
#define ES_AUTOHSCROLL 0x00000080u

#define IDOK 1
#define IDCANCEL 2
#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ICONERROR 0x00000010u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONINFORMATION 0x00000040u
// The second button has the focus, so that Enter presses it.
#define MB_DEFBUTTON2 0x00000100u

#define GCL_HICON (-14)

// The system's cursors, by number as the system names them.
#define IDC_ARROW (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32512)))
#define IDC_WAIT (reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(32514)))

// Asks the installed interaction to run the dialog named `templateName`
// (letter case does not matter) until EndDialog. -1 when it cannot be made.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE module, LPCSTR templateName, HWND owner, DLGPROC handler,
                               LPARAM initParam);
// Marks the dialog to end with `result` once the current message is handled.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result);
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
// Only the system's IDC_ARROW and IDC_WAIT (`module` null); nullptr otherwise.
HCURSOR WINAPI LoadCursorA(HINSTANCE module, LPCSTR name);
// Shows `cursor` over the program's windows at once, also while the program
// is busy; returns the one it replaces (IDC_ARROW's at the start).
HCURSOR WINAPI SetCursor(HCURSOR cursor);
// Every name gives an icon: the front end draws it from its own resources.
// The same module and name give the same handle.
HICON WINAPI LoadIconA(HINSTANCE module, LPCSTR name);
// Only GCL_HICON; returns the icon it replaces. Icon handles are small
// numbers, so they survive the 32-bit slot as on the 32-bit system.
DWORD WINAPI SetClassLongA(HWND window, int index, LONG value);
// Runs the dialog's handler at once and returns what it returns; 0 for a
// handle that is no live window.
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A box holds any byte string; a box never set reads as empty.
BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
// Copies at most size - 1 bytes and a zero; returns the bytes copied.
UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// The program's own GUI entry point, which the platform's start-up calls.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);

// ---- Open-file dialog --------------------------------------------------------

#define OFN_HIDEREADONLY 0x00000004u
#define OFN_CREATEPROMPT 0x00002000u

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

// Field order is the system's; the layer reads the file-name buffer and its
// size, the owner, the default extension and, for a front end, the rest.
struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;  // pairs of zero-terminated texts, then one more zero
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPSTR lpstrFile;  // the initial name going in, the chosen path coming out
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
};
typedef OPENFILENAMEA* LPOPENFILENAMEA;

// Nonzero when the user confirmed a file, whose path is then in lpstrFile.
BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA settings);
