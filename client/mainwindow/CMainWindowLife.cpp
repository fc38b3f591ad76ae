#include "client/mainwindow/CMainWindowLife.h"

#include "client/mainwindow/CZuqClientDlg.h"
#include "client/session/CLoginSession.h"

CMainWindowLife::CMainWindowLife(CLoginSession& session, CZuqClientDlg& window) : m_session(session), m_window(window)
{
}

CMainWindowLife::~CMainWindowLife()
{
    ShutDown();
}

void CMainWindowLife::Start()
{
    if (m_started)
        return;
    m_started = true;
    // The login's channels open, its callbacks target the session.
    m_session.Start();
    m_window.OnInitDialog();
}

void CMainWindowLife::SetShutdownTrace(std::function<void(const char*)> trace)
{
    m_trace = std::move(trace);
    m_window.SetShutdownTrace(m_trace);
}

void CMainWindowLife::Trace(const char* step)
{
    if (m_trace)
        m_trace(step);
}

void CMainWindowLife::ShutDown()
{
    if (!m_started || m_ended)
        return;
    m_ended = true;
    // From here no callback posts to the session, even one already running,
    // and no held alarm record is handed on to the panes going.
    m_session.StopDelivery();
    m_window.EndInteraction();
    // No status batch, alarm or server message comes once the channels are
    // closed (each close joins its thread).
    m_session.CloseChannels();
    Trace("server channels");
    m_window.ReleaseChildren();
    m_session.LogOut();
    Trace("logout");
    m_window.EndSoundAndTimers();
}
