#include "serverclient/src/CIDownFile.h"

#include "protocol/WireBytes.h"
#include "serverclient/src/LocalPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

CIDownFile::CIDownFile(int mode) : m_mode(mode) {}

CIDownFile::~CIDownFile()
{
    StopDownload();
}

uint64_t CIDownFile::LocalSize() const
{
    struct stat st;
    if (m_fd < 0 || fstat(m_fd, &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

int CIDownFile::StartDownload(const _IDNRecFileInfo* entry, const char* localPath)
{
    if (IsRunning() || !entry || !localPath)
        return 1;
    CloseLocalFile();
    m_path = LocalPathArg(localPath);
    if (m_path.empty())
        return 1;
    m_fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0)
        return 1;
    // A local file longer than the entry (or than a 32-bit resume offset
    // can name) is not a part of this file: start it afresh rather than
    // resume past the end and report a download that never happened.
    const uint64_t local = LocalSize();
    if ((entry->fileSize != 0 && local > entry->fileSize) || local > UINT32_MAX) {
        if (ftruncate(m_fd, 0) != 0) {
            CloseLocalFile();
            return 1;
        }
    }
    FileDownloadFields f;
    f.path = GetText(reinterpret_cast<const uint8_t*>(entry->path), 0, sizeof(entry->path) - 1);
    f.begin = entry->beginSecond;
    f.end = entry->endSecond;
    f.idNo = GetText(reinterpret_cast<const uint8_t*>(entry->idNo), 0, sizeof(entry->idNo) - 1);
    f.channel = entry->channel;
    f.fileSize = entry->fileSize;
    f.recordType = static_cast<uint32_t>(entry->recordType);
    f.searchKind = entry->searchKind;
    f.text = GetText(reinterpret_cast<const uint8_t*>(entry->text), 0, sizeof(entry->text) - 1);
    f.resumeOffset = static_cast<uint32_t>(LocalSize());
    const uint32_t kind = (m_mode == 2 || entry->searchKind == 1) ? kDownloadFileByDevice : kDownloadFileByServer;
    m_block = MakeFileDownloadBlock(kind, f.idNo, f);
    m_expectedBytes = entry->fileSize;
    return Start();
}

void CIDownFile::CloseLocalFile()
{
    if (m_fd < 0)
        return;
    const bool empty = LocalSize() == 0;
    close(m_fd);
    m_fd = -1;
    if (empty)
        unlink(m_path.c_str());
}

int CIDownFile::StopDownload()
{
    Stop();
    CloseLocalFile();
    return 0;
}

void CIDownFile::BeforeReconnect()
{
    if (m_fd >= 0)
        SetResumeOffset(&m_block, static_cast<uint32_t>(LocalSize()));
}

void CIDownFile::OnDataFrame(const uint8_t* subHeader, const uint8_t* data, size_t length)
{
    if (GetU32(subHeader, 4) != kDataKindFile)
        return;
    const uint64_t offset = GetU32(subHeader, 0);
    if (m_fd < 0) {
        PostData(data, static_cast<int>(length), static_cast<int>(offset));
        return;
    }
    // A piece beyond the announced size (or, with no size known, beyond
    // the end of what is written) is refused, never zero-filled up to it.
    const uint64_t limit = m_expectedBytes ? m_expectedBytes : LocalSize();
    const bool beyond = m_expectedBytes ? offset + length > limit : offset > limit;
    // pwrite fills a gap before the offset with zero bytes.
    if (beyond || pwrite(m_fd, data, length, static_cast<off_t>(offset)) != static_cast<ssize_t>(length)) {
        PostMsg(1, VADERID_ERR_WRITE_FILE);
        EndWithReported();
        return;
    }
    if (!HasEnded()) {
        const uint64_t done = offset + length;
        PostMsg(4, done > INT_MAX ? INT_MAX : static_cast<int>(done));
    }
}
