/*
 * Passes calls on to a VDR_ reader handle and reads its chunks into one buffer that each read
 * overwrites. Open must have succeeded before a seek, the duration or the file information is
 * asked for, because those hand the handle on untested, while the reads answer 0 without one.
 */
#include "media/records/CAviRecordReader.h"

#include "media/vidrane/VidraneReader.h"

CAviRecordReader::~CAviRecordReader()
{
    Close();
}

bool CAviRecordReader::Open(const char* path)
{
    Close();
    m_reader = VDR_CreateReader(path);
    if (!m_reader)
        return false;
    m_buffer.resize(kChunkBufferBytes);
    return true;
}

void CAviRecordReader::Close()
{
    if (m_reader)
        VDR_DestroyReader(m_reader);
    m_reader = nullptr;
}

void CAviRecordReader::SeekStart()
{
    VDR_SeekStart(m_reader);
}

uint64_t CAviRecordReader::SeekKeyFrame(uint64_t timeUs)
{
    uint64_t found = 0;
    // The time travels as two 32-bit halves, low half first: 5000000000 goes as 705032704 and 1.
    VDR_SeekFrame(m_reader, uint32_t(timeUs), uint32_t(timeUs >> 32), &found);
    return found;
}

int CAviRecordReader::Read(Chunk* out)
{
    *out = Chunk{};
    if (!m_reader)
        return 0;
    out->length = VDR_ReadFrame(m_reader, m_buffer.data(), kChunkBufferBytes, &out->type, &out->key, &out->timeUs);
    out->data = m_buffer.data();
    return out->length;
}

int CAviRecordReader::ReadForwardKeyFrame(Chunk* out)
{
    for (;;) {
        const int n = Read(out);
        // The type is tested as well because audio chunks also come with key 1.
        if (n <= 0 || (out->type == 0 && out->key))
            return n;
    }
}

int CAviRecordReader::ReadBackwardKeyFrame(Chunk* out)
{
    *out = Chunk{};
    if (!m_reader)
        return 0;
    out->length = VDR_BackwardIFrame(m_reader, m_buffer.data(), kChunkBufferBytes, &out->type, &out->key, &out->timeUs);
    out->data = m_buffer.data();
    return out->length;
}

int CAviRecordReader::DurationSeconds() const
{
    return VDR_GetDuration(m_reader);
}

void CAviRecordReader::ReadFileInfo(uint8_t* info, uint8_t* extra) const
{
    VDR_ReadFileInfo(m_reader, info, extra);
}
