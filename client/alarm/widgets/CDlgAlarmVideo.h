// The alarm video window: pops up at the bottom-right of the screen with
// the live video of the channels an alarm's linkage names, in the first
// four cells of its page, and closes them again after the configured time
// (ALARMCKCLOSE, ALARMCOLSESEC) when its 2-second timer finds them
// expired. The main window creates it once, hidden, and calls
// ShowAlarmVideo for each channel. User-interface thread only; the timer
// runs on the injectable clock.
#pragma once

#include "client/services/IAlarmVideo.h"
#include "client/alarm/IAlarmVideoPage.h"
#include "client/services/IAlarmVideoHost.h"
#include "platform/ui/CClockTimers.h"

#include <QDialog>

#include <memory>

class QTimer;

class CDlgAlarmVideo : public QDialog, public IAlarmVideo {
public:
    static constexpr UINT kTimerClose = 256;
    static constexpr DWORD kTimerPeriodMs = 2000;

    // page: the hosted page (the window owns it and parents its window).
    // host: the main window's alarm video mode and its restore when
    // minimised (kept, not owned; null: none).
    CDlgAlarmVideo(std::unique_ptr<IAlarmVideoPage> page, IAlarmVideoHost* host, QWidget* parent = nullptr);
    ~CDlgAlarmVideo() override;

    void ShowAlarmVideo(CVDvsDevice* device, int channel, int stream) override;
    void ShowAlarmVideo(int deviceId, int channel, int mainStream);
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

private:
    void PlaceBottomRight();

    std::unique_ptr<IAlarmVideoPage> m_page;
    IAlarmVideoHost* m_host;
    CClockTimers m_timers;
    QTimer* m_pump;
};
