#include "client/recsearch/DownloadPartial.h"

#include "base/AtomicFile.h"
#include "base/CodePage.h"
#include "base/LocalPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kMagic = "zuq partial download 1\n";
// A record is a few hundred bytes; anything longer is not one.
constexpr size_t kMaxRecordBytes = 4096;
// Numbered names tried before a claim gives up.
constexpr int kMaxNumberedNames = 1000;

// The bytes of a fixed text field up to its first zero, control bytes and
// '%' as %XX: one line whatever the server sent.
std::string FieldText(const char* field, size_t fieldBytes)
{
    std::string text;
    for (size_t i = 0; i < fieldBytes && field[i] != '\0'; ++i) {
        const auto byte = static_cast<unsigned char>(field[i]);
        if (byte < 0x20 || byte == 0x7f || byte == '%') {
            char escaped[4];
            snprintf(escaped, sizeof(escaped), "%%%02X", byte);
            text += escaped;
        } else {
            text += static_cast<char>(byte);
        }
    }
    return text;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// What the record says of the source and of the local name, without the
// local file's identity.
std::string SourceText(const _IDNRecFileInfo& file, const std::string& target)
{
    const std::string name = NameOf(target);
    char numbers[256];
    snprintf(numbers, sizeof(numbers),
             "channel=%u\nsize=%u\nday=%04u-%02u-%02u\nbegin=%u\nend=%u\nlocation=%u\nkind=%u\ntype=%d\n", file.channel,
             file.fileSize, file.year, file.month, file.day, file.beginSecond, file.endSecond, file.searchKind,
             file.fileKind, file.recordType);
    return std::string(kMagic) + "name=" + FieldText(name.data(), name.size()) + "\n" +
           "device=" + FieldText(file.idNo, sizeof(file.idNo)) + "\n" +
           "path=" + FieldText(file.path, sizeof(file.path)) + "\n" + numbers;
}

std::string RecordText(const _IDNRecFileInfo& file, const std::string& target, const struct stat& local)
{
    return SourceText(file, target) + "file=" + std::to_string(local.st_dev) + ":" + std::to_string(local.st_ino) +
           "\n";
}

// The record's bytes; false when there is none, it is no plain file, or it
// is too long to be one.
bool ReadRecord(const std::string& path, std::string* text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) <= kMaxRecordBytes;
    if (read) {
        text->assign(static_cast<size_t>(st.st_size), '\0');
        size_t done = 0;
        while (read && done < text->size()) {
            const ssize_t n = ::read(fd, text->data() + done, text->size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            read = n > 0;
            if (read)
                done += static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return read;
}

// Whether a record may be written at path: nothing is there, or a record
// of ours (of a download that went). Anything else there is left alone.
bool RecordSlotFree(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    std::string text;
    return ReadRecord(path, &text) && text.compare(0, kMagic.size(), kMagic) == 0;
}

// "<stem>_<n><ext>" beside wanted, the stem cut (on a character) so the
// name stays within the file system's 255 bytes.
std::string NumberedName(const std::string& wanted, int n)
{
    const std::string folder = FolderOf(wanted);
    const std::string name = NameOf(wanted);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.size() - dot > 32)
        dot = name.size();
    const std::string suffix = "_" + std::to_string(n) + name.substr(dot);
    if (suffix.size() >= kMaxLocalNameBytes)
        return {};
    const std::string stem = name.substr(0, dot);
    const size_t kept = Utf8PrefixBytes(stem, kMaxLocalNameBytes - suffix.size());
    return folder + stem.substr(0, kept) + suffix;
}

} // namespace

std::string PartialDownloadRecordPath(const std::string& target)
{
    // FNV-1a of the file's name: a record's name of fixed length, whatever
    // the file's name holds and however long it is.
    uint64_t hash = 14695981039346656037ull;
    for (const char c : NameOf(target)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char name[40];
    snprintf(name, sizeof(name), ".zuq-partial-%016llx", static_cast<unsigned long long>(hash));
    return FolderOf(target) + name;
}

bool IsOwnPartialDownload(const _IDNRecFileInfo& file, const std::string& target)
{
    struct stat local {};
    if (::lstat(target.c_str(), &local) != 0 || !S_ISREG(local.st_mode))
        return false;
    if (file.fileSize != 0 && static_cast<uint64_t>(local.st_size) > file.fileSize)
        return false;
    std::string text;
    return ReadRecord(PartialDownloadRecordPath(target), &text) && text == RecordText(file, target, local);
}

bool ClaimDownloadTarget(const _IDNRecFileInfo& file, std::string* target)
{
    const std::string wanted = *target;
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const std::string candidate = n == 1 ? wanted : NumberedName(wanted, n);
        if (candidate.empty())
            return false;
        if (IsOwnPartialDownload(file, candidate)) {
            *target = candidate;
            return true;
        }
        const std::string record = PartialDownloadRecordPath(candidate);
        if (!RecordSlotFree(record))
            continue;
        // Only a file made here and now: one that is there (or appears
        // meanwhile) is someone else's.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        struct stat local {};
        const bool known = ::fstat(fd, &local) == 0;
        ::close(fd);
        if (!known || !WriteFileAtomically(record, RecordText(file, candidate, local))) {
            ::unlink(candidate.c_str());
            return false;
        }
        *target = candidate;
        return true;
    }
    return false;
}

void ForgetPartialDownload(const _IDNRecFileInfo& file, const std::string& target)
{
    const std::string record = PartialDownloadRecordPath(target);
    const std::string source = SourceText(file, target);
    std::string text;
    if (ReadRecord(record, &text) && text.compare(0, source.size(), source) == 0)
        ::unlink(record.c_str());
}
