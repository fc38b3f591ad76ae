/*
 * Turns a found file's times, size, location and download progress into the short strings the
 * lists show. The numeric texts are built with snprintf in fixed stack buffers, so an oversized
 * value would be cut and not overrun. Location names come from the language table, and the time
 * prefix reads the local clock at each call.
 */
#include "client/recsearch/RecSearchTexts.h"

#include "base/TickClock.h"
#include "client/core/LangTexts.h"

#include <cstdio>

std::string FormatSeconds(int seconds)
{
    char text[32];
    // 3725 gives "01:02:05"; hours are not wrapped at 24, so 86400 gives "24:00:00".
    snprintf(text, sizeof(text), "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

std::string FormatEntryTime(const _IDNRecFileInfo& entry)
{
    if (entry.fileKind == 1)
        return FormatSeconds(static_cast<int>(entry.beginSecond));
    return FormatSeconds(static_cast<int>(entry.beginSecond)) + " - " +
           FormatSeconds(static_cast<int>(entry.endSecond));
}

std::string FormatSizeMB(uint64_t bytes)
{
    char text[48];
    snprintf(text, sizeof(text), "%.2fMB", static_cast<double>(bytes) / 1024.0 / 1024.0);
    return text;
}

std::string GetRecLocationText(int sourceKind)
{
    switch (sourceKind) {
    case 1:
        return GetLangText(27003);
    case 2:
        return GetLangText(27004);
    case 3:
        return GetLangText(27075);
    default:
        return GetLangText(27063);
    }
}

std::string JoinFileNames(const std::vector<std::string>& names)
{
    std::string out;
    for (size_t i = 0; i < names.size() && i < 3; ++i) {
        if (i)
            out += ";";
        out += names[i];
    }
    if (names.size() > 3)
        out += "...";
    return out;
}

std::string FormatProgress(uint64_t received, uint64_t size)
{
    char text[48];
    // The size test avoids a division by zero; 1 of 3 bytes gives "33.33".
    const double percent = size ? static_cast<double>(received) * 100.0 / static_cast<double>(size) : 0.0;
    snprintf(text, sizeof(text), "%0.2f", percent);
    return text;
}

std::string TimePrefixNow()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[32];
    snprintf(text, sizeof(text), "%02d_%02d_%02d_%04d_", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}
