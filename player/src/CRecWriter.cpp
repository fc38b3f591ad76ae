/*
 * Turns tagged frames into the streams of an AVI file through a Vidrane handle, and reads a
 * recorded file's start time and duration back. Opening, writing and closing share the handle and
 * two flags under one lock: one flag drops frames until a key frame comes, the other remembers a
 * failed write so that closing can report it. The reader side leaves the file formats to
 * CreateRecFile.
 */
#include "player/src/CRecWriter.h"

#include "common/CAutoLock.h"
#include "platform/vidrane/H264Sps.h"
#include "platform/vidrane/Vidrane.h"

namespace {
// The low byte of a tag plays no part in the choice: 0x63643105 counts as kVideoClass.
constexpr uint32_t kClassMask = 0xFFFFFF00u;
constexpr uint32_t kKeyClass = 0x63643000u;
constexpr uint32_t kVideoClass = 0x63643100u;
constexpr uint32_t kAudioClass = 0x63643200u;
constexpr int kAudioBlockBytes = 104;
} // namespace

CRecWriter::~CRecWriter()
{
    Close();
}

int CRecWriter::Open(const char* path)
{
    CAutoLock lock(&m_lock);
    m_keyWait = true;
    m_failed = false;
    m_handle = VDR_CreateWriter(path);
    if (!m_handle)
        return -1;
    VDR_SetVideoFormat(m_handle, kDefaultWidth, kDefaultHeight, 25.0, "H264");
    return 0;
}

int CRecWriter::WriteChunk(const uint8_t* data, int length, int stream, int key, uint32_t timeLow, uint32_t timeHigh)
{
    // A short write counts as a failure too, and m_failed stays set until the next Open.
    if (VDR_WriteFrame(m_handle, data, length, stream, key, timeLow, timeHigh, timeLow, timeHigh) != length) {
        m_failed = true;
        return -2;
    }
    return 0;
}

int CRecWriter::WriteFrame(const uint8_t* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh)
{
    CAutoLock lock(&m_lock);
    if (!m_handle || !data || length <= 0)
        return 0;
    const uint32_t cls = tag & kClassMask;
    if (m_keyWait) {
        if (cls != kKeyClass)
            return 0;
        // The wait ends even when the size below cannot be parsed; the file then keeps the default
        // size set by Open.
        m_keyWait = false;
        // The header carries the stream's own picture size.
        int width = 0, height = 0;
        if (ParseH264PictureSize(data, static_cast<size_t>(length), &width, &height))
            VDR_SetVideoFormat(m_handle, width, height, 25.0, "H264");
    }
    switch (cls) {
    case kKeyClass:
        return WriteChunk(data, length, VDR_STREAM_VIDEO, 1, timeLow, timeHigh);
    case kVideoClass:
        return WriteChunk(data, length, VDR_STREAM_VIDEO, 0, timeLow, timeHigh);
    case kAudioClass:
        // Whole blocks only: 250 bytes give blocks at 0 and 104, and the last 42 bytes are not
        // written. Each block carries the frame's time.
        for (int off = 0; off + kAudioBlockBytes <= length; off += kAudioBlockBytes)
            if (WriteChunk(data + off, kAudioBlockBytes, VDR_STREAM_AUDIO, 0, timeLow, timeHigh) != 0)
                return -2;
        return 0;
    default:
        return WriteChunk(data, length, VDR_STREAM_DATA, 0, timeLow, timeHigh);
    }
}

int CRecWriter::Close()
{
    CAutoLock lock(&m_lock);
    m_keyWait = true;
    if (!m_handle)
        return 0;
    const int r = VDR_DestroyWriter(m_handle);
    m_handle = nullptr;
    return r == 0 && !m_failed ? 0 : -2;
}

CRecReader::~CRecReader()
{
    Close();
}

int CRecReader::Open(const char* path)
{
    int result = 0;
    // AVI is tried first, then the record container, both without keys.
    m_file = CreateRecFile(path, 1, nullptr, 0, 0, &result);
    if (!m_file)
        m_file = CreateRecFile(path, 2, nullptr, 0, 0, &result);
    return m_file ? 0 : -1;
}

int CRecReader::ReadFileInfo(_tagPlayFileInfo* out) const
{
    if (!out)
        return 0;
    // Without an open file the block keeps its defaults, so the caller gets zeros.
    RecFileBlock block;
    if (m_file)
        m_file->GetFileBlock(&block);
    const SYSTEMTIME& s = block.start;
    *out = {s.wYear, s.wMonth, s.wDayOfWeek, s.wDay, s.wHour, s.wMinute, s.wSecond, s.wMilliseconds, block.durationMs};
    return 0;
}

void CRecReader::Close()
{
    if (m_file)
        m_file->Close();
    m_file.reset();
}
