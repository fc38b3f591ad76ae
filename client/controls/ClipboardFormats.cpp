/*
 * Numbers format names by their position in one shared list that only grows, so a number keeps its
 * name for the life of the process.
 */
#include "client/controls/ClipboardFormats.h"

#include <mutex>
#include <vector>

namespace {
constexpr uint32_t kFirstFormat = 0xC000;
std::mutex g_formatLock;
std::vector<QString> g_formats; // index + kFirstFormat = the format number
} // namespace

uint32_t RegisterClipboardFormat(const char* name)
{
    if (!name || !*name)
        return 0;
    const QString text = QString::fromUtf8(name);
    std::lock_guard<std::mutex> guard(g_formatLock);
    // Case is ignored: "ABC" after "abc" gets the same number, and the first spelling is the name
    // kept.
    for (size_t i = 0; i < g_formats.size(); ++i) {
        if (g_formats[i].compare(text, Qt::CaseInsensitive) == 0)
            return kFirstFormat + static_cast<uint32_t>(i);
    }
    g_formats.push_back(text);
    return kFirstFormat + static_cast<uint32_t>(g_formats.size() - 1);
}

QString GetClipboardFormatName(uint32_t format)
{
    std::lock_guard<std::mutex> guard(g_formatLock);
    // The lower bound is tested first, as the unsigned subtraction would wrap below it.
    if (format < kFirstFormat || format - kFirstFormat >= g_formats.size())
        return {};
    return g_formats[format - kFirstFormat];
}
