#include "client/recsearch/DownloadPartial.h"

#include "base/CodePage.h"
#include "base/LocalPath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// The mark a download puts on the file it makes.
constexpr const char* kMarkName = "user.zuq.download";
constexpr std::string_view kMagic = "zuq download 1\n";
// A mark is at most a few hundred bytes; anything longer is not one.
constexpr size_t kMaxMarkBytes = 4096;
// Numbered names tried before a claim gives up.
constexpr int kMaxNumberedNames = 1000;

// Earlier versions kept a hidden record of the source beside a partial
// file: ".zuq-partial-" and a hash of the file's name, a text beginning
// with this line.
constexpr std::string_view kLegacyRecordMagic = "zuq partial download 1\n";
constexpr size_t kMaxLegacyRecordBytes = 4096;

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

// What a file's mark says of its download.
enum class Mark { None, Partial, Whole };

// The mark of this source's download: what the entry says of the source,
// never of the local name (a download may take a numbered one), and
// whether the download is still under way or whole.
std::string MarkText(const _IDNRecFileInfo& file, Mark state)
{
    char numbers[256];
    snprintf(numbers, sizeof(numbers),
             "channel=%u\nsize=%u\nday=%04u-%02u-%02u\nbegin=%u\nend=%u\nlocation=%u\nkind=%u\ntype=%d\n", file.channel,
             file.fileSize, file.year, file.month, file.day, file.beginSecond, file.endSecond, file.searchKind,
             file.fileKind, file.recordType);
    return std::string(kMagic) + "device=" + FieldText(file.idNo, sizeof(file.idNo)) + "\n" +
           "path=" + FieldText(file.path, sizeof(file.path)) + "\n" + numbers +
           (state == Mark::Whole ? "state=whole\n" : "state=partial\n");
}

// This source's mark on the file open at fd (None when it is no plain file
// or carries another mark or none), and the file's size in *size.
Mark ReadMarkOf(int fd, const _IDNRecFileInfo& file, uint64_t* size)
{
    struct stat st {};
    char mark[kMaxMarkBytes];
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Mark::None;
    const ssize_t length = ::fgetxattr(fd, kMarkName, mark, sizeof(mark));
    if (length < 0)
        return Mark::None;
    *size = static_cast<uint64_t>(st.st_size);
    const std::string_view text(mark, static_cast<size_t>(length));
    for (const Mark state : {Mark::Partial, Mark::Whole})
        if (text == MarkText(file, state))
            return state;
    return Mark::None;
}

// The file of path, open for reading its mark: never through a link, never
// waiting on a device or pipe.
int OpenForMark(const std::string& path)
{
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

// This source's mark on the file of path.
Mark ReadMark(const _IDNRecFileInfo& file, const std::string& path, uint64_t* size)
{
    const int fd = OpenForMark(path);
    if (fd < 0)
        return Mark::None;
    const Mark mark = ReadMarkOf(fd, file, size);
    ::close(fd);
    return mark;
}

// Removes the hidden record an earlier version kept beside the file of
// name: no version reads it any more. Only a small plain file that begins
// as such a record goes.
void RemoveLegacyRecord(const std::string& name)
{
    uint64_t hash = 14695981039346656037ull;
    for (const char c : NameOf(name)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char recordName[40];
    snprintf(recordName, sizeof(recordName), ".zuq-partial-%016llx", static_cast<unsigned long long>(hash));
    const std::string record = FolderOf(name) + recordName;
    const int fd = ::open(record.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat st {};
    char head[kLegacyRecordMagic.size()];
    const bool legacy = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                        static_cast<uint64_t>(st.st_size) <= kMaxLegacyRecordBytes &&
                        ::read(fd, head, sizeof(head)) == static_cast<ssize_t>(sizeof(head)) &&
                        std::string_view(head, sizeof(head)) == kLegacyRecordMagic;
    ::close(fd);
    if (legacy)
        ::unlink(record.c_str());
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

std::string CandidateName(const std::string& wanted, int n)
{
    return n == 1 ? wanted : NumberedName(wanted, n);
}

bool IsPartial(const _IDNRecFileInfo& file, uint64_t size)
{
    return file.fileSize == 0 || size < file.fileSize;
}

} // namespace

bool IsOwnDownload(const _IDNRecFileInfo& file, const std::string& target)
{
    uint64_t size = 0;
    return ReadMark(file, target, &size) != Mark::None;
}

bool IsOwnPartialDownload(const _IDNRecFileInfo& file, const std::string& target)
{
    uint64_t size = 0;
    return ReadMark(file, target, &size) == Mark::Partial && IsPartial(file, size);
}

std::string FindWholeDownload(const _IDNRecFileInfo& file, const std::string& wanted)
{
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const std::string candidate = CandidateName(wanted, n);
        struct stat st {};
        if (candidate.empty() || ::lstat(candidate.c_str(), &st) != 0)
            return {};
        uint64_t size = 0;
        if (ReadMark(file, candidate, &size) == Mark::Whole && !IsPartial(file, size))
            return candidate;
    }
    return {};
}

bool ClaimDownloadTarget(const _IDNRecFileInfo& file, std::string* target)
{
    const std::string wanted = *target;
    const std::string mark = MarkText(file, Mark::Partial);
    for (int n = 1; n <= kMaxNumberedNames; ++n) {
        const std::string candidate = CandidateName(wanted, n);
        if (candidate.empty())
            return false;
        RemoveLegacyRecord(candidate);
        if (IsOwnPartialDownload(file, candidate)) {
            *target = candidate;
            return true;
        }
        // Only a file made here and now: one that is there (or appears
        // meanwhile) is someone else's, or a finished download.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        // A file system that takes no mark still downloads; the file can
        // then not be told from another later.
        ::fsetxattr(fd, kMarkName, mark.data(), mark.size(), XATTR_CREATE);
        ::close(fd);
        *target = candidate;
        return true;
    }
    return false;
}

void ReleaseDownloadClaim(const _IDNRecFileInfo& file, const std::string& target)
{
    uint64_t size = 0;
    if (ReadMark(file, target, &size) == Mark::Partial && size == 0)
        ::unlink(target.c_str());
}

void MarkDownloadWhole(const _IDNRecFileInfo& file, const std::string& target)
{
    const int fd = OpenForMark(target);
    if (fd < 0)
        return;
    uint64_t size = 0;
    const std::string whole = MarkText(file, Mark::Whole);
    if (ReadMarkOf(fd, file, &size) == Mark::Partial)
        ::fsetxattr(fd, kMarkName, whole.data(), whole.size(), XATTR_REPLACE);
    ::close(fd);
}
