// The one way a file is rewritten: the new bytes go to a temporary file in
// the same folder, which is synced and then renamed over the old file, so a
// reader sees either the whole old file or the whole new one, and a full
// disk, a crash or a failed write leave the old file as it was.
//
// Thread-safe (nothing shared); two writers of one path race, and the last
// rename wins whole.
#pragma once

#include <string>
#include <string_view>

struct AtomicWriteOptions {
    unsigned newFileMode = 0644;  // permission bits of a file that did not exist
    bool keepExistingMode = true; // false: newFileMode also for a replaced file
    bool createOnly = false;      // never replace an existing file (a template copy)
};

// True when path now holds exactly bytes (createOnly: true also when path
// existed already and was left alone). False on any failure, with path
// unchanged and no temporary file left behind.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, const AtomicWriteOptions& options = {});

// Moves a file (or a folder) from one name to another only when no file of
// the new name exists: in one step (renameat2 with RENAME_NOREPLACE), or,
// where the file system cannot refuse in one step, by a hard link to the
// new name (which refuses an existing name as well) and the removal of the
// old one. Where neither works (a folder, a file system without hard
// links) the move is refused: a file of the new name is never replaced,
// whenever it appeared. True when to now names the file; false with errno
// set (EEXIST when to exists) and from as it was.
bool RenameNoReplace(const char* from, const char* to);
