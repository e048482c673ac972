// The thirteen rows of the browser, one record each, and the texts they share.
#pragma once

#include <cstdint>

// Every text lives in a fixed field of this size: at most 259 bytes and a zero.
constexpr int textSize = 260;
constexpr int entryCount = 13;

// What the browser knows about one row: the file it reads, the section and
// line it stands on, and the texts found there. Field order is fixed.
struct EntryRecord {
  char path[textSize];
  char section[textSize];       // name without brackets
  char key[textSize];           // text before the first '='
  char value[textSize];         // text after the first '='
  char defaultValue[textSize];  // handed to profile reads; never written
  int32_t sectionIndex;         // 1 is the first line starting with '['; 0 is before it
  int32_t keyIndex;             // 1 is the first line after the header; 0 is no line

  void resetIndices();
  void stepSection(int32_t step);
  void nextKey();
  void stepKey(int32_t step);

  // Scanner (scanner.cpp). Each call opens the file, reads it from the start
  // and closes it. A file that cannot be opened changes nothing at all.
  //
  // locateSection: finds the sectionIndex-th header line; section := its
  // headerName (below). key and value are cleared. When
  // the file holds fewer headers, sectionIndex := 0 and section stays empty.
  void locateSection();
  // locateKey: finds the keyIndex-th line after that header, stopping at the
  // next header line, and splits it at its first '='. When the file or the
  // section ends first, the last line read is taken if enough lines were
  // read, else keyIndex := 0. section is not touched.
  void locateKey();
};

// The section name the scanner takes from a header line: the bytes after its
// first byte up to the first ']' that is not the second byte of a double-byte
// character. When every ']' of the line is such a second byte (UTF-8 read as
// code page 932 does this), the rest of the line, as the profile functions
// read it; with no ']' at all, nothing.
void headerName(const char* line, char (&name)[textSize]);

// Record 0 is the anchor; records 1 ... 12 are the list rows.
extern EntryRecord entryRecords[entryCount];
extern char valueBuffer[textSize];
extern const char emptyText[1];
