#include "AudioQt.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <deque>
#include <mutex>
#include <vector>

namespace pavrel {

namespace {

QAudioFormat VoiceFormat()
{
    QAudioFormat format;
    format.setSampleRate(8000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// Runs the Qt device objects on a thread of their own with an event loop:
// the host's threads never wait for the GUI thread.
class CQtAudioThread {
public:
    CQtAudioThread()
    {
        m_thread.start();
        m_context = new QObject;
        m_context->moveToThread(&m_thread);
    }
    ~CQtAudioThread()
    {
        QMetaObject::invokeMethod(
            m_context, [ctx = m_context] { delete ctx; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    template <typename F>
    void Run(F f)
    {
        QMetaObject::invokeMethod(m_context, std::move(f), Qt::BlockingQueuedConnection);
    }
    QObject* Context() { return m_context; }

private:
    QThread m_thread;
    QObject* m_context = nullptr;
};

class CAudioOutQt : public IAudioOut {
public:
    ~CAudioOutQt() override { Close(); }
    bool Open(DoneFn done) override
    {
        Close();
        m_done = std::move(done);
        m_worker = std::make_unique<CQtAudioThread>();
        bool ok = false;
        m_worker->Run([&] {
            m_sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), VoiceFormat());
            m_sink->setBufferSize(8000 * 2 / 5); // 200 ms
            m_io = m_sink->start();
            ok = m_io != nullptr;
            m_timer = new QTimer;
            QObject::connect(m_timer, &QTimer::timeout, [this] { Pump(); });
            m_timer->start(10);
            m_sink->setVolume(m_volume);
        });
        if (!ok)
            Close();
        return ok;
    }
    void Write(int index, const uint8_t* pcm, int bytes) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back({index, std::vector<uint8_t>(pcm, pcm + bytes)});
    }
    void Close() override
    {
        if (!m_worker)
            return;
        m_worker->Run([this] {
            delete m_timer;
            m_timer = nullptr;
            if (m_sink)
                m_sink->stop();
            delete m_sink;
            m_sink = nullptr;
            m_io = nullptr;
        });
        m_worker.reset();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.clear();
    }
    void SetVolume(int percent) override
    {
        m_volume = percent / 100.0;
        if (m_worker)
            m_worker->Run([this] {
                if (m_sink)
                    m_sink->setVolume(m_volume);
            });
    }

private:
    // Device thread: hands queued buffers to the sink as it has room.
    void Pump()
    {
        for (;;) {
            std::pair<int, std::vector<uint8_t>> item;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_queue.empty() || !m_sink || m_sink->bytesFree() < qsizetype(m_queue.front().second.size()))
                    return;
                item = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_io->write(reinterpret_cast<const char*>(item.second.data()), qint64(item.second.size()));
            m_done(item.first);
        }
    }

    DoneFn m_done;
    std::unique_ptr<CQtAudioThread> m_worker;
    QAudioSink* m_sink = nullptr;
    QIODevice* m_io = nullptr;
    QTimer* m_timer = nullptr;
    std::mutex m_mutex;
    std::deque<std::pair<int, std::vector<uint8_t>>> m_queue;
    double m_volume = 1.0;
};

class CAudioInQt : public IAudioIn {
public:
    ~CAudioInQt() override { Close(); }
    bool Open(int blockBytes, DataFn data) override
    {
        Close();
        if (blockBytes <= 0)
            return false;
        m_data = std::move(data);
        m_block = blockBytes;
        m_worker = std::make_unique<CQtAudioThread>();
        bool ok = false;
        m_worker->Run([&] {
            m_source = new QAudioSource(QMediaDevices::defaultAudioInput(), VoiceFormat());
            m_io = m_source->start();
            ok = m_io != nullptr;
            if (ok)
                QObject::connect(m_io, &QIODevice::readyRead, [this] { Drain(); });
        });
        if (!ok)
            Close();
        return ok;
    }
    void Close() override
    {
        if (!m_worker)
            return;
        m_worker->Run([this] {
            if (m_source)
                m_source->stop();
            delete m_source;
            m_source = nullptr;
            m_io = nullptr;
        });
        m_worker.reset();
    }

private:
    void Drain()
    {
        m_pending.append(m_io->readAll());
        while (m_pending.size() >= m_block) {
            m_data(reinterpret_cast<const uint8_t*>(m_pending.constData()), m_block);
            m_pending.remove(0, m_block);
        }
    }

    DataFn m_data;
    int m_block = 0;
    std::unique_ptr<CQtAudioThread> m_worker;
    QAudioSource* m_source = nullptr;
    QIODevice* m_io = nullptr;
    QByteArray m_pending;
};

} // namespace

std::unique_ptr<IAudioOut> CreateAudioOutQt()
{
    if (!QCoreApplication::instance() || QMediaDevices::audioOutputs().isEmpty())
        return nullptr;
    return std::make_unique<CAudioOutQt>();
}

std::unique_ptr<IAudioIn> CreateAudioInQt()
{
    if (!QCoreApplication::instance() || QMediaDevices::audioInputs().isEmpty())
        return nullptr;
    return std::make_unique<CAudioInQt>();
}

} // namespace pavrel
