/*
 * Formats log messages and appends them to a file that is opened only when a message needs it.
 * Write filters by level, formats the text, opens or replaces the file through Open and then
 * writes the line. The setters change what later calls to Open and Write use. One shared object is
 * made on first use; a global mutex covers its creation and deletion, and m_lock covers its
 * fields.
 */
#include "decoder/src/CLogFile.h"

#include "base/AppFolders.h"
#include "base/TickClock.h"
#include "common/CAutoLock.h"
#include "decoder/src/QuillanUtil.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {
CLogFile* g_log = nullptr;
std::mutex g_logCreate;
} // namespace

CLogFile* CLogFile::GetInstance()
{
    std::lock_guard<std::mutex> guard(g_logCreate);
    if (!g_log)
        g_log = new CLogFile;
    return g_log;
}

void CLogFile::Release()
{
    // A pointer got from GetInstance earlier is invalid after this; the next GetInstance makes a
    // new object with default level, name and folder.
    std::lock_guard<std::mutex> guard(g_logCreate);
    delete g_log;
    g_log = nullptr;
}

CLogFile::~CLogFile() = default;

void CLogFile::SetLevel(int level)
{
    CAutoLock lock(&m_lock);
    m_level = level;
}

void CLogFile::SetName(const char* name)
{
    // A file already open keeps its name; the new one counts from the next file opened.
    CAutoLock lock(&m_lock);
    m_name = name ? std::string(name).substr(0, 259) : std::string();
}

void CLogFile::SetBaseFolder(const std::string& folder)
{
    CAutoLock lock(&m_lock);
    m_file.Close();
    m_base = folder;
}

std::string CLogFile::CurrentPath()
{
    CAutoLock lock(&m_lock);
    return m_file.Path();
}

void CLogFile::Open()
{
    if (m_file.IsOpen())
        return;
    std::string base =
        m_base.empty() ? GetModuleFolderOf(reinterpret_cast<const void*>(&CLogFile::GetInstance)) : m_base;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char folder[600];
    std::snprintf(folder, sizeof folder, "%sLog/%04d-%02d/", base.c_str(), now.wYear, now.wMonth);
    CreatePath(folder);
    char path[900];
    std::snprintf(path, sizeof path, "%s%s_%02d_%02d_%02d_%02d.log", folder, m_name.c_str(), now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    if (m_file.Open(path))
        m_opened = now;
}

void CLogFile::Write(int level, const char* format, ...)
{
    CAutoLock lock(&m_lock);
    if (level < m_level)
        return;
    char message[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args); // a longer message is cut
    va_end(args);
    Open();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    if (m_file.IsOpen() &&
        (now.wYear != m_opened.wYear || now.wMonth != m_opened.wMonth || now.wDay != m_opened.wDay)) {
        m_file.Close();
        Open();
    }
    if (!m_file.IsOpen())
        return;
    // Checked before the write, so a file's last line can carry it past the limit.
    if (m_file.Size() > size_t(kMaxFileBytes)) {
        m_file.Close();
        Open();
        if (!m_file.IsOpen())
            return;
    }
    char line[4200];
    const int n =
        std::snprintf(line, sizeof line, "%02d:%02d:%02d   %s\r\n", now.wHour, now.wMinute, now.wSecond, message);
    // snprintf returns the length it wanted, so the count is held to what the buffer really
    // contains.
    const size_t bytes = n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof line - 1);
    m_file.Write(line, bytes);
}
