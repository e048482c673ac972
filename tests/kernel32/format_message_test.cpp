// FormatMessageA: the reasons a failed save shows, in the active code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/code_page_guard.h"
#include "tests/support/own_texts_golden.h"

namespace {

constexpr DWORD fromSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

std::string message(DWORD code, DWORD flags = fromSystem) {
  char text[512] = "untouched";
  DWORD length = FormatMessageA(flags, nullptr, code, 0, text, sizeof text, nullptr);
  EXPECT_EQ(length, std::string(text).size()) << code;
  return length > 0 ? text : "";
}

// `cp932` as the active code page holds it.
std::string inActiveCodePage(const char* cp932) {
  WCHAR wide[512];
  char text[1024];
  int units = MultiByteToWideChar(932, 0, cp932, -1, wide, 512);
  EXPECT_GT(WideCharToMultiByte(CP_ACP, 0, wide, units, text, sizeof text, nullptr, nullptr), 0);
  return text;
}

// Each text as its golden bytes hold it, ending in CR LF as the system's do:
// as they are in code page 932, converted in another.
TEST(FormatMessage, GivesTheJapaneseTextOfEachError) {
  ASSERT_GT(errorTextGoldenCount, 10);
  for (UINT codePage : {932u, static_cast<UINT>(CP_UTF8)}) {
    ScopedCodePage active(codePage);
    for (int i = 0; i < errorTextGoldenCount; ++i) {
      const ErrorTextGolden& golden = errorTextGoldens[i];
      std::string want = inActiveCodePage(golden.cp932) + "\r\n";
      if (codePage == 932) {
        EXPECT_EQ(want, std::string(golden.cp932) + "\r\n");
      } else {
        EXPECT_NE(want, std::string(golden.cp932) + "\r\n");
      }
      EXPECT_EQ(message(golden.code), want) << codePage << " " << golden.code;
    }
  }
}

TEST(FormatMessage, RefusesWhatItCannotDo) {
  struct Refusal {
    DWORD flags;
    DWORD size;
    DWORD error;
  };
  const Refusal refusals[] = {
      {fromSystem, 10, ERROR_INSUFFICIENT_BUFFER},                    // the text does not fit
      {fromSystem, 0, ERROR_INSUFFICIENT_BUFFER},                     // no room even for the zero
      {FORMAT_MESSAGE_IGNORE_INSERTS, 512, ERROR_INVALID_PARAMETER},  // no source named
      {fromSystem | 0x00000100u, 512, ERROR_INVALID_PARAMETER},       // allocating a buffer
  };
  for (const Refusal& r : refusals) {
    char text[512];
    SetLastError(0);
    EXPECT_EQ(FormatMessageA(r.flags, nullptr, ERROR_ACCESS_DENIED, 0, text, r.size, nullptr), 0u)
        << r.flags << " " << r.size;
    EXPECT_EQ(GetLastError(), r.error) << r.flags << " " << r.size;
  }
}

// The text and its zero exactly fill the buffer.
TEST(FormatMessage, FitsAnExactBuffer) {
  std::string whole = message(ERROR_HANDLE_DISK_FULL);
  std::string text(whole.size() + 1, 'x');
  EXPECT_EQ(FormatMessageA(fromSystem, nullptr, ERROR_HANDLE_DISK_FULL, 0, &text[0],
                           static_cast<DWORD>(text.size()), nullptr),
            whole.size());
  EXPECT_EQ(text.c_str(), whole);
}

}  // namespace
