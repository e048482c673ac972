// A deliberately plain, byte-at-a-time scanner over bytes in memory, written
// straight from the rules the real scanner follows, to compare against it.
#pragma once

#include <string>

#include "core/entry_record.h"

void referenceLocateSection(EntryRecord& record, const std::string& fileBytes);
void referenceLocateKey(EntryRecord& record, const std::string& fileBytes);
