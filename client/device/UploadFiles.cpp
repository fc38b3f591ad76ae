/*
 * Turns a chosen folder into upload records and words the reason when a name cannot travel. The
 * walk first gathers and sorts the regular files, then checks each relative path against the
 * legacy code page and fills its record. One refused path empties the whole result, yet the loop
 * runs on so that the caller's lists name the others too.
 */
#include "client/device/UploadFiles.h"

#include "base/CodePage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

_tagUploadFileRecord MakeUploadRecord(const std::string& fileName, const std::string& devicePath, uint32_t kind)
{
    _tagUploadFileRecord record;
    // Also clears the bytes behind the strings, and leaves serverName and serverValue zero.
    memset(&record, 0, sizeof(record));
    Utf8ToAnsiField(fileName, record.info.name, sizeof(record.info.name));
    record.info.kindCode = kind;
    Utf8ToAnsiField(devicePath, record.devicePath, sizeof(record.devicePath));
    return record;
}

namespace {

// Goes by the lead byte alone: 0xE4 gives 3, a stray 0x80 gives 1. The bytes behind it are not
// looked at, so a caller has to limit the length to what is left.
size_t NameCharBytes(unsigned char c)
{
    // A byte that starts no character (a stray or invalid one) is one.
    return c >= 0xF0 && c <= 0xF7 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC0 && c <= 0xDF ? 2 : 1;
}

} // namespace

std::string UnsendableCharacter(const std::string& utf8)
{
    for (size_t i = 0; i < utf8.size();) {
        const size_t length = std::min(NameCharBytes(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        const std::string one = utf8.substr(i, length);
        // Control characters can survive the round trip below, so they need a test of their own.
        const bool isControl = length == 1 && (static_cast<unsigned char>(one[0]) < 0x20 || one[0] == 0x7F);
        // A character without a legacy form comes back as '?' (or not at
        // all): the device would get another name than the file has.
        if (isControl || AnsiToUtf8(Utf8ToAnsi(one)) != one)
            return one;
        i += length;
    }
    return std::string();
}

std::string UnsendableLine(const std::string& name, const std::string& character)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(character.data());
    const size_t length = character.size();
    uint32_t code = length > 0 ? bytes[0] : 0;
    if (length > 1 && length == NameCharBytes(bytes[0])) {
        // The mask keeps the lead byte's payload and each further byte adds six bits: E4 B8 AD
        // gives 4, then 0x138, then 0x4E2D.
        code = bytes[0] & (0x7F >> length);
        for (size_t i = 1; i < length; ++i)
            code = (code << 6) | (bytes[i] & 0x3F);
    } else if (length != 1 || code >= 0x80) {
        // A byte that is no character of UTF-8 is named as a byte.
        char text[16];
        snprintf(text, sizeof(text), "(0x%02X)", code);
        return name + ": " + text;
    }
    char text[16];
    snprintf(text, sizeof(text), " (U+%04X)", code);
    return name + ": " + character + text;
}

std::vector<UploadFile> WalkUploadFolder(const std::string& folder, std::vector<std::string>* tooLong,
                                         std::vector<std::string>* unsendable)
{
    std::vector<UploadFile> files;
    tooLong->clear();
    if (unsendable)
        unsendable->clear();
    // Needed beside the lists: unsendable may be null and then could not tell that a path was
    // refused.
    bool refused = false;
    fs::path root(folder);
    while (!root.empty() && !root.has_filename())
        root = root.parent_path(); // "a/b/" -> "a/b"
    std::error_code error;
    if (root.empty() || !fs::is_directory(root, error))
        return files;
    // Taking the parent as base keeps the folder's own name in front: for /a/b the file
    // /a/b/c/d.txt becomes b/c/d.txt.
    const fs::path base = root.parent_path();
    // Directory links are not followed; a link to a file is not taken.
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        // is_regular_file() looks through a link at its target, so links have to be ruled out
        // separately.
        if (it->is_symlink(error) || !it->is_regular_file(error))
            continue;
        UploadFile file;
        file.localPath = it->path().string();
        file.relativePath = it->path().lexically_relative(base).generic_string();
        files.push_back(std::move(file));
    }
    // Must come before the records are made, because the last-file kind goes by position and a
    // directory is listed in no fixed order.
    std::sort(files.begin(), files.end(),
              [](const UploadFile& a, const UploadFile& b) { return a.relativePath < b.relativePath; });
    for (size_t i = 0; i < files.size(); ++i) {
        // The prefix counts toward the limit: it takes 8 of the 99 bytes and leaves 91 for the
        // relative path.
        const std::string devicePath = "/random/" + files[i].relativePath;
        const std::string character = UnsendableCharacter(files[i].relativePath);
        if (!character.empty()) {
            refused = true;
            if (unsendable)
                unsendable->push_back(UnsendableLine(files[i].relativePath, character));
            continue;
        }
        if (AnsiLength(devicePath) > kMaxDevicePathBytes)
            tooLong->push_back(files[i].relativePath);
        const std::string name = fs::path(files[i].localPath).filename().string();
        files[i].record = MakeUploadRecord(name, devicePath, i + 1 == files.size() ? kFileKindLast : kFileKindMore);
    }
    if (refused || !tooLong->empty())
        files.clear();
    return files;
}
