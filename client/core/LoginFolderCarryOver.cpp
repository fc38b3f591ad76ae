#include "client/core/LoginFolderCarryOver.h"

#include "base/AppFolders.h"
#include "base/DebugOutput.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

bool IsDotName(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

bool WriteAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies the plain file name of folder from into folder to, with its mode,
// and syncs it.
// A link put at the name meanwhile is not followed, nor is a pipe opened
// for reading waited on.
bool CopyFileAt(int from, const char* name, int to)
{
    const int in = ::openat(from, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    const int out = ::openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!WriteAll(out, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    ok = ok && ::fchmod(out, st.st_mode & 07777) == 0 && ::fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    return ok;
}

// One folder of the walk: the folder read and its copy, which takes the
// read folder's mode once it is filled (a folder without write permission
// could not be filled after).
struct CopyLevel {
    DIR* from = nullptr;
    int to = -1;
    mode_t mode = 0700;
};

void CloseLevel(const CopyLevel& level)
{
    if (level.from)
        ::closedir(level.from);
    if (level.to >= 0)
        ::close(level.to);
}

// Opens the folder name of from (never through a link) and its new copy
// name of to. False, with nothing left open, when either fails.
bool OpenLevel(int from, int to, const char* name, mode_t mode, CopyLevel* level)
{
    if (::mkdirat(to, name, 0700) != 0)
        return false;
    const int in = ::openat(from, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = in >= 0 ? ::fdopendir(in) : nullptr;
    if (!dir && in >= 0)
        ::close(in);
    const int out = ::openat(to, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (!dir || out < 0) {
        CloseLevel({dir, out});
        return false;
    }
    *level = {dir, out, mode};
    return true;
}

// Copies the tree of the folder root (taken, closed here) into the empty
// folder copy (taken as well), walking with a stack of open folders, never
// a call per level; each file and folder is synced once written. Plain
// files and folders only, at most kMaxCarryOverDepth deep and
// kMaxCarryOverEntries in all. False on any failure; the copy is then
// incomplete.
bool CopyTree(DIR* root, int copy, mode_t rootMode, std::string* why)
{
    std::vector<CopyLevel> levels{{root, copy, rootMode}};
    int entries = 0;
    bool ok = true;
    while (ok && !levels.empty()) {
        const CopyLevel level = levels.back();
        errno = 0;
        const dirent* entry = ::readdir(level.from);
        if (!entry) {
            ok = errno == 0 && ::fchmod(level.to, level.mode) == 0 && ::fsync(level.to) == 0;
            if (!ok)
                *why = std::strerror(errno);
            CloseLevel(level);
            levels.pop_back();
            continue;
        }
        const char* name = entry->d_name;
        if (IsDotName(name))
            continue;
        if (++entries > kMaxCarryOverEntries) {
            *why = "more than " + std::to_string(kMaxCarryOverEntries) + " files and folders";
            ok = false;
            break;
        }
        struct stat st {};
        if (::fstatat(::dirfd(level.from), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
        } else if (S_ISREG(st.st_mode)) {
            ok = CopyFileAt(::dirfd(level.from), name, level.to);
        } else if (S_ISDIR(st.st_mode)) {
            if (static_cast<int>(levels.size()) > kMaxCarryOverDepth) {
                *why = "folders nested deeper than " + std::to_string(kMaxCarryOverDepth);
                ok = false;
                break;
            }
            CopyLevel next;
            ok = OpenLevel(::dirfd(level.from), level.to, name, st.st_mode & 07777, &next);
            if (ok)
                levels.push_back(next);
        }
        // Links, pipes, sockets and devices stay behind.
        if (!ok && why->empty())
            *why = std::string(name) + ": " + std::strerror(errno);
    }
    for (const CopyLevel& level : levels)
        CloseLevel(level);
    return ok;
}

// Removes the folder name of parent, one this process made (a copy that
// is not used) and its subfolders first: a stack of open folders, no
// deeper than such a copy.
void RemoveTree(int parent, const std::string& name)
{
    struct Open {
        DIR* dir;
        std::string name;
    };
    std::vector<Open> stack;
    const auto enter = [&stack](int at, const std::string& sub) {
        const int fd = ::openat(at, sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return;
        ::fchmod(fd, 0700); // a copied folder without write permission still empties
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        stack.push_back({dir, sub});
    };
    enter(parent, name);
    while (!stack.empty()) {
        DIR* dir = stack.back().dir;
        if (const dirent* entry = ::readdir(dir)) {
            if (IsDotName(entry->d_name) || ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
                continue;
            if (errno == EISDIR && static_cast<int>(stack.size()) <= kMaxCarryOverDepth + 1)
                enter(::dirfd(dir), entry->d_name);
            continue;
        }
        const std::string done = stack.back().name;
        ::closedir(dir);
        stack.pop_back();
        ::unlinkat(stack.empty() ? parent : ::dirfd(stack.back().dir), done.c_str(), AT_REMOVEDIR);
    }
}

void Report(const std::string& name, const std::string& why)
{
    OutputDebugStringA(("login settings: the folder " + name + " was not carried over: " + why + "\n").c_str());
}

} // namespace

bool CarryOverUntaggedFolder(const std::string& dataFolder, const std::string& login)
{
    // A name the cleaning keeps was always its own folder, even one that
    // looks like a tagged name.
    const std::string name = CleanPathComponent(login);
    if (name == login || name.size() <= kPathComponentTagBytes || dataFolder.empty())
        return false;
    const std::string untagged = name.substr(0, name.size() - kPathComponentTagBytes);
    const int data = ::open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (data < 0)
        return false;
    // The tagged folder, once there, is the login's own: nothing is copied
    // over it. (The move below refuses it as well.)
    struct stat st {};
    const bool tagged = ::fstatat(data, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    const int from = tagged ? -1 : ::openat(data, untagged.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* root = from >= 0 ? ::fdopendir(from) : nullptr;
    if (!root || ::fstat(from, &st) != 0) {
        if (root)
            ::closedir(root);
        else if (from >= 0)
            ::close(from);
        ::close(data);
        return false;
    }
    // Beside the tagged folder, so the move stays in one file system; the
    // leading dot keeps it out of the way of the login folders.
    std::string temp = (dataFolder.back() == '/' ? dataFolder : dataFolder + "/") + "." + name + ".carry-XXXXXX";
    if (!::mkdtemp(temp.data())) {
        Report(untagged, std::strerror(errno));
        ::closedir(root);
        ::close(data);
        return false;
    }
    const std::string tempName = temp.substr(temp.rfind('/') + 1);
    std::string why;
    const int copy = ::openat(data, tempName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = false;
    if (copy < 0) {
        why = std::strerror(errno);
        ::closedir(root);
    } else {
        // Every file and folder of the copy reaches the disk before the
        // copy takes the login's name.
        ok = CopyTree(root, ::dup(copy), st.st_mode & 07777, &why);
        if (ok && ::renameat2(data, tempName.c_str(), data, name.c_str(), RENAME_NOREPLACE) != 0) {
            ok = false;
            // A tagged folder made meanwhile is kept as it is; a file
            // system that cannot refuse in one step gets no copy.
            why = errno == EEXIST || errno == ENOTEMPTY ? "the folder " + name + " appeared meanwhile"
                                                        : std::string("moving the copy: ") + std::strerror(errno);
        }
        ::close(copy);
    }
    if (ok) {
        ::fsync(data);
    } else {
        RemoveTree(data, tempName);
        Report(untagged, why);
    }
    ::close(data);
    return ok;
}
