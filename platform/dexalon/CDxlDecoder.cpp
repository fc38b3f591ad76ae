#include "platform/dexalon/CDxlDecoder.h"

#include "base/LocalPath.h"
#include "base/ondemand/FfmpegCalls.h"
#include "media/audio/AudioOut.h"
#include "platform/dexalon/BmpFile.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <QPainter>
#include <QThread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>

namespace {

// How much lower than the user-interface thread a decoder thread weighs.
constexpr int kDecoderNice = 5;

constexpr int kMaxFramesQueued = 4000;
constexpr int kIdleWaitMs = 50;
constexpr int kStepWaitMs = 20;
// A time stamp this far from the pacing base starts a new base.
constexpr uint64_t kPaceJumpUs = 5'000'000;

uint64_t NowUs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// Milliseconds of the local day of a time stamp in microseconds since 1970.
uint32_t MsOfDay(uint64_t timeUs)
{
    const time_t seconds = static_cast<time_t>(timeUs / 1000000);
    tm local{};
    localtime_r(&seconds, &local);
    return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
                                 static_cast<int>(timeUs / 1000 % 1000));
}

} // namespace

uint32_t CDxlDecoder::DayClock::MsOfDay(uint64_t timeUs)
{
    constexpr uint64_t kMinuteUs = 60'000'000;
    const uint64_t minute = timeUs / kMinuteUs;
    if (minute != m_minute) {
        m_minute = minute;
        m_minuteMs = ::MsOfDay(minute * kMinuteUs);
    }
    const uint64_t ms = m_minuteMs + timeUs % kMinuteUs / 1000;
    return ms < 86'400'000 ? static_cast<uint32_t>(ms) : ::MsOfDay(timeUs);
}

namespace {

// A decoder thread is a batch worker of a lower weight: it never preempts a
// thread that wakes for an event and yields the processor to it, so the
// user-interface thread stays responsive while many cells decode; with no
// one else waiting it still decodes at full speed.
void MarkAsBatchWorker()
{
    sched_param param{};
    param.sched_priority = 0;
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param); // best effort
    // On Linux the nice value is a thread's own.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kDecoderNice); // best effort
}

} // namespace

CDxlDecoder::CDxlDecoder() = default;

CDxlDecoder::~CDxlDecoder()
{
    m_thread.SetStopEvent();
    m_feed->EndWaits(); // a wait for a paint ends now rather than after its 40 ms
    Wake();
    m_thread.StopThread(INFINITE);
    SoundOff();
    SetWindow(nullptr);
}

bool CDxlDecoder::Init()
{
    return m_stream.Prepare();
}

int CDxlDecoder::OpenStream(int bufferBytes)
{
    if (m_opened || bufferBytes < 65536 || bufferBytes > 64 * 1024 * 1024)
        return -1;
    if (!m_input.Create(kMaxFramesQueued, bufferBytes))
        return -1;
    // Room for the largest frame the ring can hold, and libavcodec's padding.
    m_scratchBytes = static_cast<size_t>(bufferBytes) + AV_INPUT_BUFFER_PADDING_SIZE;
    m_scratch.reset(new (std::nothrow) uint8_t[m_scratchBytes]);
    if (!m_scratch)
        return -1;
    m_opened = m_thread.StartThread([this] { return Run(); });
    return m_opened ? 0 : -1;
}

int CDxlDecoder::SetWindow(QWidget* window)
{
    if (m_surface) {
        CPictureWidget* old = m_surface;
        if (old->thread() == QThread::currentThread())
            delete old;
        else
            old->deleteLater();
    }
    m_surface = nullptr;
    if (!window)
        return 0;
    auto* surface = new CPictureWidget(window, m_feed, CPictureWidget::Empty::Hidden);
    surface->setObjectName(QStringLiteral("DexalonPicture"));
    {
        std::lock_guard lock(m_feed->mutex);
        if (!m_feed->picture.isNull())
            surface->PostPicture();
    }
    m_surface = surface;
    return 0;
}

void CDxlDecoder::SetDrawCallback(void* user, DXL_DrawCallback callback)
{
    std::lock_guard lock(m_callbackLock);
    m_drawUser = user;
    m_draw = callback;
}

void CDxlDecoder::SetUserDataCallback(void* user, DXL_UserDataCallback callback)
{
    std::lock_guard lock(m_callbackLock);
    m_userDataUser = user;
    m_userData = callback;
}

void CDxlDecoder::Wake()
{
    {
        std::lock_guard lock(m_wakeMutex);
        m_wakePending = true;
    }
    m_wakeCv.notify_one();
}

int CDxlDecoder::InputFrame(const void* data, int length, int type, uint32_t timeLow, uint32_t timeHigh)
{
    if (!m_opened || length < 0 || (length > 0 && !data))
        return -1;
    const _tagFrameHead head{static_cast<uint32_t>(type), length, uint64_t{timeHigh} << 32 | timeLow};
    if (!m_input.PutFrame(&head, data)) {
        ++m_framesRefused;
        return -3;
    }
    ++m_framesIn;
    Wake();
    return 0;
}

int CDxlDecoder::ResetBuffer()
{
    m_input.Reset();
    m_resetPending = true;
    Wake();
    return 0;
}

int CDxlDecoder::SetPlayMode(int mode)
{
    if (mode != DXL_PLAY_PLAYBACK && mode != DXL_PLAY_REALTIME && mode != DXL_PLAY_FLUENT)
        return -1;
    m_mode = mode;
    Wake();
    return 0;
}

int CDxlDecoder::SetDelayRange(int minMs, int maxMs)
{
    if (minMs < 0 || maxMs < minMs)
        return -1;
    m_delayMinMs = minMs;
    m_delayMaxMs = maxMs;
    return 0;
}

int CDxlDecoder::SetSpeed(int step)
{
    if (step < -4 || step > 4)
        return -1;
    m_speedStep = step;
    return 0;
}

void CDxlDecoder::SoundOn()
{
    std::lock_guard lock(m_audioLock);
    if (m_audio)
        return;
    m_audio = CreateAudioOut();
    if (!m_audio->Open(kVoiceSampleRate, 1)) {
        m_audio = CreateAudioOut(::AudioBackend::Null); // no device after all: stay silent
        m_audio->Open(kVoiceSampleRate, 1);
    }
    m_audio->SetVolume(m_volume);
}

void CDxlDecoder::SoundOff()
{
    std::unique_ptr<IAudioOut> audio;
    {
        std::lock_guard lock(m_audioLock);
        audio.swap(m_audio);
    }
    if (audio)
        audio->Close();
}

void CDxlDecoder::SetVolume(int volume)
{
    std::lock_guard lock(m_audioLock);
    m_volume = std::clamp(volume, 0, 100);
    if (m_audio)
        m_audio->SetVolume(m_volume);
}

const char* CDxlDecoder::AudioBackend()
{
    std::lock_guard lock(m_audioLock);
    return m_audio ? m_audio->BackendName() : "";
}

void CDxlDecoder::UpdateWindowSize()
{
    if (m_surface)
        m_surface->FitWindow();
}

void CDxlDecoder::Refresh()
{
    if (m_surface)
        m_surface->update();
}

int CDxlDecoder::Capture(const char* fileName)
{
    if (!fileName || !*fileName)
        return -1;
    const std::string path(fileName, strnlen(fileName, kMaxLocalPathBytes + 1));
    if (CheckLocalPath(path) != LocalPathFit::Fits)
        return -1;
    QImage picture;
    {
        std::lock_guard lock(m_pictureLock);
        picture = CleanPicture();
    }
    return WriteBmp24(picture, path) ? 0 : -1;
}

DxlStats CDxlDecoder::Stats() const
{
    DxlStats s;
    s.framesIn = m_framesIn;
    s.framesRefused = m_framesRefused;
    s.videoFrames = m_videoFrames;
    s.pictures = m_pictures;
    s.decodeErrors = m_decodeErrors;
    s.audioSamples = m_audioSamples;
    s.waits = m_waits;
    return s;
}

QImage CDxlDecoder::Picture()
{
    std::lock_guard lock(m_pictureLock);
    return CleanPicture();
}

QImage CDxlDecoder::CleanPicture()
{
    const AVFrame* kept = m_kept.Get();
    if (!kept || kept->width <= 0 || kept->height <= 0)
        return QImage();
    const int width = kept->width, height = kept->height;
    QImage picture(width, height, QImage::Format_RGB32);
    if (picture.isNull())
        return QImage();
    uint8_t* dst[4] = {picture.bits(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {static_cast<int>(picture.bytesPerLine()), 0, 0, 0};
    if (!m_keptScaler.Scale(*kept, width, height, AV_PIX_FMT_BGRA, dst, dstStride))
        return QImage();
    return picture;
}

// ---- The decoder thread ------------------------------------------------------

uint32_t CDxlDecoder::Run()
{
    MarkAsBatchWorker();
    // On this thread: the codec's context is large and zeroed when made,
    // which would cost the caller (a cell opening on the user-interface
    // thread) a millisecond or more. Without a codec every video frame
    // counts as a decoding error.
    m_stream.Open();
    _tagFrameHead head;
    while (!m_thread.WaitStopEvent(0)) {
        if (m_resetPending.exchange(false))
            ApplyReset();
        int waitMs = 0;
        if (TakeDueFrame(&head, &waitMs)) {
            Process(head);
            continue;
        }
        ++m_waits;
        std::unique_lock lock(m_wakeMutex);
        m_wakeCv.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return m_wakePending; });
        m_wakePending = false;
    }
    return 0;
}

void CDxlDecoder::ApplyReset()
{
    m_stream.Flush();
    m_waitKey = true;
    m_buffering = true;
    m_paceValid = false;
}

bool CDxlDecoder::TakeDueFrame(_tagFrameHead* head, int* waitMs)
{
    uint32_t type = 0;
    uint64_t ts = 0;
    if (!m_input.PeekFrameInfo(&type, &ts)) {
        m_buffering = true;
        *waitMs = kIdleWaitMs;
        return false;
    }
    const int mode = m_mode;
    if (mode == DXL_PLAY_PLAYBACK && m_paused) {
        *waitMs = kStepWaitMs;
        return false;
    }
    if (mode != DXL_PLAY_REALTIME) {
        double rate = 1.0;
        if (mode == DXL_PLAY_FLUENT) {
            uint32_t bufferedMs = 0;
            m_input.GetBufferedTime(&bufferedMs);
            if (m_buffering && bufferedMs < static_cast<uint32_t>(m_delayMinMs)) {
                *waitMs = kStepWaitMs;
                return false;
            }
            if (m_buffering)
                m_paceValid = false;
            m_buffering = false;
            // Above the window: drain the surplus at 4/3 speed.
            rate = bufferedMs >= static_cast<uint32_t>(m_delayMaxMs) && m_delayMaxMs > 0 ? 4.0 / 3.0 : 1.0;
        } else {
            rate = std::ldexp(1.0, m_speedStep);
        }
        const uint64_t now = NowUs();
        // A new base at the start, on a change of rate, and when the stamps
        // jump back or far ahead of the clock (a new recording, a seek).
        if (!m_paceValid || rate != m_paceRate || ts < m_paceBaseTs ||
            static_cast<double>(ts - m_paceBaseTs) > static_cast<double>(now - m_paceBaseUs) * rate + kPaceJumpUs) {
            m_paceValid = true;
            m_paceRate = rate;
            m_paceBaseTs = ts;
            m_paceBaseUs = now;
        }
        const uint64_t due = m_paceBaseUs + static_cast<uint64_t>(static_cast<double>(ts - m_paceBaseTs) / rate);
        if (due > now) {
            *waitMs = static_cast<int>(std::min<uint64_t>((due - now + 999) / 1000, kStepWaitMs));
            return false;
        }
    }
    if (!m_input.GetFrame(head, m_scratch.get(), static_cast<int32_t>(m_scratchBytes - AV_INPUT_BUFFER_PADDING_SIZE)))
        return false;
    memset(m_scratch.get() + head->length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    return true;
}

void CDxlDecoder::Process(const _tagFrameHead& head)
{
    if (head.length == 0) {
        m_playTimeMs = DXL_NO_PLAY_TIME; // the end marker
        return;
    }
    switch (head.kind) {
    case DXL_FRAME_VIDEO_KEY:
    case DXL_FRAME_VIDEO:
        DecodeVideo(head);
        break;
    case DXL_FRAME_AUDIO:
        PlayAudio(head);
        break;
    case DXL_FRAME_USER: {
        std::lock_guard lock(m_callbackLock);
        if (m_userData)
            m_userData(m_scratch.get(), head.length, head.kind, static_cast<uint32_t>(head.timeStamp),
                       static_cast<uint32_t>(head.timeStamp >> 32), m_userDataUser);
        break;
    }
    default:
        break;
    }
}

void CDxlDecoder::DecodeVideo(const _tagFrameHead& head)
{
    if (m_waitKey && head.kind != DXL_FRAME_VIDEO_KEY)
        return; // nothing to decode against before a key frame
    m_waitKey = false;
    ++m_videoFrames;
    if (!m_stream.IsOpen()) {
        ++m_decodeErrors;
        return;
    }
    const bool taken =
        m_stream.Decode(m_scratch.get(), head.length, static_cast<int64_t>(head.timeStamp), [&](AVFrame& frame) {
            if (frame.decode_error_flags)
                ++m_decodeErrors;
            ShowPicture(&frame, head.timeStamp);
        });
    if (!taken)
        ++m_decodeErrors;
    m_playTimeMs = m_clock.MsOfDay(head.timeStamp);
}

void CDxlDecoder::ShowPicture(AVFrame* frame, uint64_t timeUs)
{
    const int width = frame->width, height = frame->height;
    if (width <= 0 || height <= 0)
        return;
    // Live, two frames arriving together: the window paints the earlier
    // picture before this one replaces it, so none goes unseen. Playback at
    // a higher speed makes pictures faster than a screen shows them and
    // keeps its pace instead.
    if (m_mode != DXL_PLAY_PLAYBACK)
        m_feed->AwaitShown();
    QSize target;
    {
        std::lock_guard lock(m_feed->mutex);
        target = m_feed->target;
    }
    // The picture is converted straight to the size the window shows it
    // at, so painting it is a plain copy on the user-interface thread
    // rather than a scaling of every picture there.
    const bool fit = target.width() > 0 && target.height() > 0 && target.width() <= kMaxShownSide &&
                     target.height() <= kMaxShownSide && target != QSize(width, height);
    const int shownWidth = fit ? target.width() : width;
    const int shownHeight = fit ? target.height() : height;
    QImage shown;
    {
        std::lock_guard lock(m_pictureLock);
        // The next of two pictures: by the time it comes round again the
        // window holds the later one, so writing it neither copies nor
        // allocates (unless a paint still holds it).
        m_nextBuffer = (m_nextBuffer + 1) % kPictureBuffers;
        // A change of size takes up the spare of that size, or keeps the
        // buffer as the spare (freeing an older one) and makes a new one.
        const QSize shownSize(shownWidth, shownHeight);
        QImage& buffer = m_buffers[m_nextBuffer];
        if (buffer.size() != shownSize) {
            QImage& spare = m_spareBuffers[m_nextBuffer];
            if (!buffer.isNull())
                spare.swap(buffer);
            if (buffer.size() != shownSize)
                buffer = QImage(shownSize, QImage::Format_RGB32);
        }
        if (buffer.isNull())
            return;
        uint8_t* dst[4] = {buffer.bits(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {static_cast<int>(buffer.bytesPerLine()), 0, 0, 0};
        if (m_scalerSizes[m_lastScaler] != shownSize)
            m_lastScaler = 1 - m_lastScaler; // the other one: of this size, or the older
        m_scalerSizes[m_lastScaler] = shownSize;
        if (!m_scalers[m_lastScaler].Scale(*frame, shownWidth, shownHeight, AV_PIX_FMT_BGRA, dst, dstStride))
            return;
        // Capture converts the decoded frame itself when asked, so it has
        // the video's size and none of the drawing; without memory for the
        // reference it finds no picture rather than a wrong one. The
        // decoder's reference is taken over rather than copied: a copy
        // allocates a reference for every plane at every picture, which many
        // decoders at once pay for in the allocator.
        m_kept.Take(frame);
        // The picture leaves its slot while it is drawn on, so the drawing
        // needs no copy of it.
        shown.swap(buffer);
    }
    const uint64_t number = ++m_pictures;
    {
        std::lock_guard lock(m_callbackLock);
        if (m_draw) {
            QPainter painter(&shown);
            // The drawing is made in the video's own coordinates.
            if (fit)
                painter.scale(static_cast<double>(shownWidth) / width, static_cast<double>(shownHeight) / height);
            m_draw(&painter, width, height, static_cast<uint32_t>(timeUs), static_cast<uint32_t>(timeUs >> 32),
                   static_cast<uint32_t>(number), 0, m_drawUser);
        }
    }
    {
        std::lock_guard lock(m_pictureLock);
        m_buffers[m_nextBuffer] = shown;
    }
    Deliver(shown);
}

void CDxlDecoder::Deliver(const QImage& picture)
{
    std::lock_guard lock(m_feed->mutex);
    m_feed->picture = picture;
    if (m_feed->widget)
        m_feed->widget->PostPicture();
}

void CDxlDecoder::PlayAudio(const _tagFrameHead& head)
{
    std::lock_guard lock(m_audioLock);
    if (!m_audio)
        return;
    m_pcm.clear();
    const size_t samples = m_voice.DecodeFrame(m_scratch.get(), static_cast<size_t>(head.length), &m_pcm);
    if (samples) {
        m_audio->Write(m_pcm.data(), samples);
        m_audioSamples += samples;
    }
}
