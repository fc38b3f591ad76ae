/*
 * Writes a container front to back: header, information record and head data in Open, one record
 * per WriteFrame, then the index and the final field values in Close. m_offset follows the append
 * position and m_index remembers each completed record, so Close can write the index without
 * reading the file back. The first failed write sets m_failed, after which WriteFrame refuses
 * frames and Close leaves out the index. Until Close fills it in, the index pointer in the header
 * is zero, which makes the reader scan the records instead.
 */
#include "media/reccontainer/CRecContainerWriter.h"

#include "media/reccontainer/RecContainerFormat.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

using namespace RecContainer;

namespace {

// Shared by all writers in the process and atomic, so it can be exchanged while another thread
// closes a file. Null selects fsync.
std::atomic<CRecContainerWriter::SyncFunction> g_sync{nullptr};

int SyncFile(int fd)
{
    const CRecContainerWriter::SyncFunction sync = g_sync.load();
    return sync ? sync(fd) : fsync(fd);
}

} // namespace

CRecContainerWriter::SyncFunction CRecContainerWriter::SetSyncFunction(SyncFunction sync)
{
    // Hands back the previous function, so a caller can put it back later.
    return g_sync.exchange(sync);
}

CRecContainerWriter::~CRecContainerWriter()
{
    // The result is lost here; a caller that must know whether the file was completed has to call
    // Close itself.
    Close();
}

bool CRecContainerWriter::Open(const std::string& path, const RecStreamNumbers& streams,
                               const std::vector<uint8_t>& headData)
{
    Close();
    // Stream number 0 is refused here and in WriteFrame because the reader's Seek takes 0 as any
    // stream.
    if (headData.size() > kMaxHeadBytes || !streams.video || !streams.audio || !streams.data)
        return false;
    if (m_createNew) {
        // O_EXCL makes the call fail when the path already exists, whereas the fopen branch below
        // truncates an existing file.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0)
            return false;
        m_file = fdopen(fd, "wb");
        if (!m_file) {
            // close and unlink may change errno, so the reason fdopen failed is kept for the
            // caller.
            const int error = errno;
            close(fd);
            unlink(path.c_str()); // made just now, empty
            errno = error;
            return false;
        }
    } else {
        m_file = std::fopen(path.c_str(), "wb");
    }
    if (!m_file)
        return false;
    // Must come before the first read or write on the stream. The large buffer gathers small
    // records into fewer system calls.
    std::setvbuf(m_file, nullptr, _IOFBF, 256 * 1024);
    m_offset = 0;
    m_writtenBack = 0;
    m_failed = false;
    m_index.clear();
    m_firstTimeMs = m_lastTimeMs = 0;

    uint8_t header[kFileHeaderBytes] = {};
    std::memcpy(header + kHdrMagic, kMagic, sizeof kMagic);
    Put16(header + kHdrVersion, kVersion);
    Put16(header + kHdrHeaderBytes, kFileHeaderBytes);
    Put32(header + kHdrInfoOffset, kFileHeaderBytes);
    uint8_t info[kInfoBytes] = {};
    Put32(info + kInfoVideoStream, streams.video);
    Put32(info + kInfoAudioStream, streams.audio);
    Put32(info + kInfoDataStream, streams.data);
    Put32(info + kInfoHeadOffset, kFileHeaderBytes + kInfoBytes);
    Put32(info + kInfoHeadLength, static_cast<uint32_t>(headData.size()));
    if (!Write(header, sizeof header) || !Write(info, sizeof info) || !Write(headData.data(), headData.size())) {
        std::fclose(m_file);
        m_file = nullptr;
        if (m_createNew)
            unlink(path.c_str()); // the file this call made: none is left half made
        return false;
    }
    return true;
}

bool CRecContainerWriter::WriteFrame(uint16_t stream, bool key, uint64_t timeMs, const void* data, uint32_t length)
{
    if (!m_file || m_failed || stream == 0 || length > kMaxFrameBytes || (length && !data))
        return false;
    uint8_t header[kFrameHeaderBytes];
    std::memcpy(header + kFrmMagic, kFrameMagic, sizeof kFrameMagic);
    Put16(header + kFrmStream, stream);
    Put16(header + kFrmFlags, key ? kFlagKey : 0);
    Put64(header + kFrmTimeMs, timeMs);
    Put32(header + kFrmLength, length);
    Put32(header + kFrmCheck, length ^ 0x5A5A5A5Au);
    // Taken before the header is written, because index entries point at the start of the record,
    // not at its payload.
    const uint64_t offset = m_offset;
    // A record enters m_index only after both parts were accepted, so a half-written one is not
    // counted. A zero-length frame may pass null data, as Write skips fwrite then.
    if (!Write(header, sizeof header) || !Write(data, length))
        return false;
    if (m_index.empty())
        m_firstTimeMs = timeMs;
    m_lastTimeMs = timeMs;
    m_index.push_back({offset, timeMs, length, stream, static_cast<uint16_t>(key ? kFlagKey : 0)});
    // The flush comes first because the kernel can't write back bytes still held in the stdio
    // buffer. The call then starts writing the range since the last hint without waiting for it,
    // which spreads disk work over the recording. With m_writeBackBytes at 8 MiB this happens
    // about once per 8 MiB; zero turns it off.
    if (m_writeBackBytes && m_offset - m_writtenBack >= m_writeBackBytes && std::fflush(m_file) == 0) {
        // Only a hint: a failure leaves the work to the sync at Close.
        sync_file_range(fileno(m_file), static_cast<off_t>(m_writtenBack), static_cast<off_t>(m_offset - m_writtenBack),
                        SYNC_FILE_RANGE_WRITE);
        m_writtenBack = m_offset;
    }
    return true;
}

bool CRecContainerWriter::Close()
{
    if (!m_file)
        return true;
    bool ok = !m_failed;
    if (ok) {
        // The index starts right behind the last record, and the reader uses this offset as the
        // upper limit for records. Without frames it is just a header with count 0, which the
        // reader accepts.
        const uint64_t indexOffset = m_offset;
        uint8_t head[kIndexHeaderBytes];
        std::memcpy(head, kIndexMagic, sizeof kIndexMagic);
        Put32(head + 4, static_cast<uint32_t>(m_index.size()));
        ok = Write(head, sizeof head);
        std::vector<uint8_t> entries(m_index.size() * kIndexEntryBytes);
        uint8_t* p = entries.data();
        for (const Entry& e : m_index) {
            Put64(p + kIdxOffset, e.offset);
            Put64(p + kIdxTimeMs, e.timeMs);
            Put32(p + kIdxLength, e.length);
            Put16(p + kIdxStream, e.stream);
            Put16(p + kIdxFlags, e.flags);
            p += kIndexEntryBytes;
        }
        ok = ok && Write(entries.data(), entries.size());

        // The information record's running fields, then the header's index
        // pointer last: a file is only indexed once everything is in place.
        uint8_t info[20];
        Put32(info, static_cast<uint32_t>(m_index.size()));
        Put64(info + 4, m_firstTimeMs);
        Put64(info + 12, m_lastTimeMs);
        const uint64_t seconds = m_lastTimeMs / 1000;
        uint8_t duration[12];
        Put32(duration, static_cast<uint32_t>(seconds / 3600));
        Put32(duration + 4, static_cast<uint32_t>(seconds / 60 % 60));
        Put32(duration + 8, static_cast<uint32_t>(seconds % 60));
        uint8_t index[12];
        Put64(index, indexOffset);
        Put32(index + 8, static_cast<uint32_t>(m_index.size()));
        ok = ok && WriteAt(kFileHeaderBytes + kInfoFrameCount, info, sizeof info) &&
             WriteAt(kFileHeaderBytes + kInfoHours, duration, sizeof duration) &&
             WriteAt(kHdrIndexOffset, index, sizeof index);
    }
    // fflush has to precede the sync, which covers only what the kernel already holds.
    if (ok && m_syncOnClose)
        ok = std::fflush(m_file) == 0 && SyncFile(fileno(m_file)) == 0;
    // Runs after a failure too, so the handle is released either way. fclose writes out what is
    // still buffered, so its error counts as a failed file.
    if (std::fclose(m_file) != 0)
        ok = false;
    m_file = nullptr;
    m_index.clear();
    return ok;
}

bool CRecContainerWriter::Write(const void* data, size_t length)
{
    // m_offset advances only on success. After a short write it no longer matches the real file
    // position, which is why m_failed is not cleared until the next Open.
    if (length && std::fwrite(data, 1, length, m_file) != length)
        m_failed = true;
    else
        m_offset += length;
    return !m_failed;
}

bool CRecContainerWriter::WriteAt(uint64_t offset, const void* data, size_t length)
{
    // Leaves m_offset alone and moves the file position away from the end, so no Write may follow;
    // Close calls it after everything has been appended.
    if (std::fseek(m_file, static_cast<long>(offset), SEEK_SET) != 0 || std::fwrite(data, 1, length, m_file) != length)
        m_failed = true;
    return !m_failed;
}
