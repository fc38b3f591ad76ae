// The life of a client session: the start-up of the process (folders,
// templates, debug log, language, skin, server client library, the
// single-instance guard), the modal login dialog, the per-login start of
// the outside libraries, the main window, and the shut-down in reverse.
//
// InitInstance runs the whole session and returns when it has ended (the
// program then ends); ExitInstance releases what belongs to the process and
// restarts the program when a theme change asked for it. User-interface
// thread only.
#pragma once

#include "base/WinTypes.h"
#include "common/CScopedRegistration.h"
#include "serverclient/include/VaderIdLife.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDlgLogin;
class IAccountPicker;
class CSingleInstance;
class CStyleSheetSkinHost;
class CWebGeocoder;
class QWidget;

class CClientSession : public QObject {
    Q_OBJECT
public:
    // accounts: the login dialog's account list (kept, not owned; it
    // outlives the session).
    explicit CClientSession(IAccountPicker& accounts);
    ~CClientSession() override;

    // The whole session; false when it ended before a login.
    bool InitInstance();
    // Process clean-up; returns the exit code.
    int ExitInstance();

    // Called with the login dialog right before it runs (tests drive it).
    static void SetLoginDialogHook(std::function<void(CDlgLogin*)> hook);
    // Runs the main window of the session until it ends. Unset: the
    // session's summary window (or, without a display, the summary printed
    // to standard output).
    static void SetMainWindowRunner(std::function<void()> runner);

    // The tick count of the operator's last key or mouse-button release
    // since the login, or of the login when there was none.
    static DWORD GetLastActivityTick();

    // What the start did, one entry a step (tests and the debug log).
    const std::vector<std::string>& Steps() const { return m_steps; }
    // "Loaded N devices (M online) in G groups, S alarm shields, K map marks".
    static std::string LoadedSummary();

protected:
    // Message pre-translation: activity ticks, then the recorder pages and
    // the terminal parameter pages.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Step(const std::string& text);
    void StartBrevant();
    bool GuardSingleInstance();
    void StartLoggedInSession();
    void ReturnFreedMemory();
    void RunMainWindow();
    void EndSession();

    IAccountPicker& m_accounts;
    std::vector<std::string> m_steps;
    std::unique_ptr<CSingleInstance> m_instance;
    // The skin's loader while the session runs (the main window puts its
    // own in place while it runs).
    std::unique_ptr<CStyleSheetSkinHost> m_skin;
    void* m_mediaContext = nullptr;
    // The map viewer's web look-ups while the session runs.
    std::shared_ptr<CWebGeocoder> m_geocoder;
    // The server client library's start (ended when the login is cancelled,
    // another instance runs, or the session ends) and the login the login
    // window handed on (logged out first when the session ends).
    CVaderLibrary m_library;
    CDirLogin m_login;
    // The local recording library's start, ended with the session (its
    // recordings closed and renamed), and the map viewer's.
    CScopedRegistration m_recordings;
    CScopedRegistration m_viewer;
};
