/*
 * Reads numbers from text, writes them back, measures text in code-page bytes or wide characters,
 * and starts programs. The QString overloads of the number readers convert to UTF-8 and call the
 * string_view ones, so both follow the same rules. PadRight, IsDigitsText and IsResolvableAddress
 * work on the code-page form that Utf8ToAnsi gives under a byte limit. CutToWideChars stays in
 * UTF-8 and takes its cut position from WideCharPrefixBytes.
 */
#include "client/core/ClientHelpers.h"

#include "base/CodePage.h"
#include "common/CommonHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <arpa/inet.h>
#include <langinfo.h>
#include <netdb.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

int TextToInt(std::string_view text)
{
    // A string_view need not end in a zero byte, which strtoll relies on to stop, so the text is
    // copied first.
    std::string s(text);
    errno = 0;
    // strtoll stops at the limits of long long, so even thirty digits reach the clamps below
    // instead of wrapping: 3000000000 becomes INT_MAX.
    long long value = strtoll(s.c_str(), nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

double TextToDouble(std::string_view text)
{
    std::string s(text);
    return strtod(s.c_str(), nullptr);
}

std::string FormatSpeedInUnit(int16_t speed, int unit)
{
    constexpr float kKmPerMile = 1.6093f;
    // In miles, 605 becomes 60.5, then 60.5 / 1.6093, printed as "37.59".
    float value = static_cast<float>(speed) / 10.0f;
    if (unit == 1)
        value /= kKmPerMile;
    return FormatText("%0.2f", static_cast<double>(value));
}

std::string FormatFixed6(double value)
{
    // to_chars with a precision writes exactly what printf writes in the C
    // locale; the decimal point is then the locale's, as printf's is.
    char text[400];
    // The largest double has 309 digits before the point; with sign, point and six decimals it
    // still fits in 400 characters.
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (written.ec != std::errc())
        return FormatText("%f", value);
    std::string out(text, written.ptr);
    const char* point = nl_langinfo(RADIXCHAR);
    // In a locale with a decimal comma, 1.5 becomes "1,500000". Infinity and NaN contain no point,
    // hence the npos test.
    if (point && point[0] && std::strcmp(point, ".") != 0) {
        const size_t at = out.find('.');
        if (at != std::string::npos)
            out.replace(at, 1, point);
    }
    return out;
}

int TextToInt(const QString& text)
{
    return TextToInt(text.toStdString());
}

double TextToDouble(const QString& text)
{
    return TextToDouble(text.toStdString());
}

int CompareDateTime(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    const WORD av[] = {a.wYear, a.wMonth, a.wDay, a.wHour, a.wMinute, a.wSecond};
    const WORD bv[] = {b.wYear, b.wMonth, b.wDay, b.wHour, b.wMinute, b.wSecond};
    for (int i = 0; i < 6; ++i) {
        // The first differing field decides, so the order of the arrays matters: 31 January
        // against 1 February of one year ends at the month with -1, before the days are compared.
        if (av[i] != bv[i])
            return av[i] > bv[i] ? 1 : -1;
    }
    return 0;
}

std::string PadRight(const std::string& text, int n)
{
    // A character of two code-page bytes fills two places: two of them padded to 6 get two blanks.
    int length = static_cast<int>(Utf8ToAnsi(text, 512).size());
    if (length >= n)
        return text;
    return text + std::string(static_cast<size_t>(n - length), ' ');
}

bool IsDigitsText(std::string_view text)
{
    std::string ansi = Utf8ToAnsi(text, MAX_PATH - 1);
    for (char c : ansi) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

bool IsResolvableAddress(const std::string& text)
{
    std::string host = Utf8ToAnsi(text, MAX_PATH - 1);
    if (host.empty())
        return false;
    in_addr dotted{};
    if (inet_pton(AF_INET, host.c_str(), &dotted) == 1)
        return dotted.s_addr != 0;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result)
        return false;
    // The AF_INET hint makes this cast valid. Only the first result is looked at, and it must be
    // read before the list is freed.
    bool ok = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr != 0;
    freeaddrinfo(result);
    return ok;
}

bool ParseDigits(std::string_view text, unsigned max, unsigned* value)
{
    if (text.empty())
        return false;
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
        // Testing after each digit keeps v within max before the next multiplication, so v cannot
        // overflow however long the text is. With max 65535, "65536" fails at its last digit, and
        // *value stays untouched.
        if (v > max)
            return false;
    }
    if (value)
        *value = static_cast<unsigned>(v);
    return true;
}

int RunProgram(const std::string& path, const std::string& parameters)
{
    std::string file = path;
    for (char& c : file) {
        if (c == '\\')
            c = '/';
    }
    struct stat st {};
    if (file.empty() || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    QFileInfo info(QString::fromStdString(file));
    QString folder = info.absolutePath();
    QStringList arguments = QProcess::splitCommand(QString::fromStdString(parameters));
    bool started = false;
    // The execute permission, not the file's extension, separates programs from documents;
    // parameters are used only for programs.
    if (access(file.c_str(), X_OK) == 0) {
        started = QProcess::startDetached(info.absoluteFilePath(), arguments, folder);
    } else {
        // A document: hand it to the desktop's opener.
        started = QProcess::startDetached(QStringLiteral("xdg-open"), {info.absoluteFilePath()}, folder);
    }
    return started ? 1 : 0;
}

std::string CutToWideChars(const std::string& utf8, int maxChars)
{
    return utf8.substr(0, WideCharPrefixBytes(utf8, maxChars));
}

size_t WideCharPrefixBytes(const std::string& utf8, int maxChars, int* charsOut)
{
    size_t i = 0;
    int chars = 0;
    while (i < utf8.size()) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the character's length. A byte that cannot lead counts as one, so
        // the loop still advances on malformed text.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        int units = len == 4 ? 2 : 1;
        // Stops before a character that is cut off or would not fit whole. With maxChars 3, "ab"
        // and a four-byte character give 2 bytes, as 2 + 2 units exceed 3.
        if (i + len > utf8.size() || chars + units > maxChars)
            break;
        i += len;
        chars += units;
    }
    if (charsOut)
        *charsOut = chars;
    return i;
}
