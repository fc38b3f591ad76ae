/*
 * Runs the caller's functions on a worker thread through a context object living there.
 */
#include "media/audio/AudioThreadQt.h"

bool AudioThreadQt::Start(const std::function<bool(QObject* context)>& setUp)
{
    m_context = new QObject();
    m_context->moveToThread(&m_thread);
    m_thread.start();
    bool started = false;
    // The blocking call keeps the captured references valid; made from the audio thread itself, it
    // would deadlock.
    QMetaObject::invokeMethod(
        m_context, [&] { started = setUp(m_context); }, Qt::BlockingQueuedConnection);
    return started;
}

void AudioThreadQt::Stop(const std::function<void()>& tearDown)
{
    if (!m_context)
        return;
    QMetaObject::invokeMethod(
        m_context, [&] { tearDown(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_context;
    m_context = nullptr;
}
