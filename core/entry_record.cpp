/*
 * Moves a row's indices, then rescans its file to refill the texts; resetIndices only sets the
 * indices.
 */
#include "entry_record.h"

EntryRecord entryRecords[entryCount];
char valueBuffer[textSize];
const char emptyText[1] = "";

void EntryRecord::resetIndices() {
  sectionIndex = 0;
  keyIndex = 1;
}

void EntryRecord::stepSection(int32_t step) {
  sectionIndex += step;
  // Running past the last header is left to locateSection, which falls back to 0.
  if (sectionIndex < 0) sectionIndex = 0;
  keyIndex = 0;
  locateSection();
}

void EntryRecord::nextKey() {
  keyIndex += 1;
  locateSection();
  locateKey();
}

void EntryRecord::stepKey(int32_t step) {
  keyIndex += step;
  locateSection();
  locateKey();
}
