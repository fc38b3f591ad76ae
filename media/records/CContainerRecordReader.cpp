/*
 * Reads frames through one ASF_ reader and holds at most one of them at a time. Next frees the
 * frame it gave before, reads until a frame belongs to an announced stream, and keeps that one in
 * m_current for Release. Close lets the held frame go before it destroys the reader.
 */
#include "media/records/CContainerRecordReader.h"

CContainerRecordReader::~CContainerRecordReader()
{
    Close();
}

bool CContainerRecordReader::Open(const char* path)
{
    Close();
    if (ASF_CreateReader(&m_reader, path) != 0) {
        m_reader = nullptr;
        return false;
    }
    // The first frame's time, from a reader of its own.
    ASF_READER probe = nullptr;
    _tagContainerFrame first{};
    // Reading the first frame through the probe leaves m_reader where it stood, so the first Next
    // does not miss that frame.
    if (ASF_CreateReader(&probe, path) != 0 || ASF_ReadFrame(probe, &first) != 0) {
        if (probe)
            ASF_DestroyReader(probe);
        Close();
        return false;
    }
    m_firstMs = first.time;
    ASF_FreeFrame(&first);
    ASF_DestroyReader(probe);
    m_info = _tagContainerInfo{};
    ASF_ReadFileInfo(m_reader, &m_info);
    return true;
}

void CContainerRecordReader::Close()
{
    Release();
    if (m_reader)
        ASF_DestroyReader(m_reader);
    m_reader = nullptr;
}

void CContainerRecordReader::Seek(uint32_t stream, uint64_t timeMs)
{
    if (m_reader)
        ASF_SeekFrame(m_reader, stream, timeMs, 0);
}

bool CContainerRecordReader::Next(Direction direction, Frame* out)
{
    Release();
    if (!m_reader)
        return false;
    for (;;) {
        _tagContainerFrame f{};
        const int r = direction == Direction::Forward ? ASF_ReadFrame(m_reader, &f) : ASF_BackwardIFrame(m_reader, &f);
        // The held frame was released above, so a false answer leaves nothing to free.
        if (r != 0)
            return false;
        uint32_t kind;
        if (f.stream == m_info.dataStream)
            kind = kData;
        else if (f.stream == m_info.videoStream)
            kind = f.key ? kKeyVideo : kVideo;
        else if (f.stream == m_info.audioStream)
            kind = kAudio;
        else {
            ASF_FreeFrame(&f);
            continue; // a stream the file did not announce
        }
        // From here Release frees the frame through m_current; freeing f as well would free it
        // twice.
        m_current = f;
        m_holding = true;
        *out = Frame{f.time, f.data, f.length, kind};
        return true;
    }
}

void CContainerRecordReader::Release()
{
    if (m_holding)
        ASF_FreeFrame(&m_current);
    m_holding = false;
}
