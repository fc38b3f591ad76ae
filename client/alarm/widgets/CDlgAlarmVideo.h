// The alarm video window: pops up at the bottom-right of the screen with
// the live video of the channels an alarm's linkage names, in the first
// four cells of its page, and closes them again after the configured time
// (ALARMCKCLOSE, ALARMCOLSESEC) when its 2-second timer finds them
// expired. The main window creates it once, hidden, and calls
// ShowAlarmVideo for each channel. It belongs to the main window as a
// dialog does (transient for it, never above every program), so it stays
// above it whatever the operator clicks. It never takes the operator's
// input: it shows without being activated and takes the keyboard only when
// clicked. An alarm that arrives while a window runs a loop of its own (a
// modal dialog, a message box), while the operator uses a dialog or while a
// menu is open waits until that has closed (a pushed event opens no window
// inside another's loop, above the dialog in use, nor closes the menu) and
// then brings the window to the front: only while the operator works in the
// client; while another program has the keyboard it asks for attention
// instead of covering that program. Once shown, its buttons, cells and close
// box work while a dialog's loop runs, and a click on it leaves that dialog
// on top.
// User-interface thread only; the timer runs on the injectable clock.
#pragma once

#include "client/services/IAlarmVideo.h"
#include "client/services/IAlarmVideoHost.h"
#include "client/services/IAlarmVideoPage.h"
#include "platform/ui/CClockTimers.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <vector>

class QTimer;

class CDlgAlarmVideo : public QDialog, public IAlarmVideo {
public:
    static constexpr UINT kTimerClose = 256;
    static constexpr DWORD kTimerPeriodMs = 2000;
    // How long the window below a closed modal window may take to get the
    // keyboard back from the window system; a loaded machine takes a moment.
    static constexpr DWORD kKeyboardReturnMs = 1500;

    // page: the hosted page (the window owns it and parents its window).
    // host: the main window's alarm video mode and its restore when
    // minimised (kept, not owned; null: none).
    CDlgAlarmVideo(std::unique_ptr<IAlarmVideoPage> page, IAlarmVideoHost* host, QWidget* parent = nullptr);
    ~CDlgAlarmVideo() override;

    void ShowAlarmVideo(CVDvsDevice* device, int channel, int stream) override;
    void ShowAlarmVideo(int deviceId, int channel, int mainStream);
    // Channels held while a window it waits for was open, in arrival order.
    size_t HeldCount() const { return m_held.size(); }
    IPreviewPage* GetPage() override;
    IAlarmVideoPage* Page() const { return m_page.get(); }

    // Fires the due timers of the injectable clock (tests).
    int PumpTimers() { return m_timers.Poll(); }
    void OnTimer(UINT id);
    // Cancel: hides the window and closes every busy cell.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Held {
        int deviceId, channel, mainStream;
    };
    // At most this many channels wait (the window shows four cells).
    static constexpr size_t kMaxHeld = 16;

    void PlaceBottomRight();
    // Whether an alarm must wait: a window with a loop of its own or a
    // dialog in use (given back, to be watched), a message box's loop or
    // an open menu.
    bool MustWait(QWidget** modal) const;
    // The dialog the operator uses now (the active window when it is a
    // dialog other than this one), or null. Just after a modal window over
    // a dialog closed, and before the window system gives that dialog the
    // keyboard back, no window is active: the dialog counts as in use then.
    QWidget* DialogInUse() const;
    void Hold(const Held& held, QWidget* modal);
    void WatchModal(QWidget* modal);
    // Shows the held channels once no modal window is open any more.
    void ShowHeld();
    void Show(int deviceId, int channel, int mainStream);
    // Raises the shown window once the alarms of this turn of the event
    // loop are in: a burst of alarms raises it once, not once an alarm;
    // never above a window it must wait for.
    void BringToFrontSoon();
    // Whether a window of the client has the keyboard (another program's
    // does when none has).
    static bool IsClientActive();
    // Puts the window whose loop runs back above this one.
    void KeepUnderOpenLoop();

    std::unique_ptr<IAlarmVideoPage> m_page;
    IAlarmVideoHost* m_host;
    CClockTimers m_timers;
    QTimer* m_pump;
    std::vector<Held> m_held;
    QPointer<QWidget> m_watchedModal;
    // The window below the watched modal window when it closed, which gets
    // the keyboard back, and until when (a tick) it is waited for.
    QPointer<QWidget> m_returningTo;
    DWORD m_returningUntil = 0;
    bool m_frontPending = false;
};
