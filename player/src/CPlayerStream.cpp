/*
 * Takes a live stream in, sorts its frames into a video and an audio queue, and plays the video
 * queue on a worker thread. Raw bytes pass through the parser to OnRecvPack, which unwraps one
 * frame per packet and hands it to InputFrameData, where single frames also enter. The worker
 * takes the play lock for each pass and runs the step of the current mode. SetStreamMode and
 * ResetStream take the same lock, so they change clock and queues between steps. OpenStream has to
 * come before input, because it creates the queues.
 */
#include "player/src/CPlayerStream.h"

#include "base/DebugOutput.h"
#include "base/TickClock.h"
#include "common/CAutoLock.h"

#include <algorithm>
#include <cstdio>

namespace {
// Clears the low four bits, which belong to the tag's first character in memory: 0x63643035
// ("50dc") falls in the class of "00dc".
constexpr uint32_t kClassMask = 0xFFFFFFF0u;
constexpr uint32_t kKeyClass = 0x63643030u;   // "00dc"
constexpr uint32_t kVideoClass = 0x63643130u; // "01dc"
constexpr uint32_t kSideClass = 0x63643930u;  // "09dc"
constexpr uint32_t kAudioClass = 0x63643230u; // "02dc"
constexpr uint16_t kMediaType = 0x6001;

uint32_t Get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

CPlayerStream::~CPlayerStream()
{
    CloseStream();
}

int CPlayerStream::OpenStream(int bytes)
{
    const int32_t ring = bytes > 0 ? bytes : 0;
    m_VideoBuf.Create(1000, ring);
    m_AudioBuf.Create(1000, ring / 4);
    // Queues and decoders are set up before the thread starts, because the worker uses them. The
    // parser exists here only if input came earlier.
    CreateDecoders();
    if (m_parser)
        m_parser->Reset();
    m_thread.StartThread([this] { return Run(); });
    return 0;
}

int CPlayerStream::SetStreamMode(int mode)
{
    CAutoLock lock(&m_playLock);
    // A mode other than 1 or 2 ends up in Run's default case, buffered play. The clock restarts so
    // that the new mode does not pace against the old start.
    m_mode = static_cast<uint8_t>(mode);
    m_lag = 0;
    m_startTick = GetTickCount();
    m_bufferState = 0;
    return 0;
}

int CPlayerStream::InputStreamData(const uint8_t* data, int length)
{
    if (length < 0 || (length > 0 && !data))
        return -3;
    if (!m_parser) {
        m_parser = std::make_unique<CMediaParse>();
        m_parser->Create(kParseBufferBytes);
    }
    // Takes out whole packets first, so that the room measured below is not used up by finished
    // ones.
    ParsePacks();
    // Bytes that would not fit the parse buffer are refused whole, as if
    // every byte went through it.
    const uint32_t bytes = static_cast<uint32_t>(length);
    if (m_parser->Capacity() - m_parser->Used() < bytes)
        return -3;
    uint32_t offset = 0;
    if (m_parser->Used() > 0) {
        // Complete the packet waiting in the buffer with just what it lacks.
        const uint32_t need = m_parser->PendingNeed();
        // With need 30 and 100 new bytes, 30 complete the waiting packet and the other 70 are
        // scanned in place. With need 0 all 100 go into the buffer.
        offset = need ? std::min(need, bytes) : bytes;
        m_parser->Append(data, offset);
        ParsePacks();
        // The buffer still holds an unfinished packet, so the rest must follow it there; scanning
        // it in place would break the byte order.
        if (m_parser->Used() > 0 && offset < bytes) {
            m_parser->Append(data + offset, bytes - offset);
            ParsePacks();
            return 0;
        }
    }
    // Packets wholly inside the caller's bytes are taken in place; only an
    // unfinished one (or the bytes that may start a magic) is kept.
    while (offset < bytes) {
        uint32_t p = 0, total = 0;
        const auto found = CMediaParse::Scan(data, bytes, offset, m_parser->Capacity(), &p, &total);
        if (found == CMediaParse::ScanResult::Packet) {
            MediaPack pack{data + p, total, CMediaParse::TypeOf(data + p), p};
            OnRecvPack(pack);
            offset = p + total;
            continue;
        }
        if (found == CMediaParse::ScanResult::Incomplete)
            offset = p;
        else if (bytes - offset > CMediaParse::kKeepBytes)
            offset = bytes - CMediaParse::kKeepBytes;
        m_parser->Append(data + offset, bytes - offset);
        ParsePacks();
        break;
    }
    return 0;
}

void CPlayerStream::ParsePacks()
{
    // MarkDone comes after OnRecvPack, so a packet's bytes are used before the parser may give
    // them up.
    MediaPack pack;
    while (m_parser->GetPack(&pack)) {
        OnRecvPack(pack);
        m_parser->MarkDone(pack);
    }
    m_parser->Compact();
}

void CPlayerStream::OnRecvPack(const MediaPack& pack)
{
    if (pack.type != kMediaType) {
        char text[64];
        std::snprintf(text, sizeof text, "CPlayerStream::OnRecvPack Type %0x\n", pack.type);
        OutputDebugStringA(text);
        return;
    }
    // After 20 bytes come tag, length, low and high time, four bytes each, then the data at 36. A
    // packet of 136 bytes can therefore carry at most 100 bytes of frame data.
    const uint8_t* frame = pack.data + 20;
    const uint32_t tag = Get32(frame);
    const uint32_t n = Get32(frame + 4);
    // The frame must lie inside its packet: L >= n + 20.
    if (n > pack.length - 16 - 20)
        return;
    // Until a key frame arrives, delta frames have nothing to build on. This test compares whole
    // tags; PutVideoFrame repeats it by class and also covers frames that come in through
    // InputFrameData.
    if (m_keyWait) {
        if (tag == kVideoClass)
            return;
        if (tag == kKeyClass)
            m_keyWait = false;
    }
    InputFrameData(pack.data + 36, static_cast<int>(n), tag, Get32(frame + 8), Get32(frame + 12));
}

int CPlayerStream::InputFrameData(const uint8_t* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh)
{
    if (length < 0 || (length > 0 && !data))
        return -3;
    const uint64_t time = uint64_t(timeHigh) << 32 | timeLow;
    switch (tag & kClassMask) {
    case kKeyClass:
    case kVideoClass:
    case kSideClass:
        return PutVideoFrame(data, length, tag, time);
    case kAudioClass:
        return PutAudioFrame(data, length, tag, time);
    default:
        return -4;
    }
}

int CPlayerStream::PutVideoFrame(const uint8_t* data, int length, uint32_t tag, uint64_t time)
{
    if (m_keyWait) {
        // Side data is held back too while waiting. The skip returns 0, so the caller does not see
        // it as a failure.
        if ((tag & kClassMask) != kKeyClass)
            return 0;
        m_keyWait = false;
    }
    // A frame the decode step cannot take out whole is refused here.
    if (length > kFrameBufferBytes)
        return -3;
    _tagFrameHead head{tag, length, time};
    return m_VideoBuf.PutFrame(&head, data) ? 0 : -3;
}

int CPlayerStream::PutAudioFrame(const uint8_t* data, int length, uint32_t tag, uint64_t time)
{
    if (m_AudioBuf.GetFreeSize() < length)
        return -3;
    if (length < 3 || data[0] != 0x00 || data[1] != 0x01)
        return 0;
    // The third byte counts 16-bit words after a 4-byte head. With 10 words a block is 24 bytes,
    // so 77 bytes give 3 blocks and the last 5 are dropped. Zero and negative counts must be
    // refused: -2 would make the block 0 and the division fail.
    const int words = static_cast<int8_t>(data[2]);
    if (words <= 0)
        return -3; // a block size the voice engine never writes
    const int block = words * 2 + 4;
    for (int i = 0; i < length / block; ++i) {
        _tagFrameHead head{tag, block, time};
        m_AudioBuf.PutFrame(&head, data + i * block);
    }
    return 0;
}

int CPlayerStream::CloseStream()
{
    // The worker uses the wave output and the decoders, so it is stopped before they go.
    m_thread.StopThread(3000);
    m_waveOut.Close();
    DestroyDecoders();
    return 0;
}

int CPlayerStream::ResetStream()
{
    CAutoLock lock(&m_playLock);
    ResetClock();
    ResetQueues();
    if (m_parser)
        m_parser->Reset();
    // The next frames may depend on ones just thrown away, so video starts again at a key frame.
    m_keyWait = true;
    return 0;
}

int CPlayerStream::GetVideoFrameNum(int* count)
{
    if (count)
        *count = m_VideoBuf.GetFrameNum();
    return 0;
}

int CPlayerStream::GetSourceBufferRemain(int* bytes)
{
    CAutoLock lock(&m_playLock);
    if (bytes)
        *bytes = m_VideoBuf.GetFreeSize();
    return 0;
}

int CPlayerStream::SetDelayTime(int lowMs, int highMs)
{
    // Both limits lie in 2000 to 20000 and must differ: 3000 and 5000 are taken, 5000 and 5000
    // return 1 and change nothing.
    if (!(2000 <= lowMs && lowMs < highMs && highMs <= 20000))
        return 1;
    m_delayLowMs = lowMs;
    m_delayHighMs = highMs;
    return 0;
}

int CPlayerStream::GetPlayTime(int* ms)
{
    if (ms)
        *ms = static_cast<int>(m_lastFrameTime / 1000);
    return 0;
}

int CPlayerStream::SetPlayTime(int ms)
{
    // Changes the reported time only; the queue does not move. Widening before the multiplication
    // matters, as 3000000 ms times 1000 does not fit 32 bits.
    m_lastFrameTime = uint64_t(int64_t(ms)) * 1000;
    return 0;
}

uint32_t CPlayerStream::Run()
{
    if (Sleep(100))
        return 0;
    {
        CAutoLock lock(&m_playLock);
        m_lag = 0;
        m_startTick = GetTickCount();
        m_bufferState = 0;
    }
    while (!m_thread.WaitStopEvent(0)) {
        // Locked by hand, not with CAutoLock, because the pause branch and StepPaced let go of the
        // lock in mid-pass.
        m_playLock.Lock();
        if (m_paused) {
            m_playLock.Unlock();
            Sleep(100);
            continue;
        }
        switch (m_mode.load()) {
        case 1:
            StepPaced(); // releases the play lock to sleep
            break;
        case 2:
            StepImmediate();
            break;
        default:
            StepBuffered();
        }
        ServiceRepaint();
        m_playLock.Unlock();
    }
    return 0;
}

void CPlayerStream::StepPaced()
{
    // At rates above 2, frames are dropped until a key frame leads the queue, but the last one
    // stays. The mask keeps the second character, so "00dc" matches and "01dc" does not.
    if (m_rate > 2) {
        uint32_t kind = 0;
        while (m_VideoBuf.GetFrameNum() > 1 && m_VideoBuf.PeekFrameKind(&kind) && (kind & 0xFFFFFF00u) != 0x63643000u) {
            _tagFrameHead head{};
            m_VideoBuf.GetFrame(&head, nullptr, 0);
        }
    }
    uint32_t interval = 0;
    if (!NextInterval(&interval)) {
        // Restarting the clock keeps the time spent waiting for data from counting as delay.
        m_lag = 0;
        m_startTick = GetTickCount();
        m_playLock.Unlock();
        Sleep(20);
        m_playLock.Lock();
    } else if (IsFrameDue(m_startTick, m_lag, interval, GetTickCount())) {
        DecodeNextFrame();
    } else {
        // Sleeps a quarter of the interval, 10 ms for 40, then the next pass checks again. The
        // lock is free meanwhile and held again on return, as Run expects.
        m_playLock.Unlock();
        Sleep(interval / 4);
        m_playLock.Lock();
    }
}

void CPlayerStream::StepImmediate()
{
    const int count = m_VideoBuf.GetFrameNum();
    if (count > 20) {
        char text[64];
        std::snprintf(text, sizeof text, "CPlayerStream:: m_VideoBuf.GetFrameNum() = %d\n", count);
        OutputDebugStringA(text);
    }
    if (count > 0)
        DecodeNextFrame();
    else
        Sleep(20);
}

void CPlayerStream::StepBuffered()
{
    // Until the display is ready, frames are decoded as they come, without filling the delay
    // window.
    if (!m_vdec || !m_vdec->IsDisplayReady()) {
        if (m_VideoBuf.GetFrameNum() > 0)
            DecodeNextFrame();
        else
            Sleep(10);
        return;
    }
    uint32_t buffered = 0;
    const bool any = m_VideoBuf.GetBufferedTime(&buffered) && m_VideoBuf.GetFrameNum() > 0;
    if (m_bufferState == 0) {
        if (any && buffered >= static_cast<uint32_t>(m_delayLowMs.load())) {
            m_lag = 0;
            m_startTick = GetTickCount();
            m_bufferState = 1;
            m_waveOut.SetPause(false);
        } else {
            Sleep(20);
        }
        return;
    }
    if (any && buffered >= static_cast<uint32_t>(m_delayHighMs.load())) {
        // With the default limits, 20500 ms buffered sets rate 1, and 19500 ms sets it back to 0.
        if (m_rate == 0)
            m_rate = 1; // drain the surplus at 4/3 speed
    } else {
        m_rate = 0;
    }
    uint32_t interval = 0;
    if (!NextInterval(&interval)) {
        // Back to buffering with the sound paused; play resumes only when the low limit is reached
        // again.
        m_bufferState = 0;
        m_waveOut.SetPause(true);
        Sleep(20);
    } else if (IsFrameDue(m_startTick, m_lag, interval, GetTickCount())) {
        DecodeNextFrame();
    } else {
        Sleep(interval / 4);
    }
}
