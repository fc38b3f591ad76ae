/*
 * Plays several recordings in step. In each channel a worker loops in Run: ForwardStep refills the
 * queues through ReadFrames, works out when the next picture is due, and Present decodes it. The
 * master's Present hands its picture time to the other channels, whose SyncCheck then hurries or
 * holds their own pictures. Control calls such as Pause, SetPlayRate and SetPlayTime take
 * m_playLock, which the worker holds during a step but not while it waits. m_syncLock guards the
 * master time and is taken after m_playLock when both are needed.
 */
#include "decoder/src/CMultiPlayer.h"

#include "base/TickClock.h"
#include "common/CAutoLock.h"

#include <cstring>

namespace {
std::atomic<bool> g_rgb565{false};
std::atomic<bool> g_verdict{false};
CRendererSlot g_channelRenderers;
constexpr int kRefillFrames = 10;
// Both limits are in microseconds, like the frame times: 500 ms of drift in running play, 200 ms
// in single steps.
constexpr uint64_t kSyncUs = 500000;
constexpr uint64_t kStepUs = 200000;
} // namespace

void SetRgb565Rendering(bool on)
{
    g_rgb565 = on;
}
bool Rgb565Rendering()
{
    return g_rgb565;
}
void SetVerdictLine(bool on)
{
    g_verdict = on;
}
bool VerdictLine()
{
    return g_verdict;
}
void SetChannelRendererFactory(RendererFactory factory)
{
    g_channelRenderers.Install(factory);
}
std::unique_ptr<IVideoRenderer> CreateChannelRenderer(bool rgb565)
{
    return g_channelRenderers.Create(rgb565);
}

// The stored value is the tag plus the length without the tag bytes, and the top byte is ignored.
// For a frame of 104 bytes, 100 is taken off: last bytes BE 55 51 and any fourth give 0x5155BE -
// 0x64 = 0x51555A, which is kMakerTag.
bool MakerTagValid(const uint8_t* frame, uint32_t length)
{
    if (!frame || length < 4)
        return false;
    const uint8_t* p = frame + length - 4;
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return ((v - (length - 4)) & 0xFFFFFFu) == kMakerTag;
}

// ---- CChannelPlayer

CChannelPlayer::CChannelPlayer() : m_present(kPresentBytes) {}

CChannelPlayer::~CChannelPlayer()
{
    Close();
}

int CChannelPlayer::Open(const char* path, void* window, CMultiPlayer* owner)
{
    Close();
    m_owner = owner;
    m_reader = CreateFileReader(path);
    if (!m_reader)
        return 1;
    m_reader->GetInfo(&m_info);
    m_first = m_current = m_info.firstFrameUs;
    m_render = CreateChannelRenderer(Rgb565Rendering());
    m_decoder = std::make_unique<CH264Decoder>();
    m_decoder->Open();
    m_decoder->SetRenderer(m_render.get());
    m_audioDecoder = std::make_unique<quillan::CAudioDecoder>();
    m_audioDecoder->Reset();
    m_video.Create(300, 1536000);
    m_audio.Create(1000, 512000);
    m_render->SetWindow(window);
    m_wave = std::make_unique<quillan::CWaveOut>();
    m_wave->SetSource(&m_audio, m_audioDecoder.get());
    return 0;
}

// The worker must end first because it uses all these objects. The sound output goes before the
// audio decoder, and the picture decoder before the renderer, since each was given a raw pointer
// to the other.
void CChannelPlayer::Close()
{
    Stop();
    m_wave.reset();
    m_reader.reset();
    if (m_decoder)
        m_decoder->Close();
    m_decoder.reset();
    m_render.reset();
    m_audioDecoder.reset();
}

void CChannelPlayer::SetSlave(bool slave)
{
    CAutoLock lock(&m_syncLock);
    m_slave = slave;
}

void CChannelPlayer::SetMasterTime(uint64_t time)
{
    CAutoLock lock(&m_syncLock);
    m_masterTime = time;
}

void CChannelPlayer::SetEndCallBack(void* user, AsfEndCallback callback)
{
    m_endUser = user;
    m_endCallback = callback;
}

void CChannelPlayer::SetDataCallBack(void* user, AsfDataFrameCallback callback)
{
    CAutoLock lock(&m_callbackLock);
    m_dataUser = user;
    m_dataCallback = callback;
}

void CChannelPlayer::RestartClock()
{
    m_clock = GetTickCount();
    m_debt = 0;
}

void CChannelPlayer::Flush()
{
    m_video.Reset();
    m_audio.Reset();
    RestartClock();
    m_previous = 0;
}

void CChannelPlayer::Play()
{
    if (!m_reader)
        return;
    Stop();
    m_paused = false;
    m_reader->SeekToStart();
    m_video.Reset();
    m_audio.Reset();
    m_previous = 0;
    m_rate = 0;
    m_end = m_endReported = false;
    // Set here only if sound was switched on while no worker ran, because the Stop above clears it
    // otherwise.
    if (m_soundOn)
        m_wave->Open();
    m_stopRequest = false;
    m_thread.StartThread([this] { return Run(); });
}

// Waits for the worker without a time limit, so it must not be called with m_playLock held: the
// worker may need that lock to finish its step. Sound is switched off too, so a later Play is
// silent unless PlaySound is called again.
void CChannelPlayer::Stop()
{
    if (!m_thread.IsRunning())
        return;
    m_stopRequest = true;
    m_thread.StopThread(INFINITE);
    if (m_soundOn) {
        m_wave->Close();
        m_soundOn = false;
    }
}

uint32_t CChannelPlayer::Run()
{
    m_clock = m_lastPresent = GetTickCount();
    m_debt = 0;
    while (!m_thread.WaitStopEvent(0) && !m_stopRequest) {
        int wait = 0;
        {
            CAutoLock lock(&m_playLock);
            wait = m_paused ? 100 : ForwardStep();
        }
        // Present moves m_lastPresent on, so this redraw comes only when no picture was presented
        // for a while, as in a pause.
        if (TickElapsed(&m_lastPresent, 500)) {
            m_decoder->Redraw();
            m_lastPresent = GetTickCount();
        }
        // The play lock is already released, so control calls can get in during the wait. A step
        // that returns 0 has just presented and is followed at once by the next.
        if (wait > 0)
            m_thread.WaitStopEvent(DWORD(wait));
    }
    return 0;
}

// Reads up to n frames of any kind, so a call can add fewer than n pictures. Whatever makes the
// reader return nonzero counts as the end of the file.
void CChannelPlayer::ReadFrames(int n, bool keyOnly)
{
    for (int i = 0; i < n; ++i) {
        _tagReaderFrame* frame = nullptr;
        if ((keyOnly ? m_reader->ReadKeyFrame(&frame) : m_reader->ReadFrame(&frame)) != 0) {
            m_end = true;
            return;
        }
        CFrameQueue::Header h;
        h.time = frame->time;
        if (frame->type == kFrameAudio) {
            // Sound is queued in blocks of the decoder's input size, and a shorter tail is
            // dropped: with blocks of 160, a frame of 400 bytes gives two blocks and loses 80
            // bytes.
            const uint32_t block = uint32_t(m_audioDecoder->InputSize());
            h.kind = kTagAudio;
            h.length = block;
            for (uint32_t at = 0; at + block <= frame->length; at += block)
                m_audio.PutFrame(h, frame->data + at);
        } else {
            h.kind = keyOnly || frame->type == kFrameKeyVideo ? kTagKeyVideo
                     : frame->type == kFrameVideo             ? kTagVideo
                                                              : kTagData;
            h.length = frame->length;
            m_video.PutFrame(h, frame->data);
        }
        m_reader->ReleaseFrame(frame);
        // A frame that could be read means the end is not reached, so after a seek back the next
        // end is reported again.
        m_end = m_endReported = false;
    }
}

// Gives the milliseconds between the previous picture and one at time t (microseconds), adjusted
// for the rate. It is 40 when there is no previous picture or time runs backwards. The fraction
// rounds up from .6: 33,667 us gives 34, 33,366 us gives 33. From 40 ms, rate 1 gives 20, rate 3
// gives 6, rate 4 gives 2 (40 / 16) and rate -1 gives 80.
int CChannelPlayer::Interval(uint64_t t)
{
    int i = 40;
    if (m_previous && t >= m_previous) {
        const uint64_t d = t - m_previous;
        i = int(d / 1000) + ((d / 100) % 10 >= 6 ? 1 : 0);
    }
    const int r = m_rate;
    if (r > 3)
        i = int(i / (8.0 * double(1 << (r - 3 > 20 ? 20 : r - 3))));
    else if (r >= 1)
        i = int(i / (2.0 * r));
    else if (r < 0)
        i = i * -2 * r;
    return i;
}

// Compares the next queued picture with the master's time; false means there is no picture to
// pace.
bool CChannelPlayer::SyncCheck()
{
    CAutoLock lock(&m_syncLock);
    uint64_t t = 0;
    if (!m_video.PeekVideoTime(&t)) {
        if (m_video.GetFrameCount())
            m_video.Reset(); // data frames only
        return false;
    }
    const uint64_t m = m_masterTime;
    if (m >= t) {
        // The lag is added to the debt, so the picture falls due at once: 800 ms behind with no
        // earlier debt and an interval of 40 gives due = -760.
        if (m - t > kSyncUs)
            m_debt += int64_t((m - t) / 1000);
    } else if (t - m > kSyncUs) {
        // Too far ahead: restarting the clock on each step keeps the elapsed time near zero, so
        // the picture waits for the master.
        RestartClock();
    }
    return true;
}

void CChannelPlayer::ReportEnd(int direction)
{
    if (m_endCallback && !m_endReported) {
        // Set before the call, so later steps at the end stay quiet until ReadFrames gets another
        // frame or Play starts over.
        m_endReported = true;
        m_endCallback(direction, m_endUser);
    }
}

// Runs under m_playLock. Returns 0 after presenting a picture, otherwise the milliseconds to wait
// before trying again.
int CChannelPlayer::ForwardStep()
{
    // Above rate 3 only key frames are read, one at a time and only when no picture is queued;
    // other rates keep a stock of frames.
    if (m_rate > 3) {
        uint64_t t;
        if (!m_video.PeekVideoTime(&t))
            ReadFrames(1, true);
    } else if (m_video.GetFrameCount() < kRefillFrames) {
        ReadFrames(kRefillFrames, false);
    }
    // A follower without a picture leaves here, before the end report below.
    if (m_slave && !SyncCheck())
        return 100;
    uint64_t t = 0;
    if (!m_video.PeekVideoTime(&t)) {
        // Data frames after the last picture still reach the host.
        while (m_video.GetFrameCount())
            Present();
        if (m_end) {
            ReportEnd(0);
            return 100;
        }
        return 10;
    }
    const int i = Interval(t);
    const DWORD n = GetTickCount();
    bool present = false;
    // The debt is the time the pictures already shown came late; the next
    // picture is due that much earlier, so lateness does not build up.
    const int64_t due = int64_t(i) - m_debt;
    // A gap of more than five seconds is not waited out; the picture is shown now and pacing
    // starts afresh.
    if (i > 5000) {
        m_clock = n;
        m_debt = 0;
        present = true;
    } else if (due > 0) {
        if (n < m_clock)
            m_clock = n; // the tick count wrapped
        else if (int64_t(n - m_clock) >= due) {
            // With an interval of 40 and no debt, a picture shown after 46 ms leaves a debt of 6.
            // The next is due after 34 ms, and showing it then brings the debt back to 0.
            m_debt += int64_t(n - m_clock) - i;
            m_clock = n;
            present = true;
        }
    } else {
        // Overdue pictures are shown without waiting, and each pays off its interval: a debt of
        // 100, with 2 ms elapsed and an interval of 40, becomes 62.
        m_debt += int64_t(n - m_clock) - i;
        m_clock = n;
        present = true;
    }
    if (present) {
        Present();
        return 0;
    }
    // A quarter of the interval, but not past the frame's due time.
    int wait = i / 4;
    // With an interval and due time of 40 the wait is 10 ms, but at 33 ms elapsed only the 7 ms
    // that remain.
    if (n >= m_clock && due - int64_t(n - m_clock) < wait)
        wait = int(due - int64_t(n - m_clock));
    // At least 1, because Run does not pause at all on 0.
    return wait > 0 ? wait : 1;
}

// Takes frames until one picture has been decoded, passing data frames to the host on the way.
// Returns the decoder's result, or 0 if the queue ran out first. The caller holds m_playLock.
int CChannelPlayer::Present()
{
    for (;;) {
        CFrameQueue::Header h;
        if (!m_video.GetFrame(&h, m_present.data(), kPresentBytes)) {
            if (!m_video.GetFrameCount())
                return 0;
            m_video.DropFrame(); // longer than any presentable frame
            continue;
        }
        if (h.kind == kTagData) {
            // Held during the callback, so SetDataCallBack on another thread waits for a running
            // one to finish before it swaps the pointers. The 64-bit time is passed as its low and
            // high halves.
            CAutoLock lock(&m_callbackLock);
            if (m_dataCallback)
                m_dataCallback(m_present.data(), int(h.length), uint32_t(h.time), uint32_t(h.time >> 32), m_dataUser);
            continue;
        }
        if (!VerdictLine())
            m_render->SetVerdictText("", true);
        else if (m_reader->MakerTag()) {
            const bool valid = MakerTagValid(m_present.data(), h.length);
            m_render->SetVerdictText(valid ? "WaterMark: Valid" : "WaterMark: UnValid", valid);
        }
        const int r = m_decoder->DecodeFrame(h.kind, m_present.data(), int(h.length), h.time);
        // m_previous is the base of the next Interval and is zeroed by a flush; m_current stays as
        // the position that CurrentTime reports.
        m_previous = m_current = h.time;
        if (m_isMaster && m_owner)
            m_owner->PassMasterTime(this, h.time);
        m_lastPresent = GetTickCount();
        ++m_presented;
        if (m_presentHook)
            m_presentHook(h.time);
        return r;
    }
}

// Shows the next picture and leaves the channel paused, so the worker does not play on.
void CChannelPlayer::PlayOneByOne()
{
    CAutoLock lock(&m_playLock);
    m_paused = true;
    if (m_video.GetFrameCount() < kRefillFrames)
        ReadFrames(kRefillFrames, false);
    uint64_t t = 0;
    if (!m_video.PeekVideoTime(&t)) {
        if (m_end)
            ReportEnd(0);
        return;
    }
    // A follower corrects its drift by its number of steps. With the master at 1,000,000 us, a
    // next picture at 700,000 takes two steps, one at 1,200,000 takes none, and one at 1,100,000
    // takes one.
    int frames = 1;
    if (m_slave) {
        CAutoLock sync(&m_syncLock);
        if (m_masterTime > t + kStepUs)
            frames = 2;
        else if (t >= m_masterTime + kStepUs)
            frames = 0;
    }
    for (int i = 0; i < frames; ++i)
        Present();
}

void CChannelPlayer::Pause(bool pause)
{
    CAutoLock lock(&m_playLock);
    if (pause) {
        m_paused = true;
        if (m_soundOn)
            m_wave->SetMute(true);
    } else {
        m_paused = false;
        if (m_soundOn)
            m_wave->SetMute(false);
        // Without this the length of the pause would count as lateness, and the pictures after it
        // would rush. With m_previous at 0 the first interval is the default 40 ms.
        RestartClock();
        m_previous = 0;
    }
}

void CChannelPlayer::SetPlayRate(int r)
{
    CAutoLock lock(&m_playLock);
    const int q = m_rate;
    if (r == q)
        return;
    // Between two negative rates the queues and the clock carry on; only a change between negative
    // and other rates flushes them.
    if (q < 0 && r < 0) {
        if (m_soundOn)
            m_wave->Close();
        m_rate = r;
        return;
    }
    if ((q < 0) != (r < 0))
        Flush();
    // Sound is output only at rate 0. m_soundOn stays set at other rates, so that a return to 0
    // opens the output again.
    if (r == 0) {
        if (m_soundOn)
            m_wave->Open();
    } else if (m_soundOn) {
        m_wave->Close();
    }
    m_rate = r;
}

int CChannelPlayer::SetPlayTime(int ms)
{
    if (!m_reader)
        return 1;
    CAutoLock lock(&m_playLock);
    // -1 shows a picture from the current position without seeking: up to ten tries, until the
    // decoder returns nonzero.
    if (ms == -1) {
        ReadFrames(kRefillFrames, false);
        for (int i = 0; i < 10; ++i)
            if (Present())
                break;
        return 0;
    }
    // Seeks go to whole seconds, rounding up from 750 ms: 12,750 becomes 13 and 12,749 becomes 12.
    // A second past the file's length is refused.
    const int s = ms / 1000 + (ms % 1000 >= 750 ? 1 : 0);
    if (ms < 0 || s > m_info.durationMs / 1000)
        return 1;
    Flush();
    m_reader->Seek(s * 1000, 0);
    ReadFrames(8, false);
    for (int i = 0; i < 3; ++i)
        Present();
    // The frames read above were only for a preview. Seeking again and emptying the queues makes
    // play start from the chosen second, not after the preview.
    m_reader->Seek(s * 1000, 0);
    Flush();
    return 0;
}

void CChannelPlayer::PlaySound()
{
    CAutoLock lock(&m_playLock);
    if (m_soundOn || !m_wave)
        return;
    if (m_rate == 0) {
        // Sound queued from before the last shown picture is dropped so that both start together;
        // with no picture to go by, the whole queue is emptied.
        if (m_previous)
            m_audio.DropToTime(m_previous);
        else
            m_audio.Reset();
        m_wave->Open();
    }
    m_soundOn = true;
}

void CChannelPlayer::StopSound()
{
    CAutoLock lock(&m_playLock);
    if (!m_soundOn)
        return;
    m_wave->Close();
    m_soundOn = false;
}

void CChannelPlayer::SetVolume(int volume)
{
    // Has no effect while the output is closed, and the value is not kept for a later opening.
    CAutoLock lock(&m_playLock);
    if (m_wave && m_wave->IsOpen())
        m_wave->SetVolume(volume);
}

void CChannelPlayer::SetOSDText(const char* text, int x, int y)
{
    if (m_render)
        m_render->SetOverlayText(text, x, y);
}

int CChannelPlayer::CaptureBMP(const char* path)
{
    return m_decoder ? m_decoder->CaptureBMP(path) : 0;
}

void CChannelPlayer::AdjustWindow()
{
    if (m_render)
        m_render->UpdateWindowRect();
}

// ---- CMultiPlayer

int CMultiPlayer::Open(const char* const* paths, void* const* windows, int count)
{
    Close();
    if (!paths || count < 1 || count > kMaxChannels)
        return 1;
    for (int i = 0; i < count; ++i) {
        auto channel = std::make_unique<CChannelPlayer>();
        if (channel->Open(paths[i], windows ? windows[i] : nullptr, this) != 0) {
            // One file that fails to open undoes the channels opened before it.
            Close();
            return 1;
        }
        m_channels.push_back(std::move(channel));
    }
    // The earliest first frame makes the master; on a tie the lower index stays.
    m_master = 0;
    for (int i = 1; i < count; ++i)
        if (m_channels[size_t(i)]->FirstTime() < m_channels[size_t(m_master)]->FirstTime())
            m_master = i;
    return 0;
}

void CMultiPlayer::Close()
{
    // Every worker must end before any channel is destroyed, because the master's worker walks
    // m_channels in PassMasterTime.
    for (auto& c : m_channels)
        c->Stop();
    m_channels.clear();
}

void CMultiPlayer::GetFileInfo(_tagAsfFileInfo* out)
{
    std::memset(out, 0, sizeof *out);
    if (m_channels.empty())
        return;
    const ReaderInfo& info = m_channels[size_t(m_master)]->Info();
    std::memcpy(&out->start, &info.start, sizeof out->start);
    // 3725 seconds become 1 hour, 2 minutes and 5 seconds.
    const int s = info.durationMs / 1000;
    out->duration.wHour = uint16_t(s / 3600);
    out->duration.wMinute = uint16_t(s % 3600 / 60);
    out->duration.wSecond = uint16_t(s % 60);
    out->seconds = s;
    out->firstFrameUs = info.firstFrameUs;
}

// The buffer must hold 100 bytes. They are zeroed and 1 is returned when there is no channel or
// the master's file has no such data.
int CMultiPlayer::GetTerminalInfo(char* buffer)
{
    CFileReader* r = m_channels.empty() ? nullptr : m_channels[size_t(m_master)]->Reader();
    if (!r || !r->HasTerminalInfo()) {
        std::memset(buffer, 0, 100);
        return 1;
    }
    std::memcpy(buffer, r->TerminalInfo(), 100);
    return 0;
}

// Works like GetTerminalInfo, with a buffer of 180 bytes.
int CMultiPlayer::GetIOName(char* buffer)
{
    CFileReader* r = m_channels.empty() ? nullptr : m_channels[size_t(m_master)]->Reader();
    if (!r || !r->HasIoNames()) {
        std::memset(buffer, 0, 180);
        return 1;
    }
    std::memcpy(buffer, r->IoNames(), 180);
    return 0;
}

void CMultiPlayer::AdjustWindows()
{
    for (auto& c : m_channels)
        c->AdjustWindow();
}

void CMultiPlayer::Play()
{
    // Roles and a first master time are set before the loop below starts the workers. A single
    // channel needs no roles.
    if (m_channels.size() > 1) {
        CChannelPlayer* master = m_channels[size_t(m_master)].get();
        master->SetSlave(false);
        master->SetMaster(true);
        for (auto& c : m_channels)
            if (c.get() != master) {
                c->SetMaster(false);
                c->SetSlave(true);
                c->SetMasterTime(master->CurrentTime());
            }
    }
    for (auto& c : m_channels)
        c->Play();
}

void CMultiPlayer::Stop()
{
    for (auto& c : m_channels)
        c->Stop();
}

void CMultiPlayer::Pause(bool pause)
{
    for (auto& c : m_channels)
        c->Pause(pause);
}

void CMultiPlayer::PlayOneByOne()
{
    if (m_channels.empty())
        return;
    // The master steps first, so that the followers compare themselves with its new time.
    m_channels[size_t(m_master)]->PlayOneByOne();
    for (int i = 0; i < Count(); ++i)
        if (i != m_master)
            m_channels[size_t(i)]->PlayOneByOne();
}

void CMultiPlayer::SetPlayRate(int rate)
{
    for (auto& c : m_channels)
        c->SetPlayRate(rate);
}

int CMultiPlayer::GetPlayTime()
{
    if (m_channels.empty())
        return 0;
    CChannelPlayer* m = m_channels[size_t(m_master)].get();
    // Microseconds since the master's first frame, turned into milliseconds and held at 0 for an
    // earlier time.
    return m->CurrentTime() >= m->FirstTime() ? int((m->CurrentTime() - m->FirstTime()) / 1000) : 0;
}

int CMultiPlayer::SetPlayTime(int ms)
{
    if (m_channels.size() == 1)
        return m_channels[0]->SetPlayTime(ms);
    // With several channels the result is 0 even if one of them refuses the time, such as a
    // shorter file.
    for (auto& c : m_channels)
        c->SetPlayTime(ms);
    return 0;
}

int CMultiPlayer::ShowOSDText(int channel, const char* text, int x, int y)
{
    if (channel < -1 || channel >= Count())
        return 1;
    for (int i = 0; i < Count(); ++i)
        if (channel == -1 || channel == i)
            m_channels[size_t(i)]->SetOSDText(text, x, y);
    return 0;
}

void CMultiPlayer::SetEndCallBack(void* user, AsfEndCallback callback)
{
    // Goes to the present master only, so it must be called after Open, and again after each new
    // Open.
    if (!m_channels.empty())
        m_channels[size_t(m_master)]->SetEndCallBack(user, callback);
}

void CMultiPlayer::SetBFrameCallBack(void* user, AsfDataFrameCallback callback)
{
    if (!m_channels.empty())
        m_channels[size_t(m_master)]->SetDataCallBack(user, callback);
}

int CMultiPlayer::PlaySound(int channel)
{
    if (channel < 0 || channel >= Count())
        return 1;
    // The others are silenced first, so that one channel at most is heard.
    for (int i = 0; i < Count(); ++i)
        if (i != channel)
            m_channels[size_t(i)]->StopSound();
    m_channels[size_t(channel)]->PlaySound();
    return 0;
}

void CMultiPlayer::StopSound()
{
    for (auto& c : m_channels)
        c->StopSound();
}

void CMultiPlayer::SetVolume(int volume)
{
    for (auto& c : m_channels)
        c->SetVolume(volume);
}

int CMultiPlayer::CaptureBMP(int channel, const char* path)
{
    if (channel < 0 || channel >= Count())
        return 1;
    // 0 only when a picture was written.
    return m_channels[size_t(channel)]->CaptureBMP(path) == 1 ? 0 : 1;
}

// Called from the master's Present while its play lock is held. It takes only the other channels'
// sync locks, so the master does not wait for their decoding.
void CMultiPlayer::PassMasterTime(CChannelPlayer* from, uint64_t time)
{
    for (auto& c : m_channels)
        if (c.get() != from)
            c->SetMasterTime(time);
}
