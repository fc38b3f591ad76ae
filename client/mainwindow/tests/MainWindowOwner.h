#pragma once

// A main window over a login session of its own, built, started and shut
// down the way the start does it: the session first, the window over it,
// and CMainWindowLife running both. Held like a pointer to the window.
#include "client/karvela/StartSettings.h"
#include "client/mainwindow/CMainWindowLife.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/model/CClientModel.h"
#include "client/session/CLoginSession.h"

#include <memory>

class CMainWindowOwner {
public:
    CMainWindowOwner() = default;
    CMainWindowOwner(const CClientModel& model, const CMainServices& services) { Make(model, services); }

    // A new session and window over model (the one held before goes first),
    // with the settings of the settings files.
    void Make(const CClientModel& model, const CMainServices& services)
    {
        m_parts.reset();
        m_parts = std::make_unique<Parts>(model, services);
    }
    // The session's start, then the window's.
    void Start() { m_parts->life.Start(); }
    // The ordered shut-down of both (the window stays until reset).
    void ShutDown() { m_parts->life.ShutDown(); }
    void reset() { m_parts.reset(); }

    CMainWindowLife& Life() const { return m_parts->life; }
    CZuqClientDlg* get() const { return m_parts ? &m_parts->window : nullptr; }
    CZuqClientDlg* operator->() const { return get(); }
    CZuqClientDlg& operator*() const { return m_parts->window; }
    explicit operator bool() const { return m_parts != nullptr; }

private:
    // Declared in the order they are made; the life's shut-down runs first
    // as they go.
    struct Parts {
        Parts(const CClientModel& model, const CMainServices& services)
            : session(model, ReadSessionSettings()), window(session, services, &ReadSessionSettings),
              life(session, window)
        {
        }
        CLoginSession session;
        CZuqClientDlg window;
        CMainWindowLife life;
    };
    std::unique_ptr<Parts> m_parts;
};
