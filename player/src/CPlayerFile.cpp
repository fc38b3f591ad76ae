/*
 * Plays a recording: a worker thread reads frames ahead from the file into the queues and feeds
 * the decoder when the base class's clock says a frame is due. OpenFile must succeed before Play,
 * which starts the worker in Run; each turn takes the play lock and, unless paused, makes one
 * Step. Seeking and single-stepping use the same reader and queues from the host's thread under
 * that lock. The end is reported once the file has run out and no queued frame is left to time.
 */
#include "player/src/CPlayerFile.h"

#include "base/DebugOutput.h"
#include "base/TickClock.h"
#include "common/CAutoLock.h"

#include <cstdio>

static_assert(sizeof(_tagPlayFileInfo) == 20);

namespace {
constexpr uint32_t kKeyTag = 0x63643030u;   // "00dc"
constexpr uint32_t kVideoTag = 0x63643130u; // "01dc"
constexpr uint32_t kAudioTag = 0x63643230u; // "02dc"
constexpr uint32_t kOtherTag = 0x63643939u; // "99dc"
} // namespace

CPlayerFile::~CPlayerFile()
{
    // The worker executes Run on this object, so it has to stop here, while the derived members
    // still exist.
    CloseFile();
}

int CPlayerFile::OpenFile(const char* path)
{
    int result = 0;
    m_reader = CreateRecFile(path, 1, nullptr, 0, 0, &result); // AVI first
    if (!m_reader)
        m_reader = CreateRecFile(path, 2, nullptr, 0, 0, &result);
    if (!m_reader)
        return 1;
    m_VideoBuf.Create(300, 1536000);
    m_AudioBuf.Create(1000, 512000);
    CreateDecoders();
    return 0;
}

int CPlayerFile::Play()
{
    // The worker must be gone before the reader, queues and clock are reset, since that happens
    // without the play lock. Stop also turns the sound off, so the host has to call PlaySound
    // again.
    Stop();
    if (!m_reader)
        return 1;
    m_reader->SeekToStart();
    ResetQueues();
    ResetClock();
    m_rate = 0;
    m_paused = 0;
    m_endOfFile = false;
    {
        // Each play reports its own end.
        CAutoLock lock(&m_endLock);
        m_endFired = false;
    }
    m_thread.StartThread([this] { return Run(); });
    return 0;
}

int CPlayerFile::Stop()
{
    m_thread.StopThread(INFINITE);
    if (m_sound) {
        m_waveOut.Close();
        m_sound = false;
    }
    return 0;
}

int CPlayerFile::CloseFile()
{
    Stop();
    m_reader.reset();
    DestroyDecoders();
    return 0;
}

int CPlayerFile::OneByOne()
{
    CAutoLock lock(&m_playLock);
    if (!m_paused)
        Pause(1);
    if (m_VideoBuf.GetFrameNum() < kReadAhead)
        ReadFrames(kReadAhead);
    DecodeNextFrame();
    return 0;
}

int CPlayerFile::SetPlayTime(int ms)
{
    CAutoLock lock(&m_playLock);
    if (!m_reader)
        return 1;
    // The reader takes microseconds in two 32-bit halves; 5000 ms becomes 5000000.
    const uint64_t t = uint64_t(int64_t(ms)) * 1000;
    if (m_reader->SeekIFrame(static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32)) != 0)
        return 1;
    ResetClock();
    ResetQueues();
    // The picture at the new position shows at once, even while paused.
    ReadFrames(5);
    for (int i = 0; i < 3; ++i)
        DecodeNextFrame();
    // The preview used up frames, so the reader goes back and the queues are emptied; playing then
    // begins at the sought position, not several frames past it.
    m_reader->SeekIFrame(static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32));
    ResetClock();
    ResetQueues();
    return 0;
}

int CPlayerFile::GetPlayTime(int* ms)
{
    if (!ms)
        return 0;
    // Play time counts from the file's first frame and is 0 until a later one has been decoded.
    const uint64_t first = m_reader ? m_reader->Block().firstFrameTime : 0;
    const uint64_t last = m_lastFrameTime;
    *ms = last > first ? static_cast<int>((last - first) / 1000) : 0;
    return 0;
}

int CPlayerFile::GetFileInfo(_tagPlayFileInfo* out)
{
    if (!out)
        return 0;
    RecFileBlock block;
    if (m_reader)
        m_reader->GetFileBlock(&block);
    const SYSTEMTIME& s = block.start;
    *out = {s.wYear, s.wMonth, s.wDayOfWeek, s.wDay, s.wHour, s.wMinute, s.wSecond, s.wMilliseconds, block.durationMs};
    return 0;
}

int CPlayerFile::SetEndCallBack(void* user, EndCallBack callback)
{
    CAutoLock lock(&m_endLock);
    m_endUser = user;
    m_endCallback = callback;
    return 0;
}

uint32_t CPlayerFile::Run()
{
    {
        CAutoLock lock(&m_playLock);
        m_lag = 0;
        m_startTick = GetTickCount();
        m_lastDisplayTick = m_startTick;
    }
    while (!m_thread.WaitStopEvent(0)) {
        CAutoLock lock(&m_playLock);
        if (m_paused) {
            // The lock is released before the sleep so that control calls, such as the one ending
            // the pause, can get in.
            lock.Unlock();
            Sleep(100);
            continue;
        }
        Step();
        ServiceRepaint();
    }
    return 0;
}

void CPlayerFile::Step()
{
    // Above rate 2 the queue gets a single key frame whenever it is empty; the other rates read
    // all frames ahead.
    if (m_rate > 2) {
        if (m_VideoBuf.GetFrameNum() == 0)
            ReadKeyFrame();
    } else if (m_VideoBuf.GetFrameNum() < kReadAhead) {
        ReadFrames(kReadAhead);
    }
    uint32_t interval = 0;
    if (NextInterval(&interval)) {
        // A frame not yet due is looked at again after a quarter of its interval, 10 ms for 40.
        // The play lock stays held during that wait.
        if (IsFrameDue(m_startTick, m_lag, interval, GetTickCount()))
            DecodeNextFrame();
        else
            Sleep(interval / 4);
    } else if (m_endOfFile) {
        FireEnd(0);
        Sleep(100);
    }
}

void CPlayerFile::ReadFrames(int n)
{
    if (!m_reader)
        return;
    // The count covers records of every kind, so fewer than n video frames may be added.
    for (int i = 0; i < n; ++i) {
        _tagRecFrame* frame = nullptr;
        if (m_reader->ReadFrame(&frame) != 0) {
            m_endOfFile = true;
            return;
        }
        _tagFrameHead head{0, static_cast<int32_t>(frame->length), frame->time};
        switch (frame->kind) {
        case 0:
        case 1:
            head.kind = frame->kind == 0 ? kKeyTag : kVideoTag;
            // Longer frames than the decode step can take are dropped here.
            if (frame->length <= static_cast<uint32_t>(kFrameBufferBytes))
                m_VideoBuf.PutFrame(&head, frame->data());
            break;
        case 2: {
            // Sound is cut to the decoder's frame size, and each piece keeps the record's time.
            // With pieces of 80 bytes, a record of 200 gives two, and the last 40 bytes are not
            // queued.
            const int piece = m_adec ? m_adec->FrameBytes() : kG726FrameBytes;
            head.kind = kAudioTag;
            head.length = piece;
            for (uint32_t off = 0; off + piece <= frame->length; off += piece)
                m_AudioBuf.PutFrame(&head, frame->data() + off);
            break;
        }
        default:
            head.kind = kOtherTag;
            if (frame->length <= static_cast<uint32_t>(kFrameBufferBytes))
                m_VideoBuf.PutFrame(&head, frame->data());
        }
        m_reader->FreeFrame(frame);
        m_endOfFile = false;
    }
}

void CPlayerFile::ReadKeyFrame()
{
    _tagRecFrame* frame = nullptr;
    if (!m_reader || m_reader->BackwardIFrame(&frame) != 0) {
        m_endOfFile = true;
        return;
    }
    // Tagged with its kind (0): decoded once the decoder left its key-frame
    // wait, that is after one forward key frame.
    _tagFrameHead head{frame->kind, static_cast<int32_t>(frame->length), frame->time};
    if (frame->length <= static_cast<uint32_t>(kFrameBufferBytes))
        m_VideoBuf.PutFrame(&head, frame->data());
    {
        // A key frame was found, so the next end counts as a new one and is reported again.
        CAutoLock lock(&m_endLock);
        m_endFired = false;
    }
    m_endOfFile = false;
    m_reader->FreeFrame(frame);
}

void CPlayerFile::FireEnd(int direction)
{
    // The callback runs with this lock held, so SetEndCallBack waits until it returns. m_endFired
    // keeps later turns at the end of the file silent.
    CAutoLock lock(&m_endLock);
    if (m_endCallback && !m_endFired) {
        m_endCallback(direction, m_endUser);
        m_endFired = true;
    }
}
