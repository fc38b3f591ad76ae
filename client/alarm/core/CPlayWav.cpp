/*
 * Plays a wave file by handing its samples to an audio output in slices and judging the end by the
 * tick clock, not by the device. Play loads the sound, opens the output if the format changed,
 * notes the start tick and feeds the first slice; Poll, called by the timer or from outside, feeds
 * the rest and at the end calls the notify. m_playing, m_sound, m_fed and m_startTick describe one
 * play, and Stop ends it while leaving the output open for the next.
 */
#include "client/alarm/core/CPlayWav.h"

#include "base/TickClock.h"

#include <QTimer>

#include <sys/stat.h>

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
    // CloseDevice reaches m_timer through Stop, so the timer has to be deleted after it.
    CloseDevice();
    delete m_timer;
}

std::shared_ptr<const WaveSound> CPlayWav::LoadSound(const std::string& file, std::string* error)
{
    // The stat comes before the read, so a file rewritten between the two is kept under its
    // earlier stamp and read again next time.
    struct stat info {};
    const bool known = ::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    const int64_t mtimeNs = known ? static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec : 0;
    if (known && m_kept.sound && m_kept.path == file && m_kept.size == static_cast<uint64_t>(info.st_size) &&
        m_kept.mtimeNs == mtimeNs && m_kept.device == static_cast<uint64_t>(info.st_dev) &&
        m_kept.inode == static_cast<uint64_t>(info.st_ino))
        return m_kept.sound;
    // Missing, replaced or changed: read (and check) it as the first time.
    m_kept = KeptSound();
    auto sound = std::make_shared<WaveSound>();
    if (!ReadWaveFile(file, sound.get(), error))
        return nullptr;
    // What is not a regular file, or could not be examined, is never kept, as nothing would show a
    // later change.
    if (known) {
        m_kept.path = file;
        m_kept.size = static_cast<uint64_t>(info.st_size);
        m_kept.mtimeNs = mtimeNs;
        m_kept.device = static_cast<uint64_t>(info.st_dev);
        m_kept.inode = static_cast<uint64_t>(info.st_ino);
        m_kept.sound = sound;
    }
    return sound;
}

bool CPlayWav::Play(const std::string& file, NotifyFn notify)
{
    std::string error;
    // Loading comes before Stop, so an unreadable file leaves a sound already playing untouched.
    std::shared_ptr<const WaveSound> sound = LoadSound(file, &error);
    if (!sound) {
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
    if (m_openRate != sound->sampleRate || m_openChannels != sound->channels) {
        m_out->Close();
        // Cleared before Open, so after a failure the next Play tries to open again instead of
        // taking the old format for current.
        m_openRate = m_openChannels = 0;
        if (!m_out->Open(sound->sampleRate, sound->channels)) {
            m_error = file + ": the audio output cannot play this format";
            return false;
        }
        m_openRate = sound->sampleRate;
        m_openChannels = sound->channels;
    }
    m_error.clear();
    m_sound = std::move(sound);
    m_fed = 0;
    m_startTick = GetTickCount();
    m_notify = std::move(notify);
    m_playing = true;
    if (m_played.size() >= kKeptPlays)
        m_played.erase(m_played.begin());
    m_played.push_back(file);
    ++m_playCount;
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
    m_sound.reset();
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
    if (!m_playing || !m_sound)
        return;
    const WaveSound& sound = *m_sound;
    // Unsigned subtraction stays right when the tick count wraps past zero.
    const DWORD elapsed = GetTickCount() - m_startTick;
    const uint64_t frameLimit =
        static_cast<uint64_t>(elapsed + kAheadMs) * static_cast<uint64_t>(sound.sampleRate) / 1000;
    // At 8000 Hz stereo and no time elapsed this is 500 * 8000 / 1000 = 4000 frames, so 8000
    // samples, or the whole sound if shorter. Counting in frames never splits a channel pair.
    const size_t limit = static_cast<size_t>(std::min<uint64_t>(frameLimit * sound.channels, sound.samples.size()));
    if (limit > m_fed && m_out) {
        m_out->Write(sound.samples.data() + m_fed, limit - m_fed);
        m_fed = limit;
    }
    if (elapsed < sound.DurationMs())
        return;
    // The file has played: the notify may start the next play at once.
    NotifyFn notify = std::move(m_notify);
    // Stop must precede the notify: run afterwards, it would wipe the play that the notify has
    // just started.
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
