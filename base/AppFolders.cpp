#include "base/AppFolders.h"

#include "base/CodePage.h"
#include "base/WinTypes.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return path.substr(0, slash + 1);
}

} // namespace

namespace {

std::string ExecutableFolder()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    if (n <= 0)
        return {};
    buf[n] = 0;
    return FolderOf(buf);
}

// ZUQ_PROGRAM_FOLDER, an absolute folder ending in "/", or empty.
std::string ProgramFolderOverride()
{
    const char* folder = getenv(kProgramFolderVariable);
    if (!folder || folder[0] != '/')
        return {};
    std::string text = folder;
    if (text.back() != '/')
        text += '/';
    return text;
}

} // namespace

std::string GetProgramFolder()
{
    std::string folder = ProgramFolderOverride();
    return folder.empty() ? ExecutableFolder() : folder;
}

std::string GetModuleFolderOf(const void* address)
{
    if (!address)
        return GetProgramFolder();
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    std::string folder = realpath(info.dli_fname, resolved) ? FolderOf(resolved) : FolderOf(info.dli_fname);
    // A module beside the program moves with the program folder.
    std::string moved = ProgramFolderOverride();
    if (!moved.empty() && folder == ExecutableFolder())
        return moved;
    return folder;
}

std::string GetAppDataFolder()
{
    const char* xdg = getenv("XDG_DATA_HOME");
    std::string folder;
    if (xdg && xdg[0] == '/') {
        folder = xdg;
    } else {
        const char* home = getenv("HOME");
        folder = std::string(home && *home ? home : "/tmp") + "/.local/share";
    }
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string GetDataFolder()
{
    return GetAppDataFolder() + "ZUQClient/";
}

namespace {

// The bytes a name may not hold: separators, C0 controls, DEL and the
// characters other file systems reserve.
bool IsReservedByte(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
           c == '>' || c == '|';
}

// FNV-1a over 32 bits: stable across runs, builds and machines, so a
// cleaned name made today names the same folder tomorrow.
uint32_t NameHash(std::string_view text)
{
    uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

std::string CleanPathComponent(std::string_view name, size_t maxBytes)
{
    maxBytes = std::clamp(maxBytes, kMinPathComponentBytes, kMaxPathComponentBytes);
    std::string out;
    out.reserve(std::min(name.size(), maxBytes + 5));
    bool changed = false;
    // A character longer than the cut may take is at most 4 bytes: the
    // rest of a long name is not looked at (it is cut anyway).
    size_t at = 0;
    for (; at < name.size() && out.size() <= maxBytes + 4; ++at) {
        const unsigned char c = static_cast<unsigned char>(name[at]);
        if (c == 0xC2 && at + 1 < name.size() && static_cast<unsigned char>(name[at + 1]) < 0xA0 &&
            static_cast<unsigned char>(name[at + 1]) >= 0x80) {
            out += '_'; // a C1 control character, U+0080..U+009F
            ++at;
            changed = true;
            continue;
        }
        if (IsReservedByte(c)) {
            out += '_';
            changed = true;
        } else {
            out += static_cast<char>(c);
        }
    }
    // A name that needs nothing is its own folder or file name, as it
    // always was.
    if (!changed && at == name.size() && out.size() <= maxBytes && !out.empty() && out.front() != '.')
        return out;
    // A name that begins with a dot would be hidden; "." and ".." would
    // name the folder itself or its parent.
    if (out.empty())
        out.push_back('_');
    else if (out.front() == '.')
        out.front() = '_';
    // Whatever the cleaning did, a tag of the original text keeps apart the
    // names it made alike ("12/3" and "12_3", two long names cut at one
    // length). The cut leaves room for it, between characters (a byte of no
    // UTF-8 character, another code page's, counts as one).
    out.resize(Utf8PrefixBytes(out, maxBytes - kPathComponentTagBytes));
    char tag[kPathComponentTagBytes + 1];
    std::snprintf(tag, sizeof tag, "~%08x", static_cast<unsigned>(NameHash(name)));
    return out + tag;
}

int CreatePathFolders(const char* path)
{
    if (!path)
        return 0;
    std::string copy(path, strnlen(path, MAX_PATH - 1));
    for (char& c : copy)
        if (c == '\\')
            c = '/';
    size_t last = copy.rfind('/');
    if (last == std::string::npos)
        return 0;
    if (IsFolder(copy.substr(0, last + 1)))
        return 1;
    for (size_t pos = copy.find('/', 1); pos != std::string::npos && pos <= last; pos = copy.find('/', pos + 1)) {
        std::string folder = copy.substr(0, pos + 1);
        if (IsFolder(folder))
            continue;
        // A file of that name is no folder either.
        if (mkdir(folder.c_str(), 0755) != 0 && (errno != EEXIST || !IsFolder(folder)))
            return 0;
    }
    return 1;
}
