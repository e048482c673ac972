#include "encoding_notice.h"

#include "messages.h"

// The system's profile functions read and write in its own code page: there
// is no other one to start in.
const char* otherEncodingNotice(EncodingGuess guess, UINT codePage) {
  if (guess == EncodingGuess::utf8 && codePage == 932) return utf8OnSystem932Notice;
  if (guess == EncodingGuess::cp932 && codePage == CP_UTF8) return cp932OnSystemUtf8Notice;
  return nullptr;
}
