#include "QuillanUtil.h"

#include "AppFolders.h"
#include "CAutoLock.h"
#include "TickClock.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <thread>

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
    if (m_file.Size() > size_t(kMaxFileBytes)) {
        m_file.Close();
        Open();
        if (!m_file.IsOpen())
            return;
    }
    char line[4200];
    const int n =
        std::snprintf(line, sizeof line, "%02d:%02d:%02d   %s\r\n", now.wHour, now.wMinute, now.wSecond, message);
    const size_t bytes = n < 0 ? 0 : std::min<size_t>(size_t(n), sizeof line - 1);
    m_file.Write(line, bytes);
}

// ---- CFrameQueue

int CFrameQueue::Create(int descriptors, int bytes)
{
    CAutoLock lock(&m_lock);
    Free();
    m_ring.assign(size_t(bytes > 0 ? bytes : 0), 0);
    m_descs.assign(size_t(descriptors > 0 ? descriptors : 0), Desc{});
    m_free = uint32_t(m_ring.size());
    return 1;
}

void CFrameQueue::Free()
{
    CAutoLock lock(&m_lock);
    m_ring.clear();
    m_ring.shrink_to_fit();
    m_descs.clear();
    m_read = m_write = m_free = m_first = m_count = 0;
    m_newest = 0;
}

int CFrameQueue::PutFrame(const Header& header, const void* data)
{
    CAutoLock lock(&m_lock);
    const uint32_t n = uint32_t(m_descs.size());
    if (n < 2 || m_count > n - 2 || header.length > m_free)
        return 0;
    Desc& d = m_descs[(m_first + m_count) % n];
    d.header = header;
    d.offset = m_write;
    const uint32_t size = uint32_t(m_ring.size());
    const uint32_t head = std::min(header.length, size - m_write);
    if (header.length) {
        std::memcpy(&m_ring[m_write], data, head);
        if (header.length > head)
            std::memcpy(&m_ring[0], static_cast<const uint8_t*>(data) + head, header.length - head);
    }
    m_write = size ? (m_write + header.length) % size : 0;
    m_free -= header.length;
    ++m_count;
    m_newest = header.time;
    return 1;
}

int CFrameQueue::GetFrame(Header* header, void* data, uint32_t capacity)
{
    CAutoLock lock(&m_lock);
    if (!m_count)
        return 0;
    const Desc& d = m_descs[m_first];
    *header = d.header;
    if (d.header.length > capacity)
        return 0;
    const uint32_t size = uint32_t(m_ring.size());
    const uint32_t head = std::min(d.header.length, size - d.offset);
    if (d.header.length) {
        std::memcpy(data, &m_ring[d.offset], head);
        if (d.header.length > head)
            std::memcpy(static_cast<uint8_t*>(data) + head, &m_ring[0], d.header.length - head);
    }
    return DropFrame();
}

int CFrameQueue::DropFrame()
{
    CAutoLock lock(&m_lock);
    if (!m_count)
        return 0;
    const Desc& d = m_descs[m_first];
    const uint32_t size = uint32_t(m_ring.size());
    m_read = size ? (d.offset + d.header.length) % size : 0;
    m_free += d.header.length;
    m_first = (m_first + 1) % uint32_t(m_descs.size());
    --m_count;
    return 1;
}

int CFrameQueue::PeekVideoTime(uint64_t* time)
{
    CAutoLock lock(&m_lock);
    for (uint32_t i = 0; i < m_count; ++i) {
        const Desc& d = m_descs[(m_first + i) % m_descs.size()];
        if (d.header.kind != kDataKind) {
            *time = d.header.time;
            return 1;
        }
    }
    return 0;
}

int CFrameQueue::GetFrameCount()
{
    CAutoLock lock(&m_lock);
    return int(m_count);
}

void CFrameQueue::Reset()
{
    CAutoLock lock(&m_lock);
    m_read = m_write = m_first = m_count = 0;
    m_free = uint32_t(m_ring.size());
    m_newest = 0;
}

void CFrameQueue::DropToTime(uint64_t t)
{
    CAutoLock lock(&m_lock);
    while (m_count && m_descs[m_first].header.time <= t)
        DropFrame();
}

// ---- helpers

int GetProgramFolderA(char* buffer, int* size)
{
    static const std::string folder = GetProgramFolder();
    if (!buffer || !size || int(folder.size()) >= *size)
        return 0;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    *size = int(folder.size());
    return 1;
}

int CreatePath(const char* path)
{
    if (!path)
        return -1;
    struct stat st {};
    if (::stat(path, &st) == 0)
        return 0;
    std::string p(path);
    const size_t slash = p.find_last_of('/');
    if (slash == std::string::npos)
        return -1;
    if (slash > 0)
        CreatePath(p.substr(0, slash).c_str());
    if (slash + 1 < p.size())
        ::mkdir(path, 0777); // a failure shows at the file's open
    return 0;
}

bool TickElapsed(DWORD* start, DWORD ms)
{
    const DWORD now = GetTickCount();
    if (now < *start) {
        *start = now;
        return false;
    }
    return now - *start >= ms;
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
