#include "media/audio/AudioOutQt.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QMediaDevices>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_noticeMutex;
QtMessageHandler g_previousHandler = nullptr;
std::atomic<bool> g_soundOffTold{false};

// The one line: the program that says it, then the news in plain words.
QString SoundOffNotice()
{
    QString program = QCoreApplication::applicationName();
    if (program.isEmpty())
        program = QString::fromLocal8Bit(program_invocation_short_name);
    return program + QStringLiteral(": sound is off: no sound server is running, so alarms, live sound and voice "
                                    "talk stay silent.");
}

// Set while this copy's handler passes a message on. The libraries that
// play sound each carry a copy of this handler, so two copies installed in
// turn can name each other as the handler before: a message coming back to
// a copy that is passing it on is printed, not passed round again (which
// would keep the thread turning for ever).
thread_local bool t_passing = false;

void SoundServerNotice(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler previous;
    {
        std::lock_guard lock(g_noticeMutex);
        previous = g_previousHandler;
    }
    if (t_passing)
        previous = nullptr;
    struct Passing {
        bool was = t_passing;
        Passing() { t_passing = true; }
        ~Passing() { t_passing = was; }
    } passing;
    auto pass = [&](QtMsgType t, const QString& text) {
        if (previous)
            previous(t, context, text);
        else
            fprintf(stderr, "%s\n", qFormatLogMessage(t, context, text).toLocal8Bit().constData());
    };
    if (!message.startsWith(QLatin1String("PulseAudioService:"))) {
        pass(type, message);
        return;
    }
    // A line of the program's log on the terminal, like the other lines
    // there, named by the program: the operator's language is the windows'.
    if (!g_soundOffTold.exchange(true))
        pass(QtWarningMsg, SoundOffNotice());
}

} // namespace

void InstallSoundServerNotice()
{
    std::lock_guard lock(g_noticeMutex);
    const QtMessageHandler current = qInstallMessageHandler(SoundServerNotice);
    if (current != SoundServerNotice)
        g_previousHandler = current;
}

CAudioRingDevice::CAudioRingDevice(size_t capacitySamples) : m_ring(capacitySamples) {}

size_t CAudioRingDevice::Put(const int16_t* samples, size_t count)
{
    std::lock_guard lock(m_mutex);
    const size_t n = std::min(count, m_ring.size() - m_count);
    for (size_t i = 0; i < n; ++i)
        m_ring[(m_read + m_count + i) % m_ring.size()] = samples[i];
    m_count += n;
    return n;
}

size_t CAudioRingDevice::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

qint64 CAudioRingDevice::bytesAvailable() const
{
    return 1 << 20; // never at an end: silence fills the gaps
}

qint64 CAudioRingDevice::readData(char* data, qint64 maxSize)
{
    const size_t want = static_cast<size_t>(maxSize) / 2;
    auto* out = reinterpret_cast<int16_t*>(data);
    const int volume = m_volume;
    std::lock_guard lock(m_mutex);
    const size_t n = std::min(want, m_count);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(m_ring[(m_read + i) % m_ring.size()] * volume / 100);
    m_read = (m_read + n) % m_ring.size();
    m_count -= n;
    std::memset(out + n, 0, (want - n) * 2);
    return static_cast<qint64>(want * 2);
}

AudioOutQt::~AudioOutQt()
{
    Close();
}

bool AudioOutQt::HasOutputDevice()
{
    InstallSoundServerNotice();
    return QCoreApplication::instance() && !QMediaDevices::defaultAudioOutput().isNull();
}

bool AudioOutQt::Open(int sampleRate, int channels)
{
    Close();
    if (!HasOutputDevice() || sampleRate <= 0 || channels <= 0)
        return false;
    m_written = 0;
    m_dropped = 0;
    const bool started = m_thread.Start([&](QObject*) {
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(channels);
        format.setSampleFormat(QAudioFormat::Int16);
        m_ring = new CAudioRingDevice(static_cast<size_t>(sampleRate * channels));
        m_ring->SetVolume(m_volume);
        m_ring->open(QIODevice::ReadOnly);
        m_sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), format);
        m_sink->setBufferSize(sampleRate * channels * 2 / 5); // 200 ms
        m_sink->start(m_ring);
        return m_sink->error() == QAudio::NoError;
    });
    if (!started)
        Close();
    return started;
}

void AudioOutQt::Close()
{
    m_thread.Stop([this] {
        if (m_sink)
            m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
        delete m_ring;
        m_ring = nullptr;
    });
}

size_t AudioOutQt::Write(const int16_t* samples, size_t count)
{
    if (!samples || !m_ring)
        return 0;
    const size_t n = m_ring->Put(samples, count);
    m_written += n;
    m_dropped += count - n;
    return n;
}

size_t AudioOutQt::Queued() const
{
    return m_ring ? m_ring->Count() : 0;
}

void AudioOutQt::SetVolume(int percent)
{
    m_volume = std::clamp(percent, 0, 100);
    if (m_ring)
        m_ring->SetVolume(m_volume);
}
