#include "client/snapshot/CDownObject.h"

#include "client/core/OwnFile.h"

#include <unistd.h>

#include <algorithm>

CDownObject::~CDownObject()
{
    CloseFile();
}

void CDownObject::SetNotify(CPostTarget<DownNotice> window)
{
    std::lock_guard lock(m_notifyLock);
    m_notify = window;
}

void CDownObject::Post(int notice, int code)
{
    std::lock_guard lock(m_notifyLock);
    m_notify.Post(DownNotice{notice, code});
}

bool CDownObject::OpenFile()
{
    std::lock_guard lock(m_fileLock);
    if (m_file)
        return true;
    m_overflow = false;
    // The path is a name the client made (a fresh temporary file of its
    // own, or a new name): never a link followed, nor someone's file.
    const int fd = OpenOwnFileForWriting(m_path);
    if (fd < 0)
        return false;
    m_file = ::fdopen(fd, "wb");
    if (!m_file) {
        ::close(fd);
        return false;
    }
    return true;
}

void CDownObject::CloseFile()
{
    std::lock_guard lock(m_fileLock);
    if (m_file)
        fclose(m_file);
    m_file = nullptr;
}

int CDownObject::WriteAt(const char* data, int length, int offset)
{
    bool tooLarge = false;
    size_t written = 0;
    {
        std::lock_guard lock(m_fileLock);
        if (!m_file || !data || length <= 0 || offset < 0 || m_overflow)
            return 0;
        if (static_cast<int64_t>(offset) + length > kMaxFileBytes) {
            m_overflow = true;
            tooLarge = true;
        } else {
            // The gap is measured from the file's end, not from where the
            // last piece ended: an earlier piece further on is never
            // overwritten with zeros.
            if (fseek(m_file, 0, SEEK_END) != 0)
                return 0;
            const long end = ftell(m_file);
            if (end < 0)
                return 0;
            if (end < offset) {
                static const char zeros[4096] = {};
                for (long gap = offset - end; gap > 0;) {
                    const size_t n = static_cast<size_t>(std::min<long>(gap, sizeof(zeros)));
                    if (fwrite(zeros, 1, n, m_file) != n)
                        return 0;
                    gap -= static_cast<long>(n);
                }
            } else if (fseek(m_file, offset, SEEK_SET) != 0) {
                return 0;
            }
            written = fwrite(data, 1, static_cast<size_t>(length), m_file);
        }
    }
    if (tooLarge)
        Post(kFailed, kTooLargeCode);
    return static_cast<int>(written);
}

void CDownObject::DataCallback(const char* data, int length, int offset, void* user)
{
    static_cast<CDownObject*>(user)->WriteAt(data, length, offset);
}
