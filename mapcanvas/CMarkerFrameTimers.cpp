#include "mapcanvas/CMarkerFrameTimers.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// A frame of marker updates: at most five pictures a second from positions
// (each vehicle reports about once a second; a thousand of them moving are
// a thousand symbols and labels a picture).
constexpr int kMarkerFrameMs = 200;

// Milliseconds to the next whole multiple of periodMs on the monotonic
// clock that Qt's timers run on (1 to periodMs): the beat the window's
// other periodic timers keep (platform/ui's beat timer), so a frame or a
// flash wakes the thread together with them. Qt's coarse timers put an
// expiry near a beat exactly on it.
int MsToBeat(int periodMs)
{
    periodMs = std::max(1, periodMs);
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return periodMs - static_cast<int>(now % periodMs);
}

} // namespace

CMarkerFrameTimers::CMarkerFrameTimers(QObject* parent, Calls calls)
    : m_calls(std::move(calls)), m_flash(new QTimer(parent)), m_frame(new QTimer(parent))
{
    // A flash repaints the markers in alarm only; with none it stops until
    // a marker's alarm starts it again.
    m_flash->setSingleShot(true);
    QObject::connect(m_flash, &QTimer::timeout, m_flash, [this] { Flash(); });
    m_frame->setSingleShot(true);
    QObject::connect(m_frame, &QTimer::timeout, m_frame, [this] { m_calls.frame(); });
}

void CMarkerFrameTimers::Flash()
{
    const bool anyAlarm = m_calls.anyAlarm();
    m_flashOn = anyAlarm ? !m_flashOn : true;
    m_calls.flashed();
    if (anyAlarm)
        m_flash->start(MsToBeat(m_flashMs));
}

void CMarkerFrameTimers::RequestFrame()
{
    // On the frame beat at least half a frame away: with the other timers
    // of the window on the same beats the thread wakes once for them all.
    if (!m_frame->isActive()) {
        int ms = MsToBeat(kMarkerFrameMs);
        if (ms < kMarkerFrameMs / 2)
            ms += kMarkerFrameMs;
        m_frame->start(ms);
    }
}

void CMarkerFrameTimers::CancelFrame()
{
    m_frame->stop();
}

bool CMarkerFrameTimers::FramePending() const
{
    return m_frame->isActive();
}

void CMarkerFrameTimers::StartFlash()
{
    if (m_flashMs > 0 && !m_flash->isActive())
        m_flash->start(MsToBeat(m_flashMs));
}

void CMarkerFrameTimers::SetFlashIntervalMs(int ms)
{
    m_flashMs = std::max(0, ms);
    if (ms > 0) {
        if (m_flash->isActive())
            m_flash->start(MsToBeat(m_flashMs));
        else
            StartFlash();
    } else {
        m_flash->stop();
        // A marker in alarm left hollow shows full again.
        if (!m_flashOn)
            RequestFrame();
        m_flashOn = true;
    }
}

bool CMarkerFrameTimers::FlashRunning() const
{
    return m_flash->isActive();
}
