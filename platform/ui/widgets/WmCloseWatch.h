// The window system's close of a top-level window, obeyed whatever Qt's
// own bookkeeping of modal windows says. Qt drops a window manager's close
// (WM_DELETE_WINDOW) to a window it counts as blocked by a modal window; a
// main window that must always close (the operator's way out) is watched
// here: the close message to it is taken from the X connection and the
// window closed as the close box does, on the user-interface thread.
//
// Only on X11 (xcb); elsewhere it does nothing. User-interface thread.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <cstdint>

class QWidget;

class CWmCloseWatch : public QAbstractNativeEventFilter {
public:
    // Watches window (a top-level window) for as long as this object lives.
    explicit CWmCloseWatch(QWidget* window);
    // The X atoms named, for tests that hand in events of their own.
    CWmCloseWatch(QWidget* window, uint32_t protocolsAtom, uint32_t deleteAtom);
    ~CWmCloseWatch() override;
    CWmCloseWatch(const CWmCloseWatch&) = delete;
    CWmCloseWatch& operator=(const CWmCloseWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // How many closes were taken (tests, the debug log).
    int Taken() const { return m_taken; }

private:
    void Install();

    QPointer<QWidget> m_window;
    uint32_t m_protocols = 0;
    uint32_t m_delete = 0;
    int m_taken = 0;
};
