/*
 * Answers yes without a check, so callers go straight on.
 */
#include "code_page_check.h"

bool runsInOwnCodePage() {
  return true;
}
