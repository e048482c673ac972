// Texts cross between the program (bytes of the ANSI code page, 932 or
// UTF-8) and the display (UTF-8) here. A byte that is no character of the
// code page, or one whose character would convert back to other bytes,
// crosses as the private-use character U+F700 + byte, so every byte string
// comes back exactly.
#pragma once

#include <string>

std::string displayTextFromAnsi(const std::string& ansi);
// Characters that the code page lacks become '?', as the system's own
// conversion does.
std::string ansiFromDisplayText(const std::string& display);
