#pragma once

#include <functional>

class CLoginSession;
class CZuqClientDlg;

// The life of a login session under its main window, run by whoever made
// both (the start, and the window tests the same way): the session starts
// before the window's own start, and its shut-down steps run between the
// window's, so nothing is delivered to a window going and no channel
// outlives the panes it feeds. The window only watches the session.
class CMainWindowLife {
public:
    CMainWindowLife(CLoginSession& session, CZuqClientDlg& window);
    // Runs what is left of the shut-down.
    ~CMainWindowLife();
    CMainWindowLife(const CMainWindowLife&) = delete;
    CMainWindowLife& operator=(const CMainWindowLife&) = delete;

    // The session's channels open and its callbacks target it; then the
    // window's start. Runs once.
    void Start();
    // The ordered shut-down of both; runs once, and only after Start.
    void ShutDown();
    // Each step of the shut-down is named to trace as it ends (tests).
    void SetShutdownTrace(std::function<void(const char*)> trace);

private:
    void Trace(const char* step);

    CLoginSession& m_session;
    CZuqClientDlg& m_window;
    std::function<void(const char*)> m_trace;
    bool m_started = false;
    bool m_ended = false;
};
