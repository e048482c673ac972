// The profile format's rules that core/ must know before it calls the
// profile functions, where no call of the system answers them. Both builds
// compile it (the Windows one beside the system's windows.h); our native
// profile functions take the same rules from here, so there is one copy.
#pragma once

#include <string_view>

namespace profile {

// The blanks of a line: before its text and around its '='.
inline bool isSpaceOrTab(char c) {
  return c == ' ' || c == '\t';
}

// `text` without the blanks at its ends, as the reader takes a name.
inline std::string_view trimmedBlanks(std::string_view text) {
  while (!text.empty() && isSpaceOrTab(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpaceOrTab(text.back())) text.remove_suffix(1);
  return text;
}

// An empty or all-blank key names no key: our writer refuses it, and the
// program says so before it asks anything.
inline bool isBlankKey(const char* key) {
  while (isSpaceOrTab(*key)) ++key;
  return *key == '\0';
}

}  // namespace profile
