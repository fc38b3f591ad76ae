// The client's end on a signal of the system takes the road of the
// operator's close: SIGTERM (a shutdown, a service manager, kill), SIGINT
// (Ctrl+C in a terminal) and SIGHUP (the terminal closed) close the window
// the session runs now (the login dialog, the session window, the main
// window), its questions and dialogs first, each as if cancelled; the
// session then ends as after a click on the close button, and the local
// recordings are closed and named from their frames.
//
// The handler only writes the signal's number into a pipe; a notifier on
// the user-interface thread reads it and closes the window. A signal that
// comes while no window is shown (between the login and the main window)
// closes the next one the session names, at once. Signals that follow the
// first close the same window again; they never end the process halfway.
//
// Threads: the object, SetTarget and Requested on the user-interface
// thread; the handler on whichever thread the system picks.
#pragma once

#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWidget;

class CQuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers of the three signals; one object at a time
    // (a second one installs nothing).
    CQuitSignals();
    // Puts the actions the process had before back.
    ~CQuitSignals() override;
    CQuitSignals(const CQuitSignals&) = delete;
    CQuitSignals& operator=(const CQuitSignals&) = delete;

    // The window a signal closes from now on (null: none; a window that
    // goes is forgotten by itself).
    static void SetTarget(QWidget* window);
    // The last signal taken since the object was made (0: none yet).
    static int Requested();

private:
    void OnReadable();
    static void CloseTarget();

    QSocketNotifier* m_notifier = nullptr;
    bool m_installed = false;
};
