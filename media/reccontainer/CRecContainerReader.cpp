/*
 * Turns a container file into an in-memory list of record positions and serves frames from that
 * list. Open fills m_index, from the stored index or else from a scan, then derives m_keys from
 * it, and the read methods work purely on positions in m_index. ReadFrame, BackwardKeyFrame and
 * Seek share two cursors: m_next is where forward reading goes on, m_last is the position backward
 * steps start from. Payloads land in one shared buffer, so a returned frame is overwritten by the
 * next read.
 */
#include "media/reccontainer/CRecContainerReader.h"

#include "media/reccontainer/RecContainerFormat.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

using namespace RecContainer;

CRecContainerReader::~CRecContainerReader()
{
    Close();
}

void CRecContainerReader::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    // m_keys holds positions in m_index, so the two are emptied together; LoadIndex and
    // ScanRecords both append and count on starting empty.
    m_index.clear();
    m_keys.clear();
    m_head.clear();
    m_buffer.clear();
    m_next = m_last = 0;
}

bool CRecContainerReader::ReadAt(uint64_t offset, void* data, size_t length)
{
    // Compares by subtraction because offset + length could wrap with values taken from the file.
    // With a 100-byte file, offset 90 and length 20, 20 > 10 refuses the read.
    if (offset > m_fileSize || length > m_fileSize - offset)
        return false;
    if (std::fseek(m_file, static_cast<long>(offset), SEEK_SET) != 0)
        return false;
    return std::fread(data, 1, length, m_file) == length;
}

bool CRecContainerReader::Open(const std::string& path)
{
    Close();
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file)
        return false;
    struct stat st {};
    // The size is taken from the open handle, so it belongs to the file being read. fopen can
    // succeed on a directory, and st_size bounds the reads only for a regular file.
    if (fstat(fileno(m_file), &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        return false;
    }
    m_fileSize = static_cast<uint64_t>(st.st_size);

    uint8_t header[kFileHeaderBytes];
    if (!ReadAt(0, header, sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
        Get16(header + kHdrVersion) != kVersion) {
        Close();
        return false;
    }
    const uint32_t infoOffset = Get32(header + kHdrInfoOffset);
    if (infoOffset < kFileHeaderBytes || !ReadAt(infoOffset, m_info, kInfoBytes)) {
        Close();
        return false;
    }
    const uint32_t headOffset = Get32(m_info + kInfoHeadOffset);
    const uint32_t headLength = Get32(m_info + kInfoHeadLength);
    if (headLength > kMaxHeadBytes || (headLength && headOffset < infoOffset + kInfoBytes)) {
        Close();
        return false;
    }
    m_head.resize(headLength);
    if (headLength && !ReadAt(headOffset, m_head.data(), headLength)) {
        Close();
        return false;
    }
    m_video = static_cast<uint16_t>(Get32(m_info + kInfoVideoStream));
    m_audio = static_cast<uint16_t>(Get32(m_info + kInfoAudioStream));
    m_data = static_cast<uint16_t>(Get32(m_info + kInfoDataStream));

    const uint64_t dataStart = std::max<uint64_t>(uint64_t(infoOffset) + kInfoBytes, uint64_t(headOffset) + headLength);
    const uint64_t indexOffset = Get64(header + kHdrIndexOffset);
    const uint32_t indexCount = Get32(header + kHdrIndexCount);
    // An offset of zero means no index was recorded. An index that fails a check in LoadIndex also
    // ends in the scan, so a damaged index does not make Open fail.
    m_indexed = indexOffset != 0 && LoadIndex(indexOffset, indexCount, dataStart);
    if (!m_indexed) {
        ScanRecords(dataStart);
        // Information of a file its writer never finished.
        Put32(m_info + kInfoFrameCount, static_cast<uint32_t>(m_index.size()));
        const uint64_t first = m_index.empty() ? 0 : m_index.front().timeMs;
        const uint64_t last = m_index.empty() ? 0 : m_index.back().timeMs;
        Put64(m_info + kInfoFirstTimeMs, first);
        Put64(m_info + kInfoLastTimeMs, last);
        // The duration comes from the last frame's time, not from last minus first: 3725000 ms
        // gives 3725 s, stored as 1 h, 2 min, 5 s.
        const uint64_t seconds = last / 1000;
        Put32(m_info + kInfoHours, static_cast<uint32_t>(seconds / 3600));
        Put32(m_info + kInfoMinutes, static_cast<uint32_t>(seconds / 60 % 60));
        Put32(m_info + kInfoSeconds, static_cast<uint32_t>(seconds % 60));
    }
    // Positions are appended in rising order, which the binary search in BackwardKeyFrame depends
    // on.
    for (size_t i = 0; i < m_index.size(); ++i)
        if (m_index[i].flags & kFlagKey)
            m_keys.push_back(i);
    return true;
}

bool CRecContainerReader::LoadIndex(uint64_t indexOffset, uint32_t count, uint64_t dataStart)
{
    // Bounds count by the bytes left in the file before it sizes an allocation; the division
    // avoids a multiplication. The exact fit, index header included, is settled by the ReadAt
    // calls below.
    if (indexOffset < dataStart || indexOffset > m_fileSize || (m_fileSize - indexOffset) / kIndexEntryBytes < count)
        return false;
    uint8_t head[kIndexHeaderBytes];
    if (!ReadAt(indexOffset, head, sizeof head) || std::memcmp(head, kIndexMagic, 4) != 0 || Get32(head + 4) != count)
        return false;
    std::vector<uint8_t> raw(size_t(count) * kIndexEntryBytes);
    if (!ReadAt(indexOffset + kIndexHeaderBytes, raw.data(), raw.size()))
        return false;
    m_index.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* p = raw.data() + size_t(i) * kIndexEntryBytes;
        Entry e{Get64(p + kIdxOffset), Get64(p + kIdxTimeMs), Get32(p + kIdxLength), Get16(p + kIdxStream),
                Get16(p + kIdxFlags)};
        // Each record lies between the head data and the index.
        if (e.offset < dataStart || e.length > kMaxFrameBytes || e.offset > indexOffset ||
            indexOffset - e.offset < uint64_t{kFrameHeaderBytes} + e.length) {
            // One bad entry rejects the whole index. The entries accepted so far must go, since
            // ScanRecords would otherwise append the same records again.
            m_index.clear();
            return false;
        }
        m_index.push_back(e);
    }
    return true;
}

void CRecContainerReader::ScanRecords(uint64_t dataStart)
{
    uint64_t offset = dataStart;
    uint8_t header[kFrameHeaderBytes];
    // Walks from record to record, each length giving the next start. The length must agree with
    // its check word before it is used: length 0x10 needs 0x5A5A5A4A. A file with no whole record
    // yields an empty index, and Open still succeeds.
    while (ReadAt(offset, header, sizeof header)) {
        const uint32_t length = Get32(header + kFrmLength);
        if (std::memcmp(header, kFrameMagic, 4) != 0 || Get32(header + kFrmCheck) != (length ^ 0x5A5A5A5Au) ||
            length > kMaxFrameBytes || offset + kFrameHeaderBytes + length > m_fileSize)
            break; // the index, or the torn end of an unfinished file
        m_index.push_back(
            {offset, Get64(header + kFrmTimeMs), length, Get16(header + kFrmStream), Get16(header + kFrmFlags)});
        offset += kFrameHeaderBytes + length;
    }
}

bool CRecContainerReader::ReadEntry(size_t pos, RecFrame* out)
{
    const Entry& e = m_index[pos];
    uint8_t header[kFrameHeaderBytes];
    // Magic, length and stream are compared with the index entry, so a stale or wrong entry is
    // refused before any payload is read. Time and key flag are taken from the entry.
    if (!ReadAt(e.offset, header, sizeof header) || std::memcmp(header, kFrameMagic, 4) != 0 ||
        Get32(header + kFrmLength) != e.length || Get16(header + kFrmStream) != e.stream)
        return false;
    // The buffer grows to the largest frame so far and is reused, which saves an allocation per
    // frame.
    if (m_buffer.size() < e.length)
        m_buffer.resize(e.length);
    // Reads on from where ReadAt left the file, directly behind the record header; another seek or
    // read in between would break this.
    if (e.length && std::fread(m_buffer.data(), 1, e.length, m_file) != e.length)
        return false;
    out->timeMs = e.timeMs;
    out->stream = e.stream;
    out->key = (e.flags & kFlagKey) != 0;
    out->data = m_buffer.data();
    out->length = e.length;
    return true;
}

bool CRecContainerReader::ReadFrame(RecFrame* out)
{
    if (!m_file || m_next >= m_index.size())
        return false;
    // Advances before reading, so a bad record costs one false return and the next call goes on
    // behind it.
    const size_t pos = m_next++;
    m_last = pos;
    return ReadEntry(pos, out);
}

bool CRecContainerReader::BackwardKeyFrame(RecFrame* out)
{
    if (!m_file)
        return false;
    // Finds the first key position not below m_last, so the one before it is strictly earlier.
    // With keys at 0, 30 and 60 and m_last 45, this returns 30 and sets m_next to 31; the next
    // call returns 0, and the one after that returns false.
    auto it = std::lower_bound(m_keys.begin(), m_keys.end(), m_last);
    if (it == m_keys.begin())
        return false;
    const size_t pos = *std::prev(it);
    m_last = pos;
    m_next = pos + 1;
    return ReadEntry(pos, out);
}

void CRecContainerReader::Seek(uint16_t stream, uint64_t timeMs)
{
    size_t target = 0;
    for (size_t pos : m_keys) {
        const Entry& e = m_index[pos];
        // Stops at the first later key frame of whatever stream, which relies on times rising in
        // file order. With keys at 0, 2000 and 4000 ms, a seek to 3500 lands on 2000.
        if (e.timeMs > timeMs)
            break;
        if (stream == 0 || e.stream == stream)
            target = pos;
    }
    // Setting m_last as well makes a following BackwardKeyFrame return the key frame before the
    // target, not the target itself. On an empty index both stay 0 and ReadFrame returns false.
    m_next = m_last = target;
}
