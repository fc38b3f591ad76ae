#include "BrevantGlobals.h"

#include "LoginPackets.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {
std::atomic<int> g_reconnectCount{3};
std::mutex g_versionMutex;
std::string g_versionText = kDefaultLoginVersion; // guarded by g_versionMutex
} // namespace

int SetReconnectCount(int n)
{
    g_reconnectCount = n <= 0 ? 1 : (n >= 10 ? 10 : n);
    return n;
}

int GetReconnectCount()
{
    return g_reconnectCount;
}

void SetLoginVersionText(const char* text)
{
    if (!text || !text[0])
        return;
    std::lock_guard lock(g_versionMutex);
    g_versionText.assign(text, strnlen(text, 63));
}

std::string GetLoginVersionText()
{
    std::lock_guard lock(g_versionMutex);
    return g_versionText;
}
