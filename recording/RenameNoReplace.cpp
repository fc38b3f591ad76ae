#include "recording/RenameNoReplace.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

// A file system that cannot refuse atomically (renameat2 unsupported) is
// asked first.
bool RenameNoReplace(const char* from, const char* to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    struct stat st {};
    if (lstat(to, &st) == 0 || errno != ENOENT)
        return false;
    return std::rename(from, to) == 0;
}
