/*
 * Creates and deletes temporary files and writes a download into one piece by piece. The path goes
 * to CDownloadFile::Open, the pieces to Write, and Close ends it, with one lock guarding the
 * stream and the failure flag. The first bad piece blocks further writes until the next Open
 * clears the flag.
 */
#include "client/device/ClientTempFiles.h"

#include "client/core/OwnFile.h"

#include <QDir>

#include <unistd.h>

#include <cstdio>

std::string MakeClientTempFile()
{
    std::string pattern = QDir::tempPath().toStdString() + "/zuqclientbmpXXXXXX";
    // mkstemp replaces the X characters inside pattern, so pattern is the real path afterwards.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return {};
    close(fd);
    return pattern;
}

void DeleteClientTempFile(std::string* path)
{
    if (!path->empty())
        std::remove(path->c_str());
    path->clear();
}

bool CDownloadFile::Open(const std::string& path)
{
    std::lock_guard guard(m_lock);
    if (m_file)
        fclose(m_file);
    m_failed = false;
    m_file = nullptr;
    // The client's own temporary file: never a link followed, nor someone
    // else's file emptied.
    const int fd = OpenOwnFileForWriting(path);
    if (fd < 0)
        return false;
    m_file = fdopen(fd, "wb");
    if (!m_file)
        close(fd);
    return m_file != nullptr;
}

bool CDownloadFile::Write(const void* data, int length, int offset)
{
    std::lock_guard guard(m_lock);
    if (!m_file || m_failed)
        return false;
    // Widening to 64 bits keeps offset plus length from overflowing int; a piece ending exactly at
    // kMaxBytes still passes.
    if (offset < 0 || length < 0 || int64_t{offset} + length > kMaxBytes || (length > 0 && !data)) {
        m_failed = true;
        return false;
    }
    // The gap up to the offset is zero-filled by seeking past the end.
    if (fseek(m_file, offset, SEEK_SET) != 0 ||
        (length > 0 && fwrite(data, 1, static_cast<size_t>(length), m_file) != static_cast<size_t>(length))) {
        m_failed = true;
        return false;
    }
    return true;
}

void CDownloadFile::Close()
{
    std::lock_guard guard(m_lock);
    if (m_file) {
        // Buffered bytes may reach the disk only here, so Failed is final only after Close.
        if (fclose(m_file) != 0)
            m_failed = true;
        m_file = nullptr;
    }
}

bool CDownloadFile::Failed() const
{
    std::lock_guard guard(m_lock);
    return m_failed;
}

bool CDownloadFile::IsOpen() const
{
    std::lock_guard guard(m_lock);
    return m_file != nullptr;
}
