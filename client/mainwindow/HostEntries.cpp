/*
 * Reads the whole hosts file into memory, copies it to the backup, and then appends only the
 * missing entries, leaving existing bytes in place. The backup comes before the permission check,
 * so a NotOpened result can still leave a new .bak behind.
 */
#include "client/mainwindow/HostEntries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// A plain substring test: a name inside a comment or a longer host name also counts as present.
bool AnyLineContains(const std::string& text, const char* name)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find(name) != std::string::npos)
            return true;
    }
    return false;
}

bool ReadBounded(const std::string& path, std::string* text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, so the sign is tested before the cast to an unsigned size.
    if (size < 0 || static_cast<size_t>(size) > kMaxHostsFileBytes)
        return false;
    in.seekg(0);
    text->assign(static_cast<size_t>(size), '\0');
    in.read(text->data(), size);
    return static_cast<bool>(in) || size == 0;
}

} // namespace

HostEntriesResult WriteHostEntries(const std::string& path)
{
    std::string text;
    if (!ReadBounded(path, &text))
        return HostEntriesResult::NotOpened;
    {
        std::ofstream backup(path + ".bak", std::ios::binary | std::ios::trunc);
        backup.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    // A file marked read-only for everyone stays as it is, also for root.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || (info.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0)
        return HostEntriesResult::NotOpened;
    std::string append;
    // The leading newline keeps the entry off an unterminated last line; after a terminated one it
    // leaves a blank line.
    if (!AnyLineContains(text, kMapServiceHost))
        append += std::string("\n") + kMapServiceAddress + "\t" + kMapServiceHost + "\n";
    if (!AnyLineContains(text, kMapStaticHost))
        append += std::string("\n") + kMapStaticAddress + "\t\t" + kMapStaticHost + "\n";
    if (append.empty())
        return HostEntriesResult::Unchanged;
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (!out)
        return HostEntriesResult::NotOpened;
    out.write(append.data(), static_cast<std::streamsize>(append.size()));
    return out ? HostEntriesResult::Appended : HostEntriesResult::NotOpened;
}
