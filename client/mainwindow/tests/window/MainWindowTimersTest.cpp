// The main window's timers on a fake clock, without a server: online time,
// device counts, idle close of live video across the tick wrap, the alarm
// light and the title; and its keys.
#include "base/TickClock.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/mainwindow/tests/MainWindowOwner.h"
#include "client/model/CVMgrDevice.h"
#include "client/tests/ServiceFakes.h"
#include "client/tests/SimSessionSuite.h"
#include "client/treepane/CDlgPaneDev.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Builds a record from the id alone, so a test can predict its texts: id 3 gives the name "Car 3"
// and the idNo "50003". What is not set here stays zero, which makes a fresh record an undamaged
// one.
_tagDeviceInfo DeviceRecord(int id, int online, int group = -1)
{
    _tagDeviceInfo info{};
    info.deviceId = id;
    std::snprintf(info.name, sizeof(info.name), "Car %d", id);
    std::snprintf(info.idNo, sizeof(info.idNo), "%d", 50000 + id);
    info.groupId = group;
    info.online = online;
    info.channelCount = 1;
    return info;
}

class MainWindowTimers : public SimSessionSuite {
protected:
    static void SetUpTestSuite()
    {
        MakeDataFolder();
        // Texts are named by their ids, so 80096 reads "T80096" and the expected strings below
        // hold in whatever language is installed.
        UseTexts(TextsNamedByTheirIds({80096, 80105, 80106, 80107, 80108, 80109, 80133, 80137, 11003}));
    }
    static void TearDownTestSuite() { ReleaseSession(); }

    // The fake clock has to be in place before the window is made, because the window and its
    // timers take their first ticks from it. The services are filled in before Make for the same
    // reason: they are handed over there.
    void Start(uint64_t startMs = 1000)
    {
        m_clock = std::make_unique<CFakeClock>(startMs);
        m_scoped = std::make_unique<CScopedClock>(m_clock.get());
        m_services.eventPane = &m_events;
        m_services.alarmList = &m_events;
        m_services.monitorList = &m_events;
        m_services.preview = &m_preview;
        m_dlg.Make(CClientModel::Process(), m_services);
        m_dlg.Start();
    }
    void TearDown() override
    {
        // The window goes first, while the fake clock is still installed, so nothing it does on
        // closing reads the real time.
        m_dlg.reset();
        m_scoped.reset();
    }
    // Moves the clock in steps of ms, letting the timers fire after each.
    void Run(uint64_t totalMs, uint64_t stepMs = 100)
    {
        // The total is rounded up to whole steps: Run(250) would advance 300 ms. A step of 0 would
        // never end.
        for (uint64_t done = 0; done < totalMs; done += stepMs) {
            // Advancing before pumping lets a timer that falls due exactly at the end of the run
            // still fire within it.
            m_clock->Advance(stepMs);
            m_dlg->PumpTimers();
        }
    }

    std::unique_ptr<CFakeClock> m_clock;
    std::unique_ptr<CScopedClock> m_scoped;
    FakeEventPane m_events;
    FakePreview m_preview;
    CMainServices m_services;
    CMainWindowOwner m_dlg;
};

TEST_F(MainWindowTimers, OnlineTimeCountsFromTheStart)
{
    Start();
    Run(5000);
    EXPECT_EQ("T80096: 0:00:00:05", m_dlg->PaneText(CZuqClientDlg::kPaneOnlineTime));
    // 1 day, 2 h, 3 min and 4 s, less the 5 s already run. It is one jump with one pump, so the
    // text can only be right if it is worked out from the clock and not by counting timer ticks.
    m_clock->Advance(86400000ull + 2 * 3600000 + 3 * 60000 + 4000 - 5000);
    m_dlg->PumpTimers();
    EXPECT_EQ("T80096: 1:02:03:04", m_dlg->PaneText(CZuqClientDlg::kPaneOnlineTime));
}

TEST_F(MainWindowTimers, DeviceCountsAtThreeSecondsThenEveryTen)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    model->ClearAll();
    for (int id = 1; id <= 3; ++id)
        model->AddDevice(DeviceRecord(id, id != 3));
    theUIConfig.UI_DispStatusBarDevCounts = 1;
    Start();
    EXPECT_EQ(3000u, m_dlg->Timers().GetPeriod(CZuqClientDlg::kTimerDeviceCounts));
    // Stops 100 ms short of the first period, to show that the pane is still empty just before it.
    Run(2900);
    EXPECT_TRUE(m_dlg->PaneText(CZuqClientDlg::kPaneCounts).isEmpty());
    Run(100);
    // Device 3 is offline but not damaged, so 80106 stays 0 and the 80108 rate is 3 of 3, 100.00%.
    // Once it is damaged below, the rate becomes 2 of 3, 66.67%.
    EXPECT_EQ("T80105:2 / T80106:0 / T80133:0 / T80107:3     T80108:100.00% / T80109:0.00%",
              m_dlg->PaneText(CZuqClientDlg::kPaneCounts));
    EXPECT_EQ("T80137:0", m_dlg->PaneText(CZuqClientDlg::kPaneAlarming));
    EXPECT_EQ(QColor(54, 95, 145), m_dlg->PaneColor(CZuqClientDlg::kPaneAlarming));
    EXPECT_EQ(10000u, m_dlg->Timers().GetPeriod(CZuqClientDlg::kTimerDeviceCounts));

    // One device offline and damaged: the rates in floating point.
    _tagVehicleOnline service{};
    service.damageState = 2;
    model->FindDevice(3)->SetServiceRecord(service);
    Run(3000); // not every 3 s
    EXPECT_NE(std::string::npos, m_dlg->PaneText(CZuqClientDlg::kPaneCounts).toStdString().find("T80106:0"));
    // With the 3 s above this makes 10 s since the first count, when the longer period runs out.
    Run(7000);
    EXPECT_EQ("T80105:2 / T80106:1 / T80133:0 / T80107:3     T80108:66.67% / T80109:33.33%",
              m_dlg->PaneText(CZuqClientDlg::kPaneCounts));

    theUIConfig.UI_DispStatusBarDevCounts = 2;
    Run(10000);
    EXPECT_EQ("T80108:66.67%", m_dlg->PaneText(CZuqClientDlg::kPaneCounts));
    // The settings and the device model belong to the process, so they are put back for the tests
    // that follow.
    theUIConfig.UI_DispStatusBarDevCounts = 0;
    model->ClearAll();
}

TEST_F(MainWindowTimers, IdleVideoClosesAcrossTheTickWrapOnPagesZeroToThree)
{
    // The tick starts 20 s below the 32-bit limit, so the idle time has to come out right although
    // the later tick is the smaller number.
    Start(0xFFFFFFFFull - 20000);
    theApp.SetVideoAutoCloseNoOperate(60);
    m_preview.pages[1].polling = true;
    m_preview.pages[4].polling = true;
    m_dlg->NoteActivity();
    Run(50000, 1000); // the wrap passes at 20 s
    EXPECT_EQ(0, m_preview.pages[0].closed);
    Run(10000, 1000); // 60 s idle: closed at this 10 s tick
    for (int page = 0; page < 4; ++page)
        EXPECT_EQ(1, m_preview.pages[page].closed) << page;
    EXPECT_EQ(1, m_preview.pages[1].pollingStopped);
    EXPECT_EQ(0, m_preview.pages[4].closed);
    EXPECT_TRUE(m_preview.pages[4].polling);

    // Input restarts the count; 0 never closes.
    m_dlg->NoteActivity();
    Run(30000, 1000);
    EXPECT_EQ(1, m_preview.pages[0].closed);
    theApp.SetVideoAutoCloseNoOperate(0);
    // Twice the former limit passes without a second close.
    Run(120000, 1000);
    EXPECT_EQ(1, m_preview.pages[0].closed);
}

TEST_F(MainWindowTimers, KeyAndButtonReleasesCountAsActivity)
{
    Start();
    // Moves the tick away from the one at the start, so the activity tick can only match if the
    // key release set it.
    m_clock->Advance(7000);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(m_dlg.get(), &release);
    EXPECT_EQ(GetTickCount(), m_dlg->LastActivityTick());
}

TEST_F(MainWindowTimers, AlarmLightBlinksWhilePendingAlarmsExist)
{
    Start();
    Run(600);
    EXPECT_FALSE(m_dlg->IsAlarmLightOn());
    m_events.pending = true;
    // The light is read at the end of each 600 ms run and has to have changed over since the last
    // reading.
    Run(600);
    EXPECT_TRUE(m_dlg->IsAlarmLightOn());
    Run(600);
    EXPECT_FALSE(m_dlg->IsAlarmLightOn());
    Run(600);
    EXPECT_TRUE(m_dlg->IsAlarmLightOn());
    m_events.pending = false;
    // The light was on when the alarm went away, so this shows that it is not left burning.
    Run(600);
    EXPECT_FALSE(m_dlg->IsAlarmLightOn());
}

TEST_F(MainWindowTimers, TitleShowsTheSelectedCellWithJiaXiao)
{
    theUIConfig.UI_JiaXiao_Open = 1;
    Start();
    // Read before any timer has fired, while the title has no cell text yet.
    const QString base = m_dlg->windowTitle();
    Run(1000);
    EXPECT_EQ(base + "        cell 3", m_dlg->windowTitle());
    theUIConfig.UI_JiaXiao_Open = 0;
}

TEST_F(MainWindowTimers, EscapeAndEnterNeverCloseTheWindow)
{
    Start();
    m_dlg->show();
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    QTest::keyClick(m_dlg.get(), Qt::Key_Return);
    EXPECT_TRUE(m_dlg->isVisible());
    m_dlg->showFullScreen();
    // Escape does have a use here: it ends full screen, but the window stays open.
    QTest::keyClick(m_dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(m_dlg->isFullScreen());
    EXPECT_TRUE(m_dlg->isVisible());
}

TEST_F(MainWindowTimers, OpensMaximisedAndFillsTheScreenWhereNotMaximised)
{
    // A window system without a window manager does not maximise: the
    // window's own geometry is then what the operator sees.
    Start();
    m_dlg->ShowMaximised();
    QApplication::processEvents();
    EXPECT_TRUE(m_dlg->isMaximized());
    // Leaving the maximised state brings out the normal geometry, which has to cover the available
    // screen by itself.
    m_dlg->showNormal();
    QApplication::processEvents();
    const QRect available = m_dlg->screen()->availableGeometry();
    EXPECT_EQ(available.size(), m_dlg->geometry().size());
    EXPECT_EQ(available.topLeft(), m_dlg->frameGeometry().topLeft());
}

} // namespace
