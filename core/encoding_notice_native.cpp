/*
 * Picks a notice only for UTF-8 read as 932 or the reverse; otherwise nullptr.
 */
#include "encoding_notice.h"

#include "messages.h"

const char* otherEncodingNotice(EncodingGuess guess, UINT codePage) {
  if (guess == EncodingGuess::utf8 && codePage == 932) return utf8ReadAs932Notice;
  if (guess == EncodingGuess::cp932 && codePage == CP_UTF8) return cp932ReadAsUtf8Notice;
  return nullptr;
}
