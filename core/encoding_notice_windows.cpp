#include "encoding_notice.h"

#include "messages.h"

// The system's profile functions read and write in the code page the
// program's manifest asks for: the notice names the other program.
const char* otherEncodingNotice(EncodingGuess guess, UINT codePage) {
  if (guess == EncodingGuess::utf8 && codePage == 932) return utf8OnSystem932Notice;
  if (guess == EncodingGuess::cp932 && codePage == CP_UTF8) return cp932OnSystemUtf8Notice;
  return nullptr;
}
