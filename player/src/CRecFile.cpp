#include "CRecFile.h"

#include "CAutoLock.h"
#include "Molveno.h"
#include "Vidrane.h"

#include <cstring>

// ---- CRecFile

CRecFile::CRecFile()
{
    for (int i = 0; i < 5; ++i) {
        m_all.emplace_back();
        m_all.back().buffer.resize(20480);
        m_free.push_back(&m_all.back());
    }
}

CRecFile::~CRecFile() = default;

_tagRecFrame* CRecFile::AllocFrame(uint32_t size)
{
    CAutoLock lock(&m_poolLock);
    if (m_free.empty())
        return nullptr;
    _tagRecFrame* frame = m_free.front();
    m_free.erase(m_free.begin());
    if (frame->buffer.size() < size)
        frame->buffer.assign(size_t(size) + 512, 0);
    return frame;
}

void CRecFile::FreeFrame(_tagRecFrame* frame)
{
    if (!frame)
        return;
    CAutoLock lock(&m_poolLock);
    m_free.push_back(frame);
}

// ---- CFileAvi

CFileAvi::~CFileAvi()
{
    Close();
}

int CFileAvi::Open(const char* path, const RecKey*, int, int)
{
    m_reader = VDR_CreateReader(path);
    if (!m_reader)
        return 1;
    m_chunk.resize(kChunkBufferBytes);
    VDR_SeekStart(m_reader);
    int type = 0, key = 0;
    uint64_t time = 0;
    if (VDR_ReadFrame(m_reader, m_chunk.data(), kChunkBufferBytes, &type, &key, &time) < 1) {
        VDR_DestroyReader(m_reader);
        m_reader = nullptr;
        return 1;
    }
    m_block.firstFrameTime = time;
    m_lastVideoTime = 0;
    m_block.durationMs = static_cast<uint32_t>(VDR_GetDuration(m_reader)) * 1000;
    VDR_ReadFileInfo(m_reader, m_info, m_extra);
    VDR_SeekStart(m_reader);
    return 0;
}

void CFileAvi::Close()
{
    CAutoLock lock(&m_lock);
    if (m_reader)
        VDR_DestroyReader(m_reader);
    m_reader = nullptr;
}

int CFileAvi::SeekToStart()
{
    CAutoLock lock(&m_lock);
    if (!m_reader)
        return 1;
    VDR_SeekStart(m_reader);
    return 0;
}

int CFileAvi::Deliver(int length, int type, int key, uint64_t time, _tagRecFrame** out)
{
    if (length < 1)
        return 1;
    _tagRecFrame* frame = AllocFrame(uint32_t(length) + 128);
    if (!frame)
        return 1;
    frame->time = time;
    if (type == 0) {
        frame->kind = key ? 0 : 1;
        m_lastVideoTime = time;
    } else if (type == 1) {
        frame->kind = 2;
    } else {
        frame->kind = 3;
        frame->time = m_lastVideoTime; // data chunks have no time of their own
    }
    std::memcpy(frame->data(), m_chunk.data(), size_t(length));
    frame->length = static_cast<uint32_t>(length);
    *out = frame;
    return 0;
}

int CFileAvi::ReadFrame(_tagRecFrame** out)
{
    CAutoLock lock(&m_lock);
    if (!m_reader)
        return 1;
    int type = 0, key = 0;
    uint64_t time = 0;
    const int n = VDR_ReadFrame(m_reader, m_chunk.data(), kChunkBufferBytes, &type, &key, &time);
    return Deliver(n, type, key, time, out);
}

int CFileAvi::BackwardIFrame(_tagRecFrame** out)
{
    CAutoLock lock(&m_lock);
    if (!m_reader)
        return 1;
    int type = 0, key = 0;
    uint64_t time = 0;
    const int n = VDR_BackwardIFrame(m_reader, m_chunk.data(), kChunkBufferBytes, &type, &key, &time);
    return Deliver(n, type, key, time, out);
}

int CFileAvi::SeekIFrame(uint32_t timeLow, uint32_t timeHigh)
{
    CAutoLock lock(&m_lock);
    uint64_t found = 0;
    if (m_reader)
        VDR_SeekFrame(m_reader, timeLow, timeHigh, &found);
    return 0;
}

// ---- CFileAsf

CFileAsf::~CFileAsf()
{
    Close();
}

uint64_t CFileAsf::ContainerTimeToUs(uint64_t ms)
{
    const int64_t us = static_cast<int64_t>(ms * 1000) - 10000000;
    return us > 0 ? static_cast<uint64_t>(us) : 0;
}

int CFileAsf::Open(const char* path, const RecKey* keys, int keyCount, int required)
{
    if (ASF_CreateReader(&m_reader, path) != 0) {
        m_reader = nullptr;
        return 1;
    }
    // The first frame's time, with a reader of its own.
    ASF_READER probe = nullptr;
    _tagContainerFrame first{};
    if (ASF_CreateReader(&probe, path) != 0 || ASF_ReadFrame(probe, &first) != 0) {
        if (probe)
            ASF_DestroyReader(probe);
        ASF_DestroyReader(m_reader);
        m_reader = nullptr;
        return 1;
    }
    m_block.firstFrameTime = ContainerTimeToUs(first.time);
    ASF_FreeFrame(&first);
    ASF_DestroyReader(probe);

    _tagContainerInfo info{};
    ASF_ReadFileInfo(m_reader, &info);
    uint64_t s = uint64_t(info.hours) * 3600 + uint64_t(info.minutes) * 60 + info.seconds;
    if (s > 9)
        s -= 9; // the container's 10-second time base
    m_block.durationMs = static_cast<uint32_t>(std::min<uint64_t>(s * 1000, 0xFFFFFFFFu));
    m_video = info.videoStream;
    m_audio = info.audioStream;
    m_data = info.dataStream;

    // The head data: at most the reader's bounded head, parsed within it.
    const bool headOk = RecContainer::ParseHeadData(info.headData, info.headLength, &m_head);
    if (m_head.hasStart) {
        m_block.start.wYear = static_cast<WORD>(m_head.start.year);
        m_block.start.wMonth = static_cast<WORD>(m_head.start.month);
        m_block.start.wDay = static_cast<WORD>(m_head.start.day);
        m_block.start.wHour = static_cast<WORD>(m_head.start.hour);
        m_block.start.wMinute = static_cast<WORD>(m_head.start.minute);
        m_block.start.wSecond = static_cast<WORD>(m_head.start.second);
    }
    if (m_head.scrambled && headOk) {
        for (int i = 0; keys && i < keyCount; ++i) {
            if (RecContainer::KeyMatches(m_head.check, keys[i])) {
                m_key = keys[i];
                m_hasKey = true;
                break;
            }
        }
        if (!m_hasKey && required) {
            ASF_DestroyReader(m_reader);
            m_reader = nullptr;
            return 3;
        }
    }
    return 0;
}

void CFileAsf::Close()
{
    CAutoLock lock(&m_lock);
    if (m_reader)
        ASF_DestroyReader(m_reader);
    m_reader = nullptr;
}

int CFileAsf::SeekToStart()
{
    CAutoLock lock(&m_lock);
    if (!m_reader)
        return 1;
    ASF_SeekFrame(m_reader, m_video, 0, 0);
    return 0;
}

int CFileAsf::ReadWith(bool backward, _tagRecFrame** out)
{
    CAutoLock lock(&m_lock);
    if (!m_reader)
        return 1;
    for (;;) {
        _tagContainerFrame f{};
        if ((backward ? ASF_BackwardIFrame(m_reader, &f) : ASF_ReadFrame(m_reader, &f)) != 0)
            return 1;
        uint32_t kind;
        if (f.stream == m_data)
            kind = 3;
        else if (f.stream == m_video)
            kind = f.key ? 0 : 1;
        else if (f.stream == m_audio)
            kind = 2;
        else {
            ASF_FreeFrame(&f);
            continue; // a stream the file did not announce
        }
        _tagRecFrame* frame = AllocFrame(f.length + 128);
        if (!frame) {
            ASF_FreeFrame(&f);
            return 1;
        }
        frame->time = ContainerTimeToUs(f.time);
        frame->kind = kind;
        frame->length = f.length;
        if (f.length)
            std::memcpy(frame->data(), f.data, f.length);
        if (kind == 0 && m_hasKey)
            RecContainer::DescrambleFrame(frame->data(), frame->length, m_head.check.scrambledBytes, m_key);
        ASF_FreeFrame(&f);
        *out = frame;
        return 0;
    }
}

int CFileAsf::ReadFrame(_tagRecFrame** out)
{
    return ReadWith(false, out);
}

int CFileAsf::BackwardIFrame(_tagRecFrame** out)
{
    return ReadWith(true, out);
}

int CFileAsf::SeekIFrame(uint32_t timeLow, uint32_t timeHigh)
{
    const uint64_t time = uint64_t(timeHigh) << 32 | timeLow;
    const uint64_t ms = time >= m_block.firstFrameTime ? (time - m_block.firstFrameTime) / 1000 : 0;
    m_lastSeekMs = ms + 10000;
    CAutoLock lock(&m_lock);
    if (m_reader)
        ASF_SeekFrame(m_reader, 0, m_lastSeekMs, 0);
    return 0;
}

// ---- factory

std::unique_ptr<CRecFile> CreateRecFile(const char* path, int kind, const RecKey* keys, int keyCount, int required,
                                        int* result)
{
    std::unique_ptr<CRecFile> file;
    if (kind == 1)
        file = std::make_unique<CFileAvi>();
    else if (kind == 2)
        file = std::make_unique<CFileAsf>();
    int r = 1;
    if (file && path)
        r = file->Open(path, keys, keyCount, required);
    if (result)
        *result = r;
    if (r != 0)
        file.reset();
    return file;
}
