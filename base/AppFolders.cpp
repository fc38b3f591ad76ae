#include "base/AppFolders.h"

#include "base/WinTypes.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The bytes of the UTF-8 character that starts at text[at]; 0 when none
// starts there (a continuation byte, a cut or overlong sequence, a
// surrogate, a code point past U+10FFFF).
size_t Utf8CharLength(std::string_view text, size_t at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[at + i]);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
    }
    return length;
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

std::string CleanPathComponent(std::string_view name)
{
    std::string out;
    out.reserve(name.size() < kMaxPathComponentBytes ? name.size() : kMaxPathComponentBytes);
    for (size_t at = 0; at < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[at]);
        size_t length = Utf8CharLength(name, at);
        bool bad;
        if (length == 0) {
            // A byte of no UTF-8 character (another code page's, or a cut
            // one) is kept as it is, one byte at a time.
            length = 1;
            bad = false;
        } else if (length == 1) {
            bad = c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
                  c == '<' || c == '>' || c == '|';
        } else {
            bad = c == 0xC2 && static_cast<unsigned char>(name[at + 1]) < 0xA0; // U+0080..U+009F
        }
        const size_t taken = bad ? 1 : length;
        if (out.size() + taken > kMaxPathComponentBytes)
            break;
        if (bad)
            out += '_';
        else
            out.append(name.substr(at, length));
        at += length;
    }
    // Empty, ".", ".." or any other run of dots alone names no file of its own.
    if (out.find_first_not_of('.') == std::string::npos)
        return "_";
    return out;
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
