/*
 * Holds the attempt count, the login version text and the debug log shared across the library. The
 * count is atomic, while the text and the log each have their own mutex, and no function here
 * takes both.
 */
#include "serverclient/src/BrevantGlobals.h"

#include "base/AppFolders.h"
#include "base/CPrivateProfile.h"
#include "common/CommonHelpers.h"
#include "platform/nuvelo/CDebugLog.h"
#include "protocol/LoginPackets.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace {
std::atomic<int> g_reconnectCount{3};
std::mutex g_versionMutex;
std::string g_versionText = kDefaultLoginVersion; // guarded by g_versionMutex
std::mutex g_debugLogMutex;
std::unique_ptr<CDebugLog> g_debugLog; // guarded by g_debugLogMutex
} // namespace

int SetReconnectCount(int n)
{
    // So -5 and 0 are stored as 1, 7 stays 7 and 25 becomes 10.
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
    // strnlen stops at 63, so a longer text is cut and not read further.
    g_versionText.assign(text, strnlen(text, 63));
}

std::string GetLoginVersionText()
{
    std::lock_guard lock(g_versionMutex);
    return g_versionText;
}

// The settings file is "debug.ini"; where only the client's "Debug.ini"
// exists (names differ only in case, which matters here), that one is read,
// so one file serves both.
void OpenBrevantDebugLog()
{
    std::lock_guard lock(g_debugLogMutex);
    if (g_debugLog)
        return;
    const std::string folder = GetModuleFolderOf(reinterpret_cast<const void*>(&OpenBrevantDebugLog));
    if (folder.empty())
        return;
    std::string ini = folder + "debug.ini";
    if (!IsFileExist(ini.c_str()) && IsFileExist((folder + "Debug.ini").c_str()))
        ini = folder + "Debug.ini";
    auto log = std::make_unique<CDebugLog>();
    // The lambda owns a copy of the path, so it stays usable after this function returns. A
    // missing key reads as level 0.
    auto level = [ini] { return static_cast<int>(GetPrivateProfileIntA("debug", "level_Brevant", 0, ini.c_str())); };
    if (!log->Start({folder + "Debug", "Brevant", kDefaultLogFileBytes, 0}, level))
        return;
    log->CaptureDebugOutput(1);
    g_debugLog = std::move(log);
}

void CloseBrevantDebugLog()
{
    // Declared outside the locked block, so the log is destroyed after the mutex is released.
    std::unique_ptr<CDebugLog> log;
    {
        std::lock_guard lock(g_debugLogMutex);
        log = std::move(g_debugLog);
    }
}
