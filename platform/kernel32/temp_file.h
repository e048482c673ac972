// What the file functions share of the temporary folder's rules.
#pragma once

// Another user may rename a folder on the way to `folder` (file system
// name), or a file in it: what is made there could be swapped for theirs.
// False for a folder that is not there (the making then fails and says why).
bool othersMayRenameIn(const char* folder);
