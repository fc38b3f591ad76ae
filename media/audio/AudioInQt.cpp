/*
 * Captures from the default input device on the object's own thread. Start builds the source there
 * and connects its readyRead signal to ReadAvailable, which drains the device into the callback;
 * Stop tears the source down on that same thread.
 */
#include "media/audio/AudioInQt.h"

#include "media/audio/AudioOut.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>

#include <vector>

AudioInQt::~AudioInQt()
{
    Stop();
}

bool AudioInQt::HasInputDevice()
{
    InstallSoundServerNotice();
    return QCoreApplication::instance() && !QMediaDevices::defaultAudioInput().isNull();
}

bool AudioInQt::Start(int sampleRate, ChunkCallback callback)
{
    Stop();
    if (!HasInputDevice() || sampleRate <= 0 || !callback)
        return false;
    // The callback, counter and chunk size must be in place before the thread starts, because
    // ReadAvailable uses them there.
    m_callback = std::move(callback);
    m_captured = 0;
    // At 8000 Hz this is 8000 * 2 / 25 = 640 bytes, or 320 samples.
    m_chunkBytes = static_cast<size_t>(sampleRate) * 2 / 25; // 40 ms
    const bool started = m_thread.Start([&](QObject* context) {
        QAudioFormat format;
        format.setSampleRate(sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        m_source = new QAudioSource(QMediaDevices::defaultAudioInput(), format);
        m_source->setBufferSize(static_cast<qsizetype>(m_chunkBytes * 2));
        m_device = m_source->start();
        const bool ok = m_device && m_source->error() == QAudio::NoError;
        if (ok)
            QObject::connect(m_device, &QIODevice::readyRead, context, [this] { ReadAvailable(); });
        return ok;
    });
    if (!started)
        Stop();
    return started;
}

void AudioInQt::ReadAvailable()
{
    std::vector<char> bytes(m_chunkBytes);
    for (;;) {
        // The mask rounds an odd chunk size down, so a read never asks for half a sample.
        const qint64 n = m_device->read(bytes.data(), static_cast<qint64>(bytes.size()) & ~qint64(1));
        if (n <= 0)
            return;
        m_callback(reinterpret_cast<const int16_t*>(bytes.data()), static_cast<size_t>(n / 2));
        m_captured += static_cast<uint64_t>(n / 2);
    }
}

void AudioInQt::Stop()
{
    if (!m_thread.IsRunning())
        return;
    m_thread.Stop([this] {
        if (m_source)
            m_source->stop();
        delete m_source;
        m_source = nullptr;
        m_device = nullptr;
    });
    // Released only after the thread has stopped, since ReadAvailable calls it.
    m_callback = nullptr;
}
