/*
 * Creates the shared memory, hooks the dialog's thread, and then passes each question through that
 * memory. A constructor step that fails leaves its handle null, which makes ask() return false and
 * lets the destructor skip it. The single block holds one request at a time, so calls to ask()
 * must not overlap.
 */
#include <cstdio>

#include "inspector.h"

Inspector::Inspector(const char* dllPath, DWORD threadId) {
  char name[64];
  std::snprintf(name, sizeof name, INSPECT_MESSAGE ".%lu",
                static_cast<unsigned long>(GetCurrentProcessId()));
  mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                sizeof(InspectRequest), name);
  if (mapping_ != nullptr)
    request_ = static_cast<InspectRequest*>(
        MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(InspectRequest)));
  dll_ = LoadLibraryA(dllPath);
  // Through void*: GetProcAddress knows no signature.
  HOOKPROC proc = dll_ != nullptr ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(
                                        GetProcAddress(dll_, INSPECT_HOOK_NAME)))
                                  : nullptr;
  if (proc != nullptr) hook_ = SetWindowsHookExA(WH_CALLWNDPROC, proc, dll_, threadId);
}

Inspector::~Inspector() {
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  if (dll_ != nullptr) FreeLibrary(dll_);
  if (request_ != nullptr) UnmapViewOfFile(request_);
  if (mapping_ != nullptr) CloseHandle(mapping_);
}

bool Inspector::ask(HWND dialog, InspectRequest* request) {
  if (!ready()) return false;
  *request_ = *request;
  // Cleared after the copy, so an `answered` left over from an earlier question cannot pass as a
  // reply.
  request_->answered = FALSE;
  DWORD_PTR result;
  // Sent, not posted: the hook has run by the time this returns, so the block can be read at once.
  if (!SendMessageTimeoutA(dialog, RegisterWindowMessageA(INSPECT_MESSAGE), GetCurrentProcessId(),
                           0, SMTO_ABORTIFHUNG, 10000, &result))
    return false;
  *request = *request_;
  return request->answered != FALSE;
}
