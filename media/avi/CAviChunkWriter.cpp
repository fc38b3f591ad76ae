/*
 * Appends AVI chunks to a file and keeps an index entry for each one written. AppendChunk builds
 * the eight-byte head and hands it to WriteDirect for a descriptor or to WriteBuffered for a stdio
 * stream, then records the entry and moves m_pos. At most one of m_fd and m_stream is held, and
 * that selects the path. WriteAt fills in other places without moving m_pos.
 */
#include "media/avi/CAviChunkWriter.h"

#include "media/avi/AviBytes.h"

#include <sys/uio.h>
#include <unistd.h>

namespace {

// Writes the parts at pos; short writes continue where they stopped.
bool WriteVectorAt(int fd, iovec* v, int count, uint64_t pos)
{
    // One call may stop inside a part, so finished parts are dropped and the current one is
    // trimmed. With parts of 8, 5 and 1 bytes and 10 written, the head is dropped and the data
    // goes on from its byte 2 with 3 left.
    while (count > 0) {
        const ssize_t n = ::pwritev(fd, v, count, off_t(pos));
        if (n <= 0)
            return false;
        pos += uint64_t(n);
        size_t done = size_t(n);
        while (count > 0 && done >= v->iov_len) {
            done -= v->iov_len;
            ++v;
            --count;
        }
        if (count > 0) {
            v->iov_base = static_cast<uint8_t*>(v->iov_base) + done;
            v->iov_len -= done;
        }
    }
    return true;
}

} // namespace

CAviChunkWriter::CAviChunkWriter(int fd, AviBuffering buffering, uint64_t startPos, uint64_t indexBase)
    : m_fd(fd), m_buffering(buffering), m_pos(startPos), m_indexBase(indexBase)
{
    m_index.reserve(4096);
    if (m_buffering == AviBuffering::Buffered && m_fd >= 0) {
        m_stream = ::fdopen(m_fd, "wb");
        if (m_stream)
            std::setvbuf(m_stream, nullptr, _IOFBF, kBufferBytes);
        else
            ::close(m_fd);
        m_fd = -1;
        m_failed = !m_stream;
    }
}

CAviChunkWriter::~CAviChunkWriter()
{
    Close();
}

bool CAviChunkWriter::WriteDirect(uint64_t pos, const uint8_t* head, const void* data, size_t length, bool pad)
{
    static const uint8_t zero = 0;
    // A null head becomes an empty part, so whole chunks and WriteAt's bare bytes share this call.
    iovec parts[3] = {{const_cast<uint8_t*>(head), head ? 8u : 0u},
                      {const_cast<void*>(data), length},
                      {const_cast<uint8_t*>(&zero), pad ? 1u : 0u}};
    return WriteVectorAt(m_fd, parts, 3, pos);
}

bool CAviChunkWriter::SeekStream(uint64_t pos)
{
    m_streamAtEnd = false;
    if (std::fseek(m_stream, long(pos), SEEK_SET) != 0)
        m_failed = true;
    return !m_failed;
}

bool CAviChunkWriter::WriteBuffered(const uint8_t* head, const void* data, size_t length, bool pad)
{
    static const uint8_t zero = 0;
    // Chunks in a row skip the seek and go on gathering in the buffer; the first one and one after
    // a WriteAt need it.
    if (!m_streamAtEnd && !SeekStream(m_pos))
        return false;
    if (std::fwrite(head, 1, 8, m_stream) != 8 || (length && std::fwrite(data, 1, length, m_stream) != length) ||
        (pad && std::fwrite(&zero, 1, 1, m_stream) != 1)) {
        m_failed = true;
        return false;
    }
    m_streamAtEnd = true;
    return true;
}

bool CAviChunkWriter::AppendChunk(uint32_t ckid, const void* data, uint32_t length, uint32_t flags)
{
    if ((m_fd < 0 && !m_stream) || m_failed || (length && !data))
        return false;
    uint8_t head[8];
    AviStore32(head, ckid);
    AviStore32(head + 4, length);
    const bool pad = (length & 1) != 0;
    const bool written =
        m_stream ? WriteBuffered(head, data, length, pad) : WriteDirect(m_pos, head, data, length, pad);
    if (!written)
        return false;
    // Index and position change only after the whole write succeeded. A 5-byte chunk at 20 with
    // index base 16 gets offset 4 and moves the position to 34 (8 + 5 + 1).
    m_index.push_back({ckid, flags, uint32_t(m_pos - m_indexBase), length});
    m_pos += 8 + uint64_t(length) + (pad ? 1 : 0);
    return true;
}

bool CAviChunkWriter::Flush()
{
    if (m_stream && !m_failed && std::fflush(m_stream) != 0)
        m_failed = true;
    return !m_failed && (m_stream || m_fd >= 0);
}

bool CAviChunkWriter::WriteAt(uint64_t pos, const void* data, size_t length)
{
    if (m_fd >= 0)
        return WriteDirect(pos, nullptr, data, length, false);
    if (!m_stream || m_failed || !SeekStream(pos))
        return false;
    if (std::fwrite(data, 1, length, m_stream) != length)
        m_failed = true;
    return !m_failed;
}

bool CAviChunkWriter::Close()
{
    // Stays false when nothing is open, as on a second call. A stream is closed even after a
    // failed flush, so its descriptor is released.
    bool ok = false;
    if (m_stream) {
        ok = Flush();
        if (std::fclose(m_stream) != 0)
            ok = false;
        m_stream = nullptr;
    } else if (m_fd >= 0) {
        ok = ::close(m_fd) == 0;
        m_fd = -1;
    }
    return ok;
}

std::vector<uint8_t> CAviChunkWriter::IndexChunk() const
{
    std::vector<uint8_t> idx;
    idx.reserve(8 + 16 * m_index.size());
    AviAppend32(idx, AviFourCc("idx1"));
    // The length leaves out this chunk's own head: 5 entries give 80 in a vector of 88 bytes.
    AviAppend32(idx, uint32_t(16 * m_index.size()));
    for (const AviIndexEntry& e : m_index) {
        AviAppend32(idx, e.ckid);
        AviAppend32(idx, e.flags);
        AviAppend32(idx, e.offset);
        AviAppend32(idx, e.size);
    }
    return idx;
}
