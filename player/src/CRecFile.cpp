/*
 * Puts two recording formats behind one interface that delivers pool frames with a time in
 * microseconds and a kind: 0 key video, 1 other video in AVI files, and further kinds for the
 * rest. CreateRecFile picks the class and opens the file; after that the caller reads forward,
 * reads backward by key frames or seeks. Reads, seeks and Close take the object's lock, so they
 * can come from different threads. Each frame delivered is a copy that outlives the reader's own
 * buffer.
 */
#include "player/src/CRecFile.h"

#include "common/CAutoLock.h"

#include <algorithm>
#include <cstring>

// ---- CRecFile

_tagRecFrame* CRecFile::AllocFrame(uint32_t size)
{
    // Can return null, which both read paths check. The frame belongs to this object's pool and
    // goes back through its FreeFrame.
    return m_pool.Take(size);
}

void CRecFile::FreeFrame(_tagRecFrame* frame)
{
    m_pool.Give(frame);
}

// ---- CFileAvi

CFileAvi::~CFileAvi()
{
    Close();
}

int CFileAvi::Open(const char* path, const RecKey*, int, int)
{
    if (!m_reader.Open(path))
        return 1;
    m_reader.SeekStart();
    CAviRecordReader::Chunk first;
    // The first chunk is read for its time stamp and to refuse a file without data. The second
    // SeekStart below makes the first ReadFrame deliver it again.
    if (m_reader.Read(&first) < 1) {
        m_reader.Close();
        return 1;
    }
    m_block.firstFrameTime = first.timeUs;
    m_lastVideoTime = 0;
    m_block.durationMs = static_cast<uint32_t>(m_reader.DurationSeconds()) * 1000;
    m_reader.ReadFileInfo(m_info, m_extra);
    m_reader.SeekStart();
    return 0;
}

void CFileAvi::Close()
{
    CAutoLock lock(&m_lock);
    m_reader.Close();
}

int CFileAvi::SeekToStart()
{
    CAutoLock lock(&m_lock);
    if (!m_reader.IsOpen())
        return 1;
    m_reader.SeekStart();
    return 0;
}

int CFileAvi::Deliver(const CAviRecordReader::Chunk& chunk, _tagRecFrame** out)
{
    // The caller holds m_lock. Without data, or without a pool frame, the result is 1 and out
    // stays untouched.
    if (chunk.length < 1)
        return 1;
    _tagRecFrame* frame = AllocFrame(uint32_t(chunk.length) + 128);
    if (!frame)
        return 1;
    frame->time = chunk.timeUs;
    if (chunk.type == 0) {
        frame->kind = chunk.key ? 0 : 1;
        // Kept for the data chunks that follow, which take the time of the latest video frame
        // delivered.
        m_lastVideoTime = chunk.timeUs;
    } else if (chunk.type == 1) {
        frame->kind = 2;
    } else {
        frame->kind = 3;
        frame->time = m_lastVideoTime; // data chunks have no time of their own
    }
    std::memcpy(frame->data(), chunk.data, size_t(chunk.length));
    frame->length = static_cast<uint32_t>(chunk.length);
    *out = frame;
    return 0;
}

int CFileAvi::ReadFrame(_tagRecFrame** out)
{
    CAutoLock lock(&m_lock);
    if (!m_reader.IsOpen())
        return 1;
    CAviRecordReader::Chunk chunk;
    m_reader.Read(&chunk);
    return Deliver(chunk, out);
}

int CFileAvi::BackwardIFrame(_tagRecFrame** out)
{
    CAutoLock lock(&m_lock);
    if (!m_reader.IsOpen())
        return 1;
    CAviRecordReader::Chunk chunk;
    m_reader.ReadBackwardKeyFrame(&chunk);
    return Deliver(chunk, out);
}

int CFileAvi::SeekIFrame(uint32_t timeLow, uint32_t timeHigh)
{
    CAutoLock lock(&m_lock);
    // The time is in microseconds on the scale of the delivered frames. The result is 0 even when
    // no file is open.
    if (m_reader.IsOpen())
        m_reader.SeekKeyFrame(uint64_t(timeHigh) << 32 | timeLow);
    return 0;
}

// ---- CFileAsf

CFileAsf::~CFileAsf()
{
    Close();
}

uint64_t CFileAsf::ContainerTimeToUs(uint64_t ms)
{
    // Takes off 10 seconds: 12500 ms becomes 2500000 us. The signed type lets 4000 ms come out
    // negative, and it is then raised to 0.
    const int64_t us = static_cast<int64_t>(ms * 1000) - 10000000;
    return us > 0 ? static_cast<uint64_t>(us) : 0;
}

int CFileAsf::Open(const char* path, const RecKey* keys, int keyCount, int required)
{
    if (!m_reader.Open(path))
        return 1;
    m_block.firstFrameTime = ContainerTimeToUs(m_reader.FirstFrameMs());

    const _tagContainerInfo& info = m_reader.Info();
    uint64_t s = uint64_t(info.hours) * 3600 + uint64_t(info.minutes) * 60 + info.seconds;
    // A length of 1 min 5 s gives 56 s, or 56000 ms; one of 5 s stays as it is, so the subtraction
    // cannot wrap below zero.
    if (s > 9)
        s -= 9; // the container's 10-second time base
    m_block.durationMs = static_cast<uint32_t>(std::min<uint64_t>(s * 1000, 0xFFFFFFFFu));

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
        // The first key that matches wins, and a null key list matches none. Without a match the
        // file is refused with 3 if a key is required; otherwise it opens and its key frames come
        // out as stored.
        for (int i = 0; keys && i < keyCount; ++i) {
            if (RecContainer::KeyMatches(m_head.check, keys[i])) {
                m_key = keys[i];
                m_hasKey = true;
                break;
            }
        }
        if (!m_hasKey && required) {
            m_reader.Close();
            return 3;
        }
    }
    return 0;
}

void CFileAsf::Close()
{
    CAutoLock lock(&m_lock);
    m_reader.Close();
}

int CFileAsf::SeekToStart()
{
    CAutoLock lock(&m_lock);
    if (!m_reader.IsOpen())
        return 1;
    m_reader.Seek(m_reader.Info().videoStream, 0);
    return 0;
}

int CFileAsf::ReadWith(bool backward, _tagRecFrame** out)
{
    CAutoLock lock(&m_lock);
    CContainerRecordReader::Frame f;
    // After a successful Next the frame's data is the reader's, so each way out from here calls
    // Release, and only once the copy is made.
    if (!m_reader.Next(backward ? CContainerRecordReader::Direction::BackwardKeyFrames
                                : CContainerRecordReader::Direction::Forward,
                       &f))
        return 1;
    _tagRecFrame* frame = AllocFrame(f.length + 128);
    if (!frame) {
        m_reader.Release();
        return 1;
    }
    frame->time = ContainerTimeToUs(f.timeMs);
    frame->kind = f.kind;
    frame->length = f.length;
    // An empty frame is still delivered, but its data pointer may be null and must not reach
    // memcpy.
    if (f.length)
        std::memcpy(frame->data(), f.data, f.length);
    // Only key video is descrambled, and in the pool copy, so the reader's data stays unchanged.
    if (f.kind == CContainerRecordReader::kKeyVideo && m_hasKey)
        RecContainer::DescrambleFrame(frame->data(), frame->length, m_head.check.scrambledBytes, m_key);
    m_reader.Release();
    *out = frame;
    return 0;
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
    // Undoes the shift of ContainerTimeToUs: with a first frame at 2000000 us, a seek to 5000000
    // us gives 3000 ms and then 13000 ms in the container. Times before the first frame go to
    // 10000 ms and do not wrap.
    const uint64_t ms = time >= m_block.firstFrameTime ? (time - m_block.firstFrameTime) / 1000 : 0;
    m_lastSeekMs = ms + 10000;
    CAutoLock lock(&m_lock);
    m_reader.Seek(0, m_lastSeekMs);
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
    // Stays 1 for an unknown kind or a null path. On any failure the object is destroyed and null
    // returned, so result, if given, is what tells a missing key (3) from an unreadable file (1).
    int r = 1;
    if (file && path)
        r = file->Open(path, keys, keyCount, required);
    if (result)
        *result = r;
    if (r != 0)
        file.reset();
    return file;
}
