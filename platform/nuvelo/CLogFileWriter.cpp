/*
 * Appends bytes to one file through C stdio and keeps its length up to date, so that the owner can
 * tell when to change files.
 */
#include "platform/nuvelo/CLogFileWriter.h"

bool CLogFileWriter::Open(const std::string& path)
{
    Close();
    m_file = std::fopen(path.c_str(), "ab");
    if (!m_file)
        return false;
    m_path = path;
    // ftell need not report the end right after opening for append, hence the seek.
    std::fseek(m_file, 0, SEEK_END);
    const long at = std::ftell(m_file);
    m_size = at > 0 ? static_cast<size_t>(at) : 0;
    return true;
}

void CLogFileWriter::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    m_path.clear();
    m_size = 0;
}

bool CLogFileWriter::Write(const char* data, size_t length)
{
    if (!m_file || std::fwrite(data, 1, length, m_file) != length || std::fflush(m_file) != 0)
        return false;
    m_size += length;
    return true;
}
