// Renames a record file without replacing a file of the new name: a
// recording is never written over, whoever names it (the closer at a file's
// end, the recovery of files a killed client left open).
#pragma once

// True when from now has the name to; false (and from untouched) when to
// exists or the rename fails.
bool RenameNoReplace(const char* from, const char* to);
