/*
 * Opens without O_TRUNC and empties the file with ftruncate only after fstat on the open
 * descriptor has passed, so a refused file keeps its contents.
 */
#include "client/core/OwnFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenOwnFileForWriting(const std::string& path)
{
    if (path.empty())
        return -1;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
        ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
