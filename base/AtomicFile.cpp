#include "base/AtomicFile.h"

#include "base/LocalPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Makes the rename itself durable: the folder's entry is synced too.
void SyncFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// The temporary file beside the target: the target's name with ".XXXXXX"
// after it. For a name near the file system's 255 bytes the name part is
// cut (on a character) so the temporary name fits as well.
std::string TemporaryPathFor(const std::string& path)
{
    constexpr std::string_view suffix = ".XXXXXX";
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t room = kMaxLocalNameBytes - suffix.size();
    const std::string_view name = std::string_view(path).substr(nameStart);
    if (name.size() <= room)
        return path + std::string(suffix);
    size_t kept = room;
    while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
        --kept; // never inside a character
    return path.substr(0, nameStart + kept) + std::string(suffix);
}

} // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, const AtomicWriteOptions& options)
{
    if (path.empty())
        return false;
    struct stat old {};
    const bool exists = stat(path.c_str(), &old) == 0;
    if (exists && options.createOnly)
        return true;
    std::string tmp = TemporaryPathFor(path);
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const mode_t mode = exists && options.keepExistingMode ? (old.st_mode & 07777) : options.newFileMode;
    bool ok = fchmod(fd, mode) == 0;
    ok = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) {
        // A new-only write links the finished file in: link fails, keeping
        // the other file, when one appeared meanwhile.
        if (options.createOnly)
            ok = link(tmp.c_str(), path.c_str()) == 0 || errno == EEXIST;
        else
            ok = rename(tmp.c_str(), path.c_str()) == 0;
    }
    if (!ok || options.createOnly)
        unlink(tmp.c_str());
    if (ok)
        SyncFolderOf(path);
    return ok;
}

bool RenameNoReplace(const char* from, const char* to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // No atomic refusal here: a hard link refuses an existing name as well.
    // A folder, or a file system without hard links, is refused.
    if (link(from, to) != 0)
        return false;
    if (unlink(from) != 0) {
        // Both names hold the file: give the new one up again, so a
        // failure leaves everything as it was.
        const int error = errno;
        unlink(to);
        errno = error;
        return false;
    }
    return true;
}
