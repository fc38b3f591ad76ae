// The alarm road end to end, offscreen, against the simulator through the
// real server client library: a linkage rule (video, sound twice, map lock,
// 30 s recording) and a type-4 alarm with sub value 3 from the simulator;
// then the acknowledgement and the shield list through their dialogs.
// The event pane and the page of video cells are fakes; the recordings
// come from a fake factory.
#include "CAlarmDialogs.h"
#include "CArmAction.h"
#include "CDlgAlarmAck.h"
#include "CDlgAlarmShiledSet.h"
#include "CDlgAlarmVideo.h"
#include "alarm/IAlarmVideoPage.h"
#include "CDlgPaneDev.h"
#include "CPlayWav.h"
#include "CSimServer.h"
#include "CVMgrDevice.h"
#include "CVMgrDeviceUserAlarmShield.h"
#include "CZuqClientApp.h"
#include "CZuqClientDlg.h"
#include "MainWindowFakes.h"
#include "RecordingMessageBoxes.h"
#include "TickClock.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>

#include <chrono>
#include <functional>

namespace {

constexpr int kDevices = 4;

SimCompany Fleet()
{
    SimCompany company;
    company.name = "zuq";
    company.users.push_back({"admin", "123456"});
    company.groups = {{1, "Line 1", -1}};
    for (int d = 0; d < kDevices; ++d) {
        SimDevice device;
        device.id = 1001 + d;
        device.name = "Bus " + std::to_string(d + 1);
        device.idNo = std::to_string(10001 + d);
        device.group = 1;
        device.channels = 4;
        device.online = true;
        device.route = {{114.0, 22.5}, {114.01, 22.51}};
        company.devices.push_back(device);
    }
    return company;
}

// The clock of the test: it moves 20 ms each round of the pump, so the
// sound's end and the recordings' deadlines come in test time.
CFakeClock* g_clock = nullptr;

bool Pump(const std::function<bool()>& condition, int ms = 15000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
        if (g_clock)
            g_clock->Advance(20);
    }
    return true;
}

class AckEventPane : public FakeEventPane {
public:
    const void* GetFirstAlarm() override { return kept.empty() ? nullptr : kept.front().get(); }
};

class FakeCells : public IAlarmVideoPage {
public:
    std::vector<std::string> plays;
    QWidget widget;
    QWidget* Window() override { return &widget; }
    int FindCell(int, int, int) override { return -1; }
    void PlayInNextCell(int d, int c, int) override { plays.push_back(std::to_string(d) + " " + std::to_string(c)); }
    int CountBusyFirstCells() override { return static_cast<int>(std::min<size_t>(plays.size(), 4)); }
    void ToggleMaximize() override {}
    void Maximize() override {}
    void SetSplitMode(int) override {}
    void CloseTimedOutCells(int) override {}
    void CloseAllCells() override {}
};

int g_loginStatus = -1;

} // namespace

TEST(AlarmRoadTest, AnAlarmFromTheSimulatorRunsItsRuleAndIsAcknowledgedAndShielded)
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    qputenv("ZUQ_AUDIO", "null");
    CRecordingMessageBoxes boxes;
    CScopedMessageBoxService scopedBoxes(&boxes);
    CSimFleet fleet;
    fleet.AddCompany(Fleet());
    CSimServer sim(std::move(fleet));
    ASSERT_TRUE(sim.Start());
    VADERID_Initialize2(nullptr);
    VADERID_MCStartWork();
    VADERID_RegLoginMsg(nullptr, [](int status, void*) { g_loginStatus = status; });
    VADERID_LoginDirSvr("127.0.0.1", sim.LoginPort(), "zuq", "admin", "123456", 0, 0);
    ASSERT_TRUE(Pump([] { return g_loginStatus == 0; }));
    CVideoRecord::SetFactory([] { return std::make_unique<FakeRecording>(); });

    CFakeClock clock(GetTickCount64(), std::time(nullptr));
    CScopedClock scopedClock(&clock);
    g_clock = &clock;

    FakeCells* cells = nullptr;
    AckEventPane events;
    CMainServices services;
    {
        CAlarmDialogs alarms([&cells] {
            auto page = std::make_unique<FakeCells>();
            cells = page.get();
            return page;
        });
        alarms.FillServices(&services);
        services.eventPane = &events;
        auto window = std::make_unique<CZuqClientDlg>(services);
        alarms.SetMainWindow(window.get());
        window->OnInitDialog();
        window->show();
        CDlgPaneDev* tree = window->GetPaneDev();
        tree->StartReload();
        ASSERT_TRUE(Pump([&] { return tree->FindDeviceItem(1000 + kDevices) != nullptr; }));
        ASSERT_TRUE(sim.Data().WaitForSubscribedDevice("10001", 10000));

        // The rule of bus 1: type 4 pops up video, plays a tone twice, locks
        // the map and records 30 s.
        CArmAction* store = CArmAction::GetInstance();
        store->LoadFrom(dir.path().toStdString() + "/AlarmAction/");
        QDir().mkpath(dir.path() + "/AlarmAction");
        _tagArmAction rule;
        store->GetAction(1001, &rule);
        _tagArmActionItem& item = rule.item[17];
        item.videoPopup = 1;
        item.sound = 1;
        std::snprintf(item.soundFile, sizeof(item.soundFile), "alarm_beep.wav");
        item.soundRepeat = 2;
        item.mapFocus = 1;
        item.record = 1;
        item.recordSeconds = 30;
        const int id = 1001;
        ASSERT_TRUE(store->SaveActions(&id, 1, rule));

        EXPECT_EQ("ok 1", sim.ExecuteControl("alarm 10001 4 sub=3"));
        ASSERT_TRUE(Pump([&] { return !events.alarmTypes.empty(); }));
        EXPECT_EQ(4, events.alarmTypes[0]);
        ASSERT_NE(nullptr, cells);
        EXPECT_EQ((std::vector<std::string>{"1001 0", "1001 1"}), cells->plays);
        EXPECT_TRUE(alarms.Video()->isVisible());
        ASSERT_TRUE(Pump([&] { return alarms.Sound()->PlayedFiles().size() == 2 && !alarms.Sound()->IsPlaying(); }));
        EXPECT_NE(std::string::npos, alarms.Sound()->PlayedFiles()[0].find("AlarmWav/alarm_beep.wav"));
        EXPECT_NE(std::find(events.calls.begin(), events.calls.end(), "AddMonitorVehicle 1001"), events.calls.end());
        EXPECT_NE(std::find(events.calls.begin(), events.calls.end(), "SelectMonitorVehicle 1001 1"),
                  events.calls.end());
        EXPECT_EQ(2, window->LinkedRecordings().Count());
        EXPECT_EQ(2, CVideoRecord::GetInstance()->GetCount());
        // Both recordings stop when their 30 s have run out.
        ASSERT_TRUE(Pump([&] { return CVideoRecord::GetInstance()->GetCount() == 0; }, 60000));
        EXPECT_EQ(0, window->LinkedRecordings().Count());

        // Acknowledged in the dialog: the simulator lists it, the reply
        // takes it out of the list and the dialog closes.
        auto ack = std::make_unique<CDlgAlarmAck>(
            window->GetEventPane(),
            [](const _IDNAlarmInfo* record) {
                return VADERID_MCAckAlarmInfo(nullptr, 0, record, nullptr, nullptr, nullptr);
            },
            [&](IAlarmAckDialog* open) { window->SetAlarmAckDialog(open); });
        ack->show();
        EXPECT_EQ("Bus 1", ack->FieldText(1478).toStdString());
        ack->OnOK();
        ASSERT_TRUE(Pump([&] { return !ack->isVisible(); }));
        EXPECT_TRUE(events.kept.empty());
        const std::string acks = sim.ExecuteControl("acks");
        EXPECT_EQ(0u, acks.find("ok 10001,4,")) << acks;
        ack.reset();

        // Shielding type 4: the server keeps 4 and 54, the client's list
        // follows, and the next type-4 alarm starts no linkage.
        EXPECT_EQ("ok 2 5 19", sim.ExecuteControl("shields"));
        auto shields = std::make_unique<CDlgAlarmShiledSet>();
        shields->show();
        QTreeWidget* list = shields->List();
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            list->topLevelItem(row)->setCheckState(0, row == 3 ? Qt::Checked : Qt::Unchecked);
        shields->OnSet();
        shields->OnSet(); // one command at a time
        ASSERT_TRUE(Pump([&] { return !shields->IsPending(); }));
        EXPECT_EQ("ok 4 54", sim.ExecuteControl("shields"));
        EXPECT_EQ((std::vector<int32_t>{4, 54}), CVMgrDeviceUserAlarmShield::GetInstance()->GetShieldList());
        shields.reset();
        // Opened again, the dialog ticks type 4 only.
        CDlgAlarmShiledSet again;
        for (int row = 0; row < again.List()->topLevelItemCount(); ++row)
            EXPECT_EQ(row == 3, again.List()->topLevelItem(row)->checkState(0) == Qt::Checked) << row;
        const size_t plays = cells->plays.size();
        sim.ExecuteControl("alarm 10001 4 sub=3");
        ASSERT_TRUE(Pump([&] { return events.alarmTypes.size() == 2; }));
        EXPECT_EQ(plays, cells->plays.size());
        EXPECT_EQ(0, window->LinkedRecordings().Count());

        // A sound that cannot play: one warning line, no message box.
        events.lines.clear();
        boxes.texts.clear();
        EXPECT_FALSE(window->PlayAlarmSound(dir.path().toStdString() + "/missing.wav", 3));
        ASSERT_EQ(1u, events.lines.size());
        EXPECT_EQ(1, events.lines[0].warning);
        EXPECT_NE(std::string::npos, events.lines[0].text.find("missing.wav"));
        EXPECT_TRUE(boxes.texts.empty());
        EXPECT_EQ(0, window->SoundPlaysLeft());

        alarms.SetMainWindow(nullptr);
        window.reset();
    }
    g_clock = nullptr;
    VADERID_UnInitialize();
    CVideoRecord::ReleaseInstance();
    CVideoRecord::SetFactory(nullptr);
    CVMgrDevice::ReleaseInstance();
    CArmAction::ReleaseInstance();
    CVMgrDeviceUserAlarmShield::ReleaseInstance();
}
