// The thread a Qt Multimedia backend's sink or source lives on (AudioOutQt,
// AudioInQt): Start runs the backend's set-up there, Stop its tear-down,
// then ends the thread. A context object on the thread is the receiver of
// the backend's connections.
//
// Threads: Start and Stop on the owner's thread; each returns after the
// function it ran on the audio thread has returned. The owner calls Stop
// before it goes.
#pragma once

#include <QThread>

#include <functional>

class AudioThreadQt {
public:
    bool IsRunning() const { return m_context != nullptr; }
    // Starts the thread and runs `setUp` on it with the thread's context
    // object; returns what `setUp` returns. The thread runs on either way:
    // a failed set-up is undone by Stop.
    bool Start(const std::function<bool(QObject* context)>& setUp);
    // Runs `tearDown` on the thread, then ends it. Nothing when not running.
    void Stop(const std::function<void()>& tearDown);

private:
    QThread m_thread;
    QObject* m_context = nullptr; // lives on m_thread
};
