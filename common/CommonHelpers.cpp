/*
 * Gathers free functions for debug output, module paths, files, reusable byte buffers, text
 * conversion, calendar arithmetic, disk space and printf-style formatting. They keep no state
 * between calls; buffers, their sizes and FILE slots belong to the caller and are updated through
 * pointers. The date functions share a packed value with the day number in the upper 32 bits and
 * the second of the day in the lower 32: TimeToDaySeconds makes it, AddDaySeconds shifts it, and
 * DaySecondsToTime turns its two halves back into a date.
 */
#include "common/CommonHelpers.h"

#include "base/AppFolders.h"
#include "base/AtomicFile.h"
#include "base/CodePage.h"
#include "base/DebugOutput.h"
#include "base/TickClock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

namespace {

void DebugPrintV(int level, const char* format, va_list args)
{
    if (level < 0)
        return;
    char buf[1024];
    // Longer messages are cut to 1023 characters. The newline is sent separately, so it survives
    // the cut.
    vsnprintf(buf, sizeof(buf), format, args);
    OutputDebugStringA(buf);
    OutputDebugStringA("\n");
}

// Copies a result into out when it fits with its terminator.
int PutSized(const std::string& text, char* out, DWORD* size)
{
    // On entry *size is the room in out; on success it becomes the length without the terminator.
    // "abc" needs a *size of at least 4 and leaves 3. A refusal changes neither output.
    if (text.empty() || !out || !size || text.size() + 1 > *size)
        return 0;
    memcpy(out, text.c_str(), text.size() + 1);
    *size = static_cast<DWORD>(text.size());
    return 1;
}

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int MonthLength(int month, int year)
{
    // Each fourth year is a leap year, with no exception for centuries. The 1461-day cycle in
    // TimeToDaySeconds and DaySecondsToTime rests on the same rule, so the three must change
    // together. The month must be 1 to 12, as it indexes the table.
    return month == 2 && year % 4 == 0 ? 29 : kMonthDays[month - 1];
}

} // namespace

// ---- Debug printing -------------------------------------------------------

void DebugPrintA(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    DebugPrintV(level, format, args);
    va_end(args);
}

// ---- Module paths ---------------------------------------------------------

int GetModuleFolder(char* out, DWORD* size, const void* module)
{
    return PutSized(GetModuleFolderOf(module), out, size);
}

int GetModuleParentFolder(const void* module, char* out, DWORD* size)
{
    std::string folder = GetModuleFolderOf(module);
    if (folder.size() < 2)
        return 0; // a module in the root folder has no folder above it
    // Starting the search at size - 2 steps over the trailing slash: "/opt/app/bin/" finds the
    // slash before "bin" and gives "/opt/app/".
    size_t slash = folder.rfind('/', folder.size() - 2);
    if (slash == std::string::npos)
        return 0;
    return PutSized(folder.substr(0, slash + 1), out, size);
}

int GetModuleSubPath(const void* module, char* out, DWORD* size, const char* subFolder, const char* fileName)
{
    std::string path = GetModuleFolderOf(module);
    if (path.empty())
        return 0;
    if (subFolder && *subFolder) {
        path += subFolder;
        if (path.back() != '/')
            path += '/';
    }
    if (fileName)
        path += fileName;
    // Paths above 511 characters are refused even when the caller's buffer could hold them.
    if (path.size() > 511)
        return 0;
    return PutSized(path, out, size);
}

// ---- Folders and files ----------------------------------------------------

int IsFileExist(const char* path)
{
    struct stat st {};
    // stat follows links and accepts folders too, so a folder counts as existing and a link to a
    // missing target does not.
    return path && stat(path, &st) == 0 ? 1 : 0;
}

int CreateEmptyFile(const char* path)
{
    // Mode "wb" also empties a file that already exists.
    FILE* f = path ? fopen(path, "wb") : nullptr;
    if (!f)
        return 0;
    fclose(f);
    return 1;
}

int OpenFileCreatingFolders(FILE** slot, const char* path, const char* mode)
{
    if (!slot)
        return 0;
    // The old file is closed before the arguments are checked, so after any failure past this
    // point the slot is null and holds no stale pointer.
    CloseFileIfOpen(slot);
    if (!path || !mode)
        return 0;
    CreatePathFolders(path);
    *slot = fopen(path, mode);
    return *slot ? 1 : 0;
}

void CloseFileIfOpen(FILE** slot)
{
    if (slot && *slot) {
        fclose(*slot);
        *slot = nullptr;
    }
}

int CreateSizedFile(const char* path, int32_t size)
{
    if (!path)
        return 0;
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return 0;
    // ftruncate extends the new file with bytes that read as zero. A negative size is refused only
    // after the open has created or emptied the file.
    int ok = size >= 0 && ftruncate(fd, size) == 0 ? 1 : 0;
    close(fd);
    return ok;
}

int DeleteToRecycleBin(const char* path)
{
    if (!path || !IsFileExist(path))
        return 0;
    char resolved[4096];
    if (!realpath(path, resolved))
        return 0;
    std::string trash = GetAppDataFolder() + "Trash/";
    std::string files = trash + "files/";
    std::string info = trash + "info/";
    CreatePathFolders(files.c_str());
    CreatePathFolders(info.c_str());
    std::string base = resolved;
    base = base.substr(base.rfind('/') + 1);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // A name of the trash is claimed by creating its information file
    // exclusively; the file then moves in without replacing one there.
    for (int n = 1; n < 10000; ++n) {
        // The first try uses the plain name and later ones add a number: "a.txt", "a.txt.2",
        // "a.txt.3".
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string infoPath = info + name + ".trashinfo";
        const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return 0;
        }
        char text[4200];
        const int length =
            snprintf(text, sizeof(text), "[Trash Info]\nPath=%s\nDeletionDate=%04d-%02d-%02dT%02d:%02d:%02d\n",
                     resolved, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
        // snprintf returns the length the full text would have had, so the upper bound detects a
        // cut text. A short write counts as failure too.
        const bool written = length > 0 && length < static_cast<int>(sizeof(text)) &&
                             write(fd, text, static_cast<size_t>(length)) == length;
        close(fd);
        if (written && RenameNoReplace(resolved, (files + name).c_str()))
            return 1;
        // errno is read before unlink, which may overwrite it. EEXIST means the name is occupied
        // in the files folder although its information file was free, so the claim is withdrawn
        // and the next number tried. Any other failure ends the call.
        const bool taken = written && errno == EEXIST;
        unlink(infoPath.c_str());
        if (!taken)
            return 0;
    }
    return 0;
}

// ---- Reusable byte buffers ------------------------------------------------

int EnsureBuffer(uint8_t** buffer, uint32_t* capacity, uint32_t needed)
{
    // The old block is freed, not resized, so growing loses its contents. With capacity 100, a
    // need of 60 keeps the block and a need of 150 replaces it.
    if (*buffer && *capacity < needed) {
        free(*buffer);
        *buffer = nullptr;
        *capacity = 0;
    }
    // At least 1 byte is requested, because malloc(0) may return null and would look like a
    // failure.
    if (!*buffer) {
        *buffer = static_cast<uint8_t*>(malloc(needed ? needed : 1));
        *capacity = *buffer ? needed : 0;
    }
    return *buffer ? 1 : 0;
}

int CopyToBuffer(uint8_t** buffer, const void* source, uint32_t n, uint32_t* capacity, uint32_t* length)
{
    // The source must not lie inside *buffer, which may be freed here before the copy.
    if (*buffer && *capacity < n) {
        free(*buffer);
        *buffer = nullptr;
        *capacity = 0;
        *length = 0;
    }
    // A fresh block has one zero byte beyond n that *capacity does not count. Copying into a
    // reused block writes n bytes and no terminator, so readers must go by *length.
    if (!*buffer) {
        *buffer = static_cast<uint8_t*>(calloc(static_cast<size_t>(n) + 1, 1));
        *capacity = *buffer ? n : 0;
    }
    if (!*buffer)
        return 0;
    if (n > 0)
        memcpy(*buffer, source, n);
    *length = n;
    return 1;
}

void FreeBuffer(uint8_t** buffer, uint32_t* capacity, uint32_t* length)
{
    free(*buffer);
    *buffer = nullptr;
    // The capacity and length pointers are optional. Once zeroed, the set can go straight back to
    // EnsureBuffer or CopyToBuffer.
    if (capacity)
        *capacity = 0;
    if (length)
        *length = 0;
}

// ---- Tick counter ---------------------------------------------------------

// ---- Texts ----------------------------------------------------------------

int IsAllDigits(const char* text)
{
    if (!text)
        return 0;
    for (; *text; ++text)
        if (*text < '0' || *text > '9')
            return 0;
    // An empty text also arrives here and counts as all digits; a null one does not.
    return 1;
}

int AnsiToWideN(const char* ansi, char* out, int count)
{
    if (!out || count <= 0)
        return 0;
    // The limit of count - 1 leaves room for the terminator. The copy below has no check of its
    // own and relies on the converter keeping to that limit. A null input gives an empty text and
    // 0.
    std::string text = ansi ? AnsiToUtf8(ansi, static_cast<size_t>(count - 1)) : std::string();
    memcpy(out, text.data(), text.size());
    out[text.size()] = 0;
    return static_cast<int>(text.size());
}

int WideToAnsiN(const char* utf8, char* out, int count)
{
    if (!out || count <= 0)
        return 0;
    std::string text = utf8 ? Utf8ToAnsi(utf8, static_cast<size_t>(count - 1)) : std::string();
    memcpy(out, text.data(), text.size());
    out[text.size()] = 0;
    return static_cast<int>(text.size());
}

void MakeGuidText(char out[37])
{
    std::random_device rd;
    uint8_t b[16];
    for (int i = 0; i < 16; i += 4) {
        uint32_t r = rd();
        memcpy(b + i, &r, 4);
    }
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    // Sets the top two bits to binary 10, the standard variant, so the fourth group starts with 8,
    // 9, A or B: 0xFF becomes 0xBF.
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    snprintf(out, 37, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2], b[3],
             b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

// ---- Time texts and conversions --------------------------------------------

void FormatTimeText(const SYSTEMTIME* t, char* out)
{
    // Formatted wide, then cut to the 19 characters of a valid time, so a
    // record with out-of-range fields never writes past a 20-byte buffer.
    char buf[64];
    snprintf(buf, sizeof(buf), "%4d-%02d-%02d %02d:%02d:%02d", t->wYear, t->wMonth, t->wDay, t->wHour, t->wMinute,
             t->wSecond);
    // The format yields at least 19 characters, since %4d pads a short year with spaces, so out
    // needs 20 bytes. A five-digit year makes 20 characters and loses the last digit of the
    // seconds.
    size_t n = strnlen(buf, 19);
    memcpy(out, buf, n);
    out[n] = 0;
}

std::string FormatTimeText(const SYSTEMTIME& time)
{
    char buf[20];
    FormatTimeText(&time, buf);
    return buf;
}

void ParseTimeText(SYSTEMTIME* out, const char* text)
{
    *out = SYSTEMTIME{};
    if (!text || !*text)
        return;
    int f[6] = {0, 0, 0, 0, 0, 0};
    // Scanning stops at the first mismatch and the fields not reached keep their 0, so
    // "2024-05-06" gives midnight of that day. Ranges are not checked.
    sscanf(text, "%04d-%02d-%02d %02d:%02d:%02d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    out->wYear = static_cast<WORD>(f[0]);
    out->wMonth = static_cast<WORD>(f[1]);
    out->wDay = static_cast<WORD>(f[2]);
    out->wHour = static_cast<WORD>(f[3]);
    out->wMinute = static_cast<WORD>(f[4]);
    out->wSecond = static_cast<WORD>(f[5]);
}

int ParseHmsText(const char* text)
{
    if (!text || !*text)
        return 0;
    int h = 0, m = 0, s = 0;
    sscanf(text, "%d:%d:%d", &h, &m, &s);
    // "01:02:03" gives 3600 + 120 + 3 = 3723. Missing parts count as 0, so "10" is ten hours,
    // 36000.
    return h * 3600 + m * 60 + s;
}

int64_t SystemTimeToTime64(const SYSTEMTIME* t)
{
    tm local{};
    local.tm_year = t->wYear - 1900;
    local.tm_mon = t->wMonth - 1;
    local.tm_mday = t->wDay;
    local.tm_hour = t->wHour;
    local.tm_min = t->wMinute;
    local.tm_sec = t->wSecond;
    // A negative value lets mktime work out whether daylight saving time applies to this local
    // time.
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

bool Time64ToSystemTime(int64_t seconds, SYSTEMTIME* out)
{
    *out = SYSTEMTIME{};
    time_t t = static_cast<time_t>(seconds);
    tm local{};
    // The year must fit the 16-bit wYear. On failure *out stays all zero.
    if (!localtime_r(&t, &local) || local.tm_year + 1900 < 1 || local.tm_year + 1900 > 65535)
        return false;
    SystemTimeFromTm(local, out);
    return true;
}

int64_t MakeTime64(struct tm* local)
{
    // mktime also normalises the caller's struct in place, so out-of-range fields come back
    // corrected.
    return static_cast<int64_t>(mktime(local));
}

uint64_t TimeToDaySeconds(const SYSTEMTIME* t)
{
    if (t->wYear == 0)
        return 0; // no year 0 in this calendar
    uint32_t year = t->wYear;
    // Counts days from 1 January of year 1, which is day 0. For 2024, 505 full cycles give 737805
    // and 3 further years 1095, so the year starts at day 738900. 1 March adds 31 + 29 and is day
    // 738960.
    uint32_t day = ((year - 1) / 4) * 1461 + ((year - 1) % 4) * 365;
    for (int m = 1; m < t->wMonth && m <= 12; ++m)
        day += static_cast<uint32_t>(MonthLength(m, static_cast<int>(year)));
    day += t->wDay > 0 ? t->wDay - 1u : 0u;
    uint32_t second = t->wHour * 3600u + t->wMinute * 60u + t->wSecond;
    // With the day in the upper half, comparing two results as plain integers orders them by day
    // and then by second, which CompareSystemTime relies on. Milliseconds do not take part.
    return static_cast<uint64_t>(day) << 32 | second;
}

int CompareSystemTime(const SYSTEMTIME* a, const SYSTEMTIME* b)
{
    uint64_t x = TimeToDaySeconds(a);
    uint64_t y = TimeToDaySeconds(b);
    return x > y ? 1 : x < y ? -1 : 0;
}

int DaySecondsToTime(uint32_t secondOfDay, uint32_t day, SYSTEMTIME* out)
{
    // Both halves 0 is what TimeToDaySeconds returns for year 0, so it is treated as no time and
    // *out is left alone.
    if (secondOfDay == 0 && day == 0)
        return 0;
    uint32_t cycles = day / 1461;
    uint32_t rest = day % 1461;
    // Day 738960 splits into 505 cycles and a rest of 1155, which is 3 years and 60 days, so the
    // year is 2024. The month loop takes off 31 and 29 and ends at 1 March.
    uint32_t yearInCycle = rest / 365;
    uint32_t dayOfYear = rest % 365; // 0-based
    uint32_t year = 4 * cycles + yearInCycle + 1;
    if (yearInCycle == 4) {
        // The last day of the leap year that closes the cycle.
        year -= 1;
        // A rest of 1460 divides into 4 years of 365 days, one too many, because the leap year has
        // 366. Day 1460 is thus 31 December of year 4, not a day in year 5.
        dayOfYear = 365;
    }
    int month = 1;
    while (month < 12 && dayOfYear >= static_cast<uint32_t>(MonthLength(month, static_cast<int>(year)))) {
        dayOfYear -= static_cast<uint32_t>(MonthLength(month, static_cast<int>(year)));
        ++month;
    }
    out->wYear = static_cast<WORD>(year);
    out->wMonth = static_cast<WORD>(month);
    out->wDay = static_cast<WORD>(dayOfYear + 1);
    out->wHour = static_cast<WORD>(secondOfDay / 3600);
    out->wMinute = static_cast<WORD>((secondOfDay % 3600) / 60);
    out->wSecond = static_cast<WORD>(secondOfDay % 60);
    return 1;
}

uint64_t AddDaySeconds(uint64_t daySeconds, int64_t secondsToAdd, int64_t daysToAdd)
{
    // Division truncates towards zero, so the remainder keeps the sign of secondsToAdd and stays
    // within a day. One correction below is therefore enough for a valid second of the day: second
    // 10 with -20 added gives -10, which becomes 86390 of the day before.
    int64_t day = static_cast<int64_t>(daySeconds >> 32) + daysToAdd + secondsToAdd / 86400;
    int64_t second = static_cast<int64_t>(daySeconds & 0xFFFFFFFFu) + secondsToAdd % 86400;
    if (second >= 86400) {
        second -= 86400;
        ++day;
    } else if (second < 0) {
        second += 86400;
        --day;
    }
    return static_cast<uint64_t>(static_cast<uint32_t>(day)) << 32 | static_cast<uint32_t>(second);
}

// ---- Disks ----------------------------------------------------------------

int GetDrivesFreeSpace(const std::vector<std::string>& roots, std::vector<RootSpace>* out)
{
    if (out)
        out->clear();
    int listed = 0;
    for (const std::string& root : roots) {
        RootSpace space{root, 0, 0};
        struct statvfs st {};
        // A root that cannot be queried is still listed, with both sizes 0, so the entries in out
        // line up with roots. A null out only gets the count.
        if (statvfs(root.c_str(), &st) == 0) {
            // Widened to 64 bits before multiplying; the shift by 20 turns bytes into units of
            // 1048576. 262144 blocks of 4096 bytes give 1024.
            space.freeMb = static_cast<uint32_t>((static_cast<uint64_t>(st.f_bavail) * st.f_frsize) >> 20);
            space.totalMb = static_cast<uint32_t>((static_cast<uint64_t>(st.f_blocks) * st.f_frsize) >> 20);
        }
        if (out)
            out->push_back(space);
        ++listed;
    }
    return listed;
}

// ---- Thin wrappers ---------------------------------------------------------

std::string FormatTextV(const char* format, va_list args)
{
    // Most texts fit a small buffer and are formatted once; a longer one is
    // formatted again at its length.
    char small[512];
    va_list copy;
    // vsnprintf uses up the list it is given, so the first pass works on a copy and leaves args
    // for a second pass.
    va_copy(copy, args);
    const int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n <= 0)
        return {};
    // n excludes the terminator: 511 characters still fit, while 512 go to the second pass.
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n), '\0');
    // The extra 1 lets vsnprintf put its terminator on the string's own closing null; without it
    // the last character would be cut.
    vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

std::string FormatText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = FormatTextV(format, args);
    va_end(args);
    return out;
}
