// A deliberately plain, byte-at-a-time scanner over bytes in memory, written
// straight from the scanner's rules in docs/profile-rules.md, to compare against it.
#pragma once

#include <string>

#include "core/entry_record.h"

void referenceLocateSection(EntryRecord& record, const std::string& fileBytes);
void referenceLocateKey(EntryRecord& record, const std::string& fileBytes);
