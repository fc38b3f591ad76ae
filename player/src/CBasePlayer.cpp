/*
 * Moves frames from the video queue to the decoder and works out when each is due, for a worker
 * loop that the derived player supplies. The loop asks NextInterval for the rate-scaled gap to the
 * next queued frame, lets IsFrameDue compare it with the clock, and calls DecodeNextFrame when it
 * is time. The start tick, the lag and the last frame time tie these steps together, so a control
 * call that breaks the rhythm resets the clock under the play lock. Decoders exist only between
 * CreateDecoders and DestroyDecoders; the renderer and the stored callbacks outlive them.
 */
#include "player/src/CBasePlayer.h"

#include "base/TickClock.h"
#include "common/CAutoLock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::atomic<int> DisplaySettings::rgb{0};
std::atomic<int> DisplaySettings::d3d{0};

namespace {
constexpr uint32_t kTagClassMask = 0xFFFFFF00u;
constexpr uint32_t kSideDataClass = 0x63643900u;
constexpr uint32_t kSkipTag = 0x63643939u; // "99dc": not looked at for the next time
} // namespace

// The RGB setting is read once here, so a later change reaches only players created afterwards.
// The frame buffer has 64 spare bytes, which leaves room for the zero padding even after a frame
// of 409600 bytes.
CBasePlayer::CBasePlayer()
    : m_renderer(CreateRenderer(DisplaySettings::rgb != 0)), m_frameBuf(kFrameBufferBytes + kFramePaddingBytes)
{
    m_startTick = GetTickCount();
    m_lastDisplayTick = m_startTick;
}

CBasePlayer::~CBasePlayer()
{
    // The worker goes first because its steps use the output and the decoders released after it.
    m_thread.StopThread(INFINITE);
    m_waveOut.Close();
    DestroyDecoders();
}

void CBasePlayer::CreateDecoders()
{
    auto vdec = std::make_unique<CVDECHis>();
    vdec->SetOwner(this);
    vdec->SetInputPadding(kFramePaddingBytes);
    vdec->Open();
    vdec->SetRenderer(m_renderer.get());
    {
        // A callback set before the decoder existed was kept in the members and is handed over
        // now.
        CAutoLock lock(&m_decCallbackLock);
        vdec->SetDecCallBack(m_decUser, m_decCallback);
    }
    m_vdec = std::move(vdec);
    // The players' own sound is always G.726.
    m_adec = std::make_unique<CADECG726>();
    m_adec->Reset();
    m_waveOut.SetSource(&m_AudioBuf);
    m_waveOut.SetDecoder(m_adec.get());
}

void CBasePlayer::DestroyDecoders()
{
    if (m_vdec) {
        m_vdec->Close();
        m_vdec.reset();
    }
    // The output was given a plain pointer to the decoder, so it must let go before the object is
    // deleted.
    m_waveOut.SetDecoder(nullptr);
    m_adec.reset();
}

void CBasePlayer::ResetQueues()
{
    m_VideoBuf.Reset();
    m_AudioBuf.Reset();
}

void CBasePlayer::ResetClock()
{
    m_startTick = GetTickCount();
    m_lag = 0;
}

bool CBasePlayer::DecodeNextFrame()
{
    for (;;) {
        _tagFrameHead head{};
        if (!m_VideoBuf.GetFrame(&head, m_frameBuf.data(), kFrameBufferBytes)) {
            // A frame longer than the frame buffer would block the queue.
            if (m_VideoBuf.GetFrameNum() > 0) {
                m_VideoBuf.GetFrame(&head, nullptr, 0);
                continue;
            }
            return false;
        }
        const uint32_t timeLow = static_cast<uint32_t>(head.timeStamp);
        const uint32_t timeHigh = static_cast<uint32_t>(head.timeStamp >> 32);
        {
            // The callback gets side data too, and sees the frame before its first four bytes are
            // overwritten below. The lock keeps SetUsrDataBack from changing the function and its
            // user pointer halfway through.
            CAutoLock lock(&m_usrCallbackLock);
            if (m_usrCallback)
                m_usrCallback(m_frameBuf.data(), head.length, head.kind, timeLow, timeHigh, m_usrUser);
        }
        if ((head.kind & kTagClassMask) == kSideDataClass)
            continue;
        if (head.length < 4)
            continue; // too short to hold the start code it would get
        static const uint8_t kStartCode[4] = {0, 0, 0, 1};
        std::memcpy(m_frameBuf.data(), kStartCode, 4);
        std::memset(m_frameBuf.data() + head.length, 0, kFramePaddingBytes);
        // The display time is taken before the frame is handed on: the
        // decoder shows its picture within the call, and a repaint asked
        // for from the picture's callback must see this picture's time.
        m_lastDisplayTick = GetTickCount();
        if (m_vdec)
            m_vdec->InputFrame(head.kind & kTagClassMask, m_frameBuf.data(), head.length, timeLow, timeHigh);
        // Side data and short frames never get here, so the next interval is measured from the
        // last frame meant for the decoder.
        m_lastFrameTime = head.timeStamp;
        return true;
    }
}

uint32_t CBasePlayer::FrameInterval(uint64_t oldUs, uint64_t newUs)
{
    if (newUs < oldUs)
        return 40;
    const uint64_t d = newUs - oldUs;
    // Only the digit of the hundreds of microseconds decides the rounding: a gap of 40600 gives 41
    // ms, 40599 gives 40.
    uint32_t ms = static_cast<uint32_t>(d) / 1000;
    if ((d / 100) % 10 >= 6)
        ++ms;
    return ms;
}

// Rates above 2 divide, 1 and 2 take off a quarter or a half, negative rates multiply. An interval
// of 40 ms becomes 30 at rate 1, 20 at rates 2 and 3, 10 at rate 4 and 80 at rate -1.
uint32_t CBasePlayer::ApplyRate(uint32_t i, int rate)
{
    if (rate > 2)
        return i / static_cast<uint32_t>(2 * rate - 4);
    if (rate == 1 || rate == 2)
        return i - static_cast<uint32_t>(std::trunc(i * 0.25 * rate));
    if (rate < 0)
        return i * 2 * static_cast<uint32_t>(-rate);
    return i;
}

bool CBasePlayer::NextInterval(uint32_t* ms)
{
    uint64_t next = 0;
    if (!m_VideoBuf.PeekTimeStamp(&next, 1, kSkipTag))
        return false;
    // A last time of 0 means there is nothing to measure from, as after a pause, so 40 ms stands
    // in.
    const uint64_t last = m_lastFrameTime;
    const uint32_t i = last == 0 ? 40 : FrameInterval(last, next);
    *ms = ApplyRate(i, m_rate);
    return true;
}

// The lag adds up how late frames were shown; once it covers a whole interval, the next frame goes
// out at once and pays that interval back. With an interval of 40, a frame shown 50 ms after start
// adds 10. A lag of 50 shows the next frame immediately and, 5 ms after start, leaves 15. The
// unsigned differences stay right when the tick counter wraps.
bool CBasePlayer::IsFrameDue(uint32_t& start, uint32_t& lag, uint32_t i, uint32_t now)
{
    if (i > 5000) { // a gap in the time stamps restarts the clock
        start = now;
        lag = 0;
        return true;
    }
    if (lag >= i) { // catching up
        lag = lag + (now - start) - i;
        start = now;
        return true;
    }
    if (now - start < i)
        return false;
    lag = lag + (now - start - i);
    start = now;
    return true;
}

int CBasePlayer::Pause(int pause)
{
    CAutoLock lock(&m_playLock);
    if (pause) {
        m_paused = 1;
        if (m_sound)
            m_waveOut.SetPause(true);
    } else {
        m_paused = 0;
        if (m_sound)
            m_waveOut.SetPause(false);
        // Without a fresh clock the paused time would count as lag, and the following frames would
        // rush out.
        ResetClock();
        m_lastFrameTime = 0;
    }
    return 0;
}

int CBasePlayer::OneByOne()
{
    CAutoLock lock(&m_playLock);
    // Pause takes the play lock again on the same thread, so that lock has to be recursive.
    if (!m_paused)
        Pause(1);
    DecodeNextFrame();
    return 0;
}

int CBasePlayer::SetPlayRate(int rate)
{
    CAutoLock lock(&m_playLock);
    if (m_paused) {
        m_paused = 0;
        ResetClock();
    }
    const int old = m_rate;
    // The clock restarts when the rate crosses between negative and non-negative, or goes from
    // zero or above to more than 2. A change from 0 to 2 keeps the lag counted so far.
    if ((old < 0 && rate >= 0) || (old >= 0 && (rate < 0 || rate > 2)))
        ResetClock();
    m_rate = rate;
    // m_sound stays set while the device is closed at other rates, so a return to rate 0 opens it
    // again.
    if (m_sound) {
        if (rate != 0)
            m_waveOut.Close(); // sound plays at the normal rate only
        else
            m_waveOut.Open();
    }
    return 0;
}

int CBasePlayer::GetPlayTime(int* ms)
{
    if (ms)
        *ms = 0;
    return 1;
}

int CBasePlayer::PlaySound()
{
    if (m_sound)
        return 1;
    // The sound queue is brought up to the last picture's time first, so that the output does not
    // start with older sound.
    m_AudioBuf.DropToTime(m_lastFrameTime.load());
    m_waveOut.Open();
    m_sound = true;
    return 0;
}

int CBasePlayer::StopSound()
{
    if (!m_sound)
        return 1;
    m_waveOut.Close();
    m_sound = false;
    return 0;
}

int CBasePlayer::SetVolume(int volume)
{
    m_waveOut.SetVolume(volume);
    return 0;
}

int CBasePlayer::SetDecCallBack(void* user, DecCallBack callback)
{
    CAutoLock lock(&m_decCallbackLock);
    m_decUser = user;
    m_decCallback = callback;
    if (m_vdec)
        m_vdec->SetDecCallBack(user, callback);
    return 0;
}

int CBasePlayer::SetDisplayCallBack(void* user, DisplayCallBack callback)
{
    m_displayUser = user;
    m_displayCallback = callback;
    m_renderer->SetDisplayCallBack(user, callback);
    return 0;
}

int CBasePlayer::SetUsrDataBack(void* user, UsrDataBack callback)
{
    CAutoLock lock(&m_usrCallbackLock);
    m_usrUser = user;
    m_usrCallback = callback;
    return 0;
}

int CBasePlayer::CaptureBMP(const char* path)
{
    if (!m_vdec)
        return -1;
    return m_vdec->CaptureBMP(path) == 1 ? 0 : -1;
}

// Repaints at once only when the last picture is at least 500 ms old; otherwise ServiceRepaint
// settles it. A request at tick 1200 after a picture at 1000 is dropped if another picture comes
// at 1240, or served from tick 1500 on.
int CBasePlayer::Flash()
{
    if (!m_vdec)
        return -1;
    const uint32_t now = GetTickCount();
    if (now - m_lastDisplayTick >= kFlashMs) {
        m_repaintPending = false;
        Redraw();
    } else {
        m_repaintPending = true;
        m_repaintTick = now;
    }
    return 0;
}

void CBasePlayer::Redraw()
{
    if (m_vdec)
        m_vdec->Redraw();
    m_lastDisplayTick = GetTickCount();
}

void CBasePlayer::ServiceRepaint()
{
    if (!m_repaintPending)
        return;
    const uint32_t now = GetTickCount();
    // The signed difference keeps the order of the two ticks right across a counter wrap.
    if (static_cast<int32_t>(m_lastDisplayTick - m_repaintTick) > 0) {
        m_repaintPending = false; // a newer picture was shown meanwhile
    } else if (now - m_lastDisplayTick >= kFlashMs) {
        m_repaintPending = false;
        Redraw();
    }
}

void CBasePlayer::SetPlayWnd(void* window)
{
    m_renderer->SetWindow(window);
}

void CBasePlayer::AdjustedWndRect()
{
    m_renderer->UpdateWindowRect();
}
