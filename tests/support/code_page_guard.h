// Runs part of a test under another ANSI code page of the native layer and
// puts the default, 932, back afterwards.
#pragma once

#include <windows.h>

#include "platform/include/code_page.h"

class ScopedCodePage {
 public:
  explicit ScopedCodePage(UINT codePage) { setAnsiCodePage(codePage); }
  ~ScopedCodePage() { setAnsiCodePage(932); }
  ScopedCodePage(const ScopedCodePage&) = delete;
  ScopedCodePage& operator=(const ScopedCodePage&) = delete;
};
