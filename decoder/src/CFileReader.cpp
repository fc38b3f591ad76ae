#include "CFileReader.h"

#include "CAutoLock.h"
#include "QuillanUtil.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

CFileReader::CFileReader()
{
    for (int i = 0; i < kPoolFrames; ++i) {
        auto frame = std::make_unique<_tagReaderFrame>();
        frame->storage.resize(kPoolFrameBytes);
        frame->data = frame->storage.data();
        frame->capacity = kPoolFrameBytes;
        m_free.push_back(frame.get());
        m_all.push_back(std::move(frame));
    }
}

CFileReader::~CFileReader() = default;

void CFileReader::ReleaseFrame(_tagReaderFrame* frame)
{
    if (!frame)
        return;
    CAutoLock lock(&m_poolLock);
    m_free.push_back(frame);
}

_tagReaderFrame* CFileReader::GetFreeFrame(uint32_t size)
{
    CAutoLock lock(&m_poolLock);
    if (m_free.empty())
        return nullptr;
    _tagReaderFrame* frame = m_free.front();
    m_free.pop_front();
    if (frame->capacity < size) {
        frame->storage.assign(size_t(size) + 512, 0);
        frame->data = frame->storage.data();
        frame->capacity = size + 512;
    }
    return frame;
}

// ---- container files

CRecordFileReader::~CRecordFileReader()
{
    Close();
}

int CRecordFileReader::Open(const char* path)
{
    Close();
    if (!path)
        return 1;
    m_path = std::string(path).substr(0, 259);
    if (ASF_CreateReader(&m_reader, path) != 0) {
        m_reader = nullptr;
        return 1;
    }
    // The first frame's time, from a reader of its own.
    ASF_READER probe = nullptr;
    _tagContainerFrame first{};
    if (ASF_CreateReader(&probe, path) != 0 || ASF_ReadFrame(probe, &first) != 0) {
        if (probe)
            ASF_DestroyReader(probe);
        Close();
        return 1;
    }
    m_info.firstFrameUs = ContainerMsToUs(first.time);
    ASF_FreeFrame(&first);
    ASF_DestroyReader(probe);

    ASF_ReadFileInfo(m_reader, &m_container);
    int s = DurationSeconds(m_container.hours, m_container.minutes, m_container.seconds);
    if (s > 9)
        s -= 9;
    m_info.durationMs = s * 1000;
    const uint8_t* head = m_container.headData;
    const uint32_t headLength = head ? m_container.headLength : 0;
    if (headLength >= 108) {
        m_makerTag = (head[98] & 1) != 0;
        std::memcpy(m_terminal, head + 8, sizeof m_terminal);
        m_hasTerminal = true;
        m_info.start.wYear = WORD(int8_t(head[1]) + 2000);
        m_info.start.wMonth = head[2];
        m_info.start.wDay = head[3];
        m_info.start.wHour = head[4];
        m_info.start.wMinute = head[5];
        m_info.start.wSecond = head[6];
    }
    // The IO names only when the whole block is there.
    if (headLength >= kIoNamesBlockEnd && (head[108] & 1)) {
        std::memcpy(m_ioNames, head + 116, sizeof m_ioNames);
        m_hasIoNames = true;
    }
    return 0;
}

void CRecordFileReader::Close()
{
    CAutoLock lock(&m_lock);
    if (m_reader)
        ASF_DestroyReader(m_reader);
    m_reader = nullptr;
}

int CRecordFileReader::SeekToStart()
{
    if (!m_reader)
        return 1;
    ASF_SeekFrame(m_reader, m_container.videoStream, 0, 0);
    return 0;
}

int CRecordFileReader::Seek(int ms, int)
{
    CAutoLock lock(&m_lock);
    if (m_reader)
        ASF_SeekFrame(m_reader, 0, uint64_t(ms < 0 ? 0 : ms) + 10000u, 0);
    return 0;
}

int CRecordFileReader::Convert(_tagContainerFrame* in, _tagReaderFrame** out)
{
    int type;
    if (in->stream == m_container.dataStream)
        type = kFrameData;
    else if (in->stream == m_container.videoStream)
        type = in->key ? kFrameKeyVideo : kFrameVideo;
    else if (in->stream == m_container.audioStream)
        type = kFrameAudio;
    else {
        ASF_FreeFrame(in);
        return 1; // no stream of ours: not handed out
    }
    _tagReaderFrame* frame = GetFreeFrame(in->length + 128);
    if (!frame) {
        ASF_FreeFrame(in);
        return -1;
    }
    frame->time = ContainerMsToUs(in->time);
    frame->type = type;
    frame->length = in->length;
    if (in->length)
        std::memcpy(frame->data, in->data, in->length);
    ASF_FreeFrame(in);
    *out = frame;
    return 0;
}

int CRecordFileReader::ReadFrame(_tagReaderFrame** out)
{
    CAutoLock lock(&m_lock);
    if (!m_reader)
        return 1;
    for (;;) {
        _tagContainerFrame in{};
        if (ASF_ReadFrame(m_reader, &in) != 0)
            return 1;
        const int r = Convert(&in, out);
        if (r == 0)
            return 0;
        if (r < 0)
            return 1;
    }
}

int CRecordFileReader::ReadKeyFrame(_tagReaderFrame** out)
{
    CAutoLock lock(&m_lock);
    if (!m_reader)
        return 1;
    for (;;) {
        _tagContainerFrame in{};
        if (ASF_BackwardIFrame(m_reader, &in) != 0)
            return 1;
        const int r = Convert(&in, out);
        if (r == 0)
            return 0;
        if (r < 0)
            return 1;
    }
}

// ---- AVI files

CAviFileReader::~CAviFileReader()
{
    Close();
}

int CAviFileReader::Open(const char* path)
{
    Close();
    if (!path)
        return 1;
    m_path = std::string(path).substr(0, 259);
    m_file = AR_OpenFile(path);
    if (!m_file)
        return 1;
    AR_Seek_FirstIFrame(m_file);
    int type = 0, key = 0;
    uint64_t time = 0, time2 = 0;
    if (AR_ReadFrame(m_file, m_buffer.data(), &type, &key, &time, &time2) <= 0) {
        Close();
        return 1;
    }
    m_info.firstFrameUs = time;
    // The reader's duration comes from the file's header fields.
    m_info.durationMs = std::clamp(AR_Get_Total_Time(m_file), 0, kMaxDurationSeconds) * 1000;
    AR_Seek_FirstIFrame(m_file);
    return 0;
}

void CAviFileReader::Close()
{
    CAutoLock lock(&m_lock);
    if (m_file)
        AR_CloseFile(m_file);
    m_file = nullptr;
}

int CAviFileReader::SeekToStart()
{
    if (!m_file)
        return 1;
    AR_Seek_FirstIFrame(m_file);
    return 0;
}

int CAviFileReader::Seek(int ms, int)
{
    CAutoLock lock(&m_lock);
    if (m_file) {
        uint64_t found = 0;
        AR_Seek_IFrame(m_file, uint64_t(ms < 0 ? 0 : ms) * 1000u + m_info.firstFrameUs, &found);
    }
    return 0;
}

int CAviFileReader::Hand(int length, int type, int key, uint64_t time, _tagReaderFrame** out)
{
    _tagReaderFrame* frame = GetFreeFrame(uint32_t(length) + 128);
    if (!frame)
        return 1;
    frame->time = time;
    frame->length = uint32_t(length);
    frame->type = type == 2 ? kFrameData : type == 1 ? kFrameAudio : key ? kFrameKeyVideo : kFrameVideo;
    std::memcpy(frame->data, m_buffer.data(), size_t(length));
    *out = frame;
    return 0;
}

int CAviFileReader::ReadFrame(_tagReaderFrame** out)
{
    CAutoLock lock(&m_lock);
    if (!m_file)
        return 1;
    int type = 0, key = 0;
    uint64_t time = 0, time2 = 0;
    const int n = AR_ReadFrame(m_file, m_buffer.data(), &type, &key, &time, &time2);
    return n <= 0 ? 1 : Hand(n, type, key, time, out);
}

int CAviFileReader::ReadKeyFrame(_tagReaderFrame** out)
{
    CAutoLock lock(&m_lock);
    if (!m_file)
        return 1;
    int type = 0, key = 0;
    uint64_t time = 0, time2 = 0;
    const int n = AR_ForwardIFrame(m_file, m_buffer.data(), &type, &key, &time, &time2);
    return n <= 0 ? 1 : Hand(n, type, key, time, out);
}

std::unique_ptr<CFileReader> CreateFileReader(const char* path)
{
    if (!path)
        return nullptr;
    const size_t n = std::strlen(path);
    std::unique_ptr<CFileReader> reader;
    if (n >= 4 && strcasecmp(path + n - 4, ".avi") == 0)
        reader = std::make_unique<CAviFileReader>();
    else
        reader = std::make_unique<CRecordFileReader>();
    if (reader->Open(path) != 0)
        return nullptr;
    return reader;
}
