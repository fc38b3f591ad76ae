// Opening a file the client named itself for writing (a download's
// picture or data, written piece by piece) without ever writing through
// someone else's: a link at the name is never followed, and only a plain
// file of this user's that has no second name (a hard link) is emptied.
// Any thread.
#pragma once

#include <string>

// The descriptor of path, opened for writing and emptied (made when it does
// not exist, with mode 0666 less the umask); -1 when it cannot be opened or
// is not the user's own single-named plain file, which is then left as it
// was.
int OpenOwnFileForWriting(const std::string& path);
