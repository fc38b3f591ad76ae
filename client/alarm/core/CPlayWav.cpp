#include "client/alarm/core/CPlayWav.h"

#include "base/TickClock.h"

#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

std::unique_ptr<IAudioOut> DefaultOutput()
{
    const char* choice = std::getenv("ZUQ_AUDIO");
    if (choice && std::strcmp(choice, "null") == 0)
        return CreateAudioOut(AudioBackend::Null);
    return CreateAudioOut(AudioBackend::Auto);
}

} // namespace

CPlayWav::CPlayWav(OutputFactory factory) : m_factory(factory ? std::move(factory) : OutputFactory(&DefaultOutput)) {}

CPlayWav::~CPlayWav()
{
    CloseDevice();
    delete m_timer;
}

bool CPlayWav::Play(const std::string& file, NotifyFn notify)
{
    WaveSound sound;
    std::string error;
    if (!ReadWaveFile(file, &sound, &error)) {
        m_error = file + ": " + error;
        return false;
    }
    Stop();
    if (!m_out)
        m_out = m_factory();
    if (!m_out) {
        m_error = "no audio output";
        return false;
    }
    if (m_openRate != sound.sampleRate || m_openChannels != sound.channels) {
        m_out->Close();
        m_openRate = m_openChannels = 0;
        if (!m_out->Open(sound.sampleRate, sound.channels)) {
            m_error = file + ": the audio output cannot play this format";
            return false;
        }
        m_openRate = sound.sampleRate;
        m_openChannels = sound.channels;
    }
    m_error.clear();
    m_sound = std::move(sound);
    m_fed = 0;
    m_startTick = GetTickCount();
    m_notify = std::move(notify);
    m_playing = true;
    m_played.push_back(file);
    Poll();
    if (m_timer && m_playing)
        m_timer->start();
    return true;
}

void CPlayWav::Stop()
{
    m_playing = false;
    if (m_timer)
        m_timer->stop(); // nothing to feed: no wake until the next play
    m_notify = nullptr;
    m_sound.samples.clear();
    m_fed = 0;
}

void CPlayWav::CloseDevice()
{
    Stop();
    if (m_out)
        m_out->Close();
    m_out.reset();
    m_openRate = m_openChannels = 0;
}

void CPlayWav::Poll()
{
    if (!m_playing)
        return;
    const DWORD elapsed = GetTickCount() - m_startTick;
    const uint64_t frameLimit =
        static_cast<uint64_t>(elapsed + kAheadMs) * static_cast<uint64_t>(m_sound.sampleRate) / 1000;
    const size_t limit = static_cast<size_t>(std::min<uint64_t>(frameLimit * m_sound.channels, m_sound.samples.size()));
    if (limit > m_fed && m_out) {
        m_out->Write(m_sound.samples.data() + m_fed, limit - m_fed);
        m_fed = limit;
    }
    if (elapsed < m_sound.DurationMs())
        return;
    // The file has played: the notify may start the next play at once.
    NotifyFn notify = std::move(m_notify);
    Stop();
    if (notify)
        notify(1);
}

void CPlayWav::UseTimer(bool on)
{
    if (!on) {
        delete m_timer;
        m_timer = nullptr;
        return;
    }
    if (m_timer)
        return;
    m_timer = new QTimer();
    m_timer->setInterval(40);
    QObject::connect(m_timer, &QTimer::timeout, [this] { Poll(); });
    if (m_playing)
        m_timer->start();
}

bool CPlayWav::IsTimerRunning() const
{
    return m_timer && m_timer->isActive();
}
