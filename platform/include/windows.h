// The Win32 subset that core/ and shell/ call, for builds that are not on
// Windows. Only the names the program uses are here, each with the meaning
// the program relies on; on Windows the system's own header is used instead
// and this folder is not on the include path.
#pragma once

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
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define OPEN_EXISTING 3u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

// Opens an existing regular file for reading. Never creates, never blocks on
// special files, and fails for directories, as the system's call does for a
// plain open of one. Sharing is what POSIX gives anyway; the mode is accepted.
HANDLE WINAPI CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, void* security,
                          DWORD disposition, DWORD flags, HANDLE templateFile);
// Reads up to `size` bytes; `*got` is 0 at the end of the file. FALSE on error.
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, void* overlapped);
BOOL WINAPI CloseHandle(HANDLE handle);

// ---- Code page -----------------------------------------------------------

// The ANSI code page of this layer is 932, as on the Japanese system the
// program is made for: lead bytes are 0x81-0x9F and 0xE0-0xFC.
#define CP_ACP 0u
UINT WINAPI GetACP();
BOOL WINAPI IsDBCSLeadByte(BYTE c);
