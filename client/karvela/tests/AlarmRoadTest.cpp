// The alarm road end to end, offscreen, in the client's own windows against
// the simulator through the real server client library: a linkage rule
// (video, sound twice, map lock, 30 s recording) and a type-4 alarm with sub
// value 3 from the simulator reach the event pane; the alarm is
// acknowledged in the dialog the alarm light opens (refused once, then
// accepted); a shield list set in its dialog keeps the type out of the
// alarm list, also after a re-login that downloads the shields again; the
// map lock of a vehicle without a stored position centres on the alarm's;
// an alarm's video that arrives while a modal dialog is open waits for it
// and then comes to the front.
// The main map pane is the real one, tied to the event pane as in the
// client; the page of video cells is a fake and the recordings come from a
// fake factory.
#include "base/TickClock.h"
#include "client/alarm/core/CArmAction.h"
#include "client/alarm/core/CPlayWav.h"
#include "client/alarm/widgets/CAlarmDialogs.h"
#include "client/alarm/widgets/CDlgAlarmAck.h"
#include "client/alarm/widgets/CDlgAlarmShiledSet.h"
#include "client/alarm/widgets/CDlgAlarmVideo.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/events/CDlgPaneEvent.h"
#include "client/karvela/CAlarmWindowsHost.h"
#include "client/karvela/CClientLoadStore.h"
#include "client/karvela/CLoginDialogs.h"
#include "client/karvela/CMapLinks.h"
#include "client/karvela/StartSettings.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/mainwindow/tests/MainWindowOwner.h"
#include "client/map/CDlgPaneMap.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/services/IAlarmVideoPage.h"
#include "client/services/IMapPane.h"
#include "client/tests/ServiceFakes.h"
#include "client/treepane/CDlgPaneDev.h"
#include "mapcanvas/CMapCanvas.h"
#include "platform/miravel/map/MiravelMap.h"
#include "simserver/CSimServer.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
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
        device.route = {{113.2, 23.1}, {113.21, 23.11}};
        company.devices.push_back(device);
    }
    return company;
}

// The clock of the test: it moves 20 ms each round of the pump, so the
// sound's end comes in test time; long deadlines are reached by advancing
// it at once, never by counting rounds against the wall clock.
CFakeClock* g_clock = nullptr;

bool Pump(const std::function<bool()>& condition, int ms = 30000)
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

// Runs a modal window (open blocks until it ends) while a poll drives it:
// each step acts once its condition holds. A window still open at the
// deadline is rejected, so a fault ends the test instead of hanging it.
struct DriveStep {
    std::function<bool()> ready;
    std::function<void()> act;
};

bool RunModalDriven(const std::function<void()>& open, std::vector<DriveStep> steps, int ms = 30000)
{
    size_t next = 0;
    bool timedOut = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (next < steps.size() && steps[next].ready()) {
            steps[next].act();
            ++next;
        }
        if (std::chrono::steady_clock::now() > end && !timedOut) {
            timedOut = true;
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    poll.start();
    open();
    poll.stop();
    return next == steps.size() && !timedOut;
}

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

std::atomic<int> g_loginStatus{-1};

} // namespace

TEST(AlarmRoadTest, AnAlarmFromTheSimulatorRunsItsRuleAndIsAcknowledgedAndShielded)
{
    QTemporaryDir dir;
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    qputenv("ZUQ_AUDIO", "null");
    theApp.LoadLanguage(QDir(QCoreApplication::applicationDirPath()).filePath("Language/english").toStdString());
    theUIConfig.UI_StatisticControl_AckAlarm = 1;
    theUIConfig.alarmlist_show_rowcount_max = 200;
    CRecordingMessageBoxes boxes;
    CScopedMessageBoxService scopedBoxes(&boxes);
    CClientLoadStore loadStore(CClientModel::Process());
    SetLoadStore(&loadStore);
    CSimFleet fleet;
    fleet.AddCompany(Fleet());
    CSimServer sim(std::move(fleet));
    ASSERT_TRUE(sim.Start());
    VADERID_Initialize2(nullptr);
    VADERID_MCStartWork();
    VADERID_RegLoginMsg(nullptr, [](int status, void*) { g_loginStatus = status; });
    theApp.SetLoginParams("127.0.0.1", sim.LoginPort(), "zuq", "admin", "123456");
    VADERID_LoginDirSvr("127.0.0.1", sim.LoginPort(), "zuq", "admin", "123456", 0, 0);
    ASSERT_TRUE(Pump([] { return g_loginStatus == 0; }));
    CVideoRecord::SetFactory([] { return std::make_unique<FakeRecording>(); });

    CFakeClock clock(GetTickCount64(), std::time(nullptr));
    CScopedClock scopedClock(&clock);
    g_clock = &clock;

    FakeCells* cells = nullptr;
    CMainServices services;
    {
        CDlgPaneMap mapPane(CClientModel::Process(), CDlgPaneMap::kModeMain);
        mapPane.resize(600, 400);
        mapPane.OnInitDialog();
        CMonitorMapOnPane monitorMap(&mapPane);
        CMapCanvas* canvas = MiravelMapCanvas(mapPane.GetMap());
        ASSERT_NE(nullptr, canvas);
        CEventModels models(CClientModel::Process(), ReadSessionSettings());
        CDlgPaneEvent events(CClientModel::Process(), models);
        models.Monitors().SetMap(&monitorMap);
        events.Init();
        // As the login session at its start: the subscription's records come
        // to the lists.
        models.StartRunning();
        CZuqClientDlg* current = nullptr;
        CArmAction armActions;
        CAlarmWindowsHost alarmHost(&current);
        CAlarmDialogs alarms(CClientModel::Process(), armActions, alarmHost, [&cells] {
            auto page = std::make_unique<FakeCells>();
            cells = page.get();
            return page;
        });
        alarms.FillServices(&services);
        services.eventPane = &events;
        services.alarmList = &models;
        services.monitorList = &models;
        // The re-login of the running client: the real dialog logs in again
        // and downloads the device list, the shields and the map marks.
        int relogins = 0;
        // The client's start hands the main window the same login windows.
        CLoginDialogs loginDialogs(&current, *NullServices::AccountPicker(), *NullServices::ReloginHost());
        class CountedLoginDialogs : public ILoginDialogs {
        public:
            CountedLoginDialogs(ILoginDialogs& dialogs, int* relogins) : m_dialogs(dialogs), m_relogins(relogins) {}
            ReloginOutcome RunRelogin() override
            {
                ++*m_relogins;
                return m_dialogs.RunRelogin();
            }
            bool RunLoginAgain() override { return false; }

        private:
            ILoginDialogs& m_dialogs;
            int* m_relogins;
        } countedLoginDialogs(loginDialogs, &relogins);
        services.loginDialogs = &countedLoginDialogs;
        CMainWindowOwner window(CClientModel::Process(), services);
        current = window.get();
        alarms.SetMainWindow(window.get());
        window.Start();
        window->show();
        CDlgPaneDev* tree = window->GetPaneDev();
        tree->StartReload();
        ASSERT_TRUE(Pump([&] { return tree->FindDeviceItem(1000 + kDevices) != nullptr; }));
        ASSERT_TRUE(sim.Data().WaitForSubscribedDevice("10001", 60000, CSimDataService::kAlarmSubscription));
        // The tree's status channel gives bus 1 its stored position, which
        // the map lock centres on.
        CVDvsDevice* bus1 = CVMgrDevice::GetInstance()->FindDevice(1001);
        ASSERT_NE(nullptr, bus1);
        ASSERT_TRUE(Pump([&] { return bus1->HasStatusTime(); }));

        CXListCtrl* list = events.AlarmList();
        const auto state = [&](int row) { return list->GetItemText(row, list->GetColumnCount() - 1).toStdString(); };
        const auto typeText = [&](int row) { return list->GetItemText(row, events.AlarmTimeColumn() + 1); };

        // The rule of bus 1: type 4 pops up video, plays a tone twice, locks
        // the map and records 30 s.
        CArmAction* store = &armActions;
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

        const MapLonLat centreBefore = canvas->Center();
        EXPECT_EQ("ok 1", sim.ExecuteControl("alarm 10001 4 sub=3"));
        ASSERT_TRUE(Pump([&] { return list->GetItemCount() == 1; }));
        EXPECT_EQ("Bus 1", list->GetItemText(0, 1).toStdString());
        EXPECT_EQ("Warning", state(0));
        EXPECT_TRUE(events.Models().HasPendingAlarms());
        const QString type4 = typeText(0);
        ASSERT_NE(nullptr, cells);
        EXPECT_EQ((std::vector<std::string>{"1001 0", "1001 1"}), cells->plays);
        EXPECT_TRUE(alarms.Video()->isVisible());
        // The map lock: bus 1 ticked in the monitoring list, its marker on
        // the map and selected, the map centred on its position.
        EXPECT_TRUE(events.Models().IsMonitorChecked(1001));
        _tagVehicleMarker* marker = nullptr;
        VehicleMarkerTexts markerTexts;
        ASSERT_TRUE(events.GetMonitorMarkerTexts(bus1, &marker, &markerTexts));
        ASSERT_TRUE(marker && marker->markerId);
        EXPECT_NE(nullptr, canvas->FindMarker(marker->markerId));
        EXPECT_EQ(marker->markerId, canvas->SelectedMarker());
        const _IDNGpsStatus& where = bus1->GetStatus().gps;
        EXPECT_GT(std::abs(centreBefore.lng - where.longitude / 1e6), 0.1) << centreBefore.lng;
        EXPECT_LT(std::abs(canvas->Center().lng - where.longitude / 1e6), 0.02) << canvas->Center().lng;
        EXPECT_LT(std::abs(canvas->Center().lat - where.latitude / 1e6), 0.02) << canvas->Center().lat;
        ASSERT_TRUE(Pump([&] { return alarms.Sound()->PlayedFiles().size() == 2 && !alarms.Sound()->IsPlaying(); }));
        EXPECT_NE(std::string::npos, alarms.Sound()->PlayedFiles()[0].find("AlarmWav/alarm_beep.wav"));
        EXPECT_EQ(2, window->LinkedRecordings().Count());
        EXPECT_EQ(2, CVideoRecord::GetInstance()->GetCount());
        // Both recordings stop once their 30 s have run out.
        clock.Advance(30000);
        ASSERT_TRUE(Pump([&] { return CVideoRecord::GetInstance()->GetCount() == 0; }));
        EXPECT_EQ(0, window->LinkedRecordings().Count());

        // Acknowledged from the alarm light, as the operator opens the
        // dialog: refused once (the row stays "Warning" and the dialog shows
        // the alarm again), then accepted (the row turns "ConfirmedWarning"
        // and the dialog closes).
        auto* light = window->findChild<QLabel*>("alarmLight");
        ASSERT_TRUE(light && light->isVisible());
        CDlgAlarmAck* ack = nullptr;
        const void* record = nullptr;
        const bool driven = RunModalDriven([&] { QTest::mouseClick(light, Qt::LeftButton); },
                                           {{[&] {
                                                 ack = dynamic_cast<CDlgAlarmAck*>(QApplication::activeModalWidget());
                                                 return ack && ack->isVisible() && ack->CurrentAlarm();
                                             },
                                             [&] {
                                                 EXPECT_EQ("Bus 1", ack->FieldText(1478).toStdString());
                                                 record = ack->CurrentAlarm();
                                                 EXPECT_EQ("ok", sim.ExecuteControl("cmdresult 21 5"));
                                                 ack->OnOK();
                                                 ack->OnOK(); // one acknowledgement at a time
                                                 EXPECT_TRUE(events.IsAckInFlight(record));
                                             }},
                                            {[&] { return !events.IsAckInFlight(record) && ack->CurrentAlarm(); },
                                             [&] {
                                                 EXPECT_EQ(record, ack->CurrentAlarm());
                                                 EXPECT_EQ("Warning", state(0));
                                                 EXPECT_EQ("ok", sim.ExecuteControl("cmdresult 21 off"));
                                                 ack->OnOK();
                                             }}});
        EXPECT_TRUE(driven);
        EXPECT_EQ("ConfirmedWarning", state(0));
        EXPECT_FALSE(events.Models().HasPendingAlarms());
        const std::string acks = sim.ExecuteControl("acks");
        EXPECT_EQ(0u, acks.find("ok 10001,4,")) << acks;
        EXPECT_EQ(std::string::npos, acks.find(' ', 3)) << acks; // the refused one is not kept

        // Sends the shielded type and then a type-3 alarm of the same bus
        // over one link until the type-3 row arrives: by then the type-4
        // alarm before it has been handled, and it must have left no row
        // and started no linkage.
        const auto shieldedNeverListed = [&] {
            const int rows = list->GetItemCount();
            const size_t plays = cells->plays.size();
            auto sent = std::chrono::steady_clock::now() - std::chrono::seconds(10);
            const bool arrived = Pump([&] {
                if (list->GetItemCount() > rows)
                    return true;
                if (std::chrono::steady_clock::now() - sent > std::chrono::seconds(2)) {
                    sim.ExecuteControl("alarm 10001 4 sub=3");
                    sim.ExecuteControl("alarm 10001 3");
                    sent = std::chrono::steady_clock::now();
                }
                return false;
            });
            EXPECT_TRUE(arrived);
            int shown = 0;
            for (int row = 0; row < list->GetItemCount(); ++row)
                shown += typeText(row) == type4 ? 1 : 0;
            EXPECT_EQ(1, shown); // the first, acknowledged one only
            EXPECT_EQ(plays, cells->plays.size());
            EXPECT_EQ(0, window->LinkedRecordings().Count());
        };

        // Shielding type 4: the server keeps 4 and 54, the client's list
        // follows, and a type-4 alarm never reaches the list.
        EXPECT_EQ("ok 2 5 19", sim.ExecuteControl("shields"));
        auto shields = std::make_unique<CDlgAlarmShiledSet>(CClientModel::Process().alarmShields);
        shields->show();
        QTreeWidget* shieldList = shields->List();
        for (int row = 0; row < shieldList->topLevelItemCount(); ++row)
            shieldList->topLevelItem(row)->setCheckState(0, row == 3 ? Qt::Checked : Qt::Unchecked);
        shields->OnSet();
        shields->OnSet(); // one command at a time
        ASSERT_TRUE(Pump([&] { return !shields->IsPending(); }));
        EXPECT_EQ("ok 4 54", sim.ExecuteControl("shields"));
        EXPECT_EQ((std::vector<int32_t>{4, 54}), CVMgrDeviceUserAlarmShield::GetInstance()->GetShieldList());
        shields.reset();
        shieldedNeverListed();

        // The link drops; the re-login downloads the shields again (the
        // client's list is emptied first to see it come back).
        CVMgrDeviceUserAlarmShield::GetInstance()->SetShieldList({});
        EXPECT_EQ("ok 1", sim.ExecuteControl("drop"));
        ASSERT_TRUE(Pump([&] { return relogins == 1 && window->IsLoggedIn(); }, 60000));
        EXPECT_EQ((std::vector<int32_t>{4, 54}), CVMgrDeviceUserAlarmShield::GetInstance()->GetShieldList());
        // Opened again, the dialog ticks type 4 only.
        {
            CDlgAlarmShiledSet again(CClientModel::Process().alarmShields);
            for (int row = 0; row < again.List()->topLevelItemCount(); ++row)
                EXPECT_EQ(row == 3, again.List()->topLevelItem(row)->checkState(0) == Qt::Checked) << row;
        }
        shieldedNeverListed();

        // A sound that cannot play: one warning line, no message box.
        boxes.texts.clear();
        const auto missingLines = [&] {
            int count = 0;
            CXListCtrl* lines = events.EventList();
            for (int row = 0; row < lines->GetItemCount(); ++row)
                count += lines->GetItemText(row, 1).contains("missing.wav") ? 1 : 0;
            return count;
        };
        EXPECT_FALSE(window->PlayAlarmSound(dir.path().toStdString() + "/missing.wav", 3));
        EXPECT_EQ(1, missingLines());
        EXPECT_TRUE(boxes.texts.empty());
        EXPECT_EQ(0, window->SoundPlaysLeft());

        // The map lock of a vehicle whose position the client has not
        // stored: the map centres on the position the alarm carries, and the
        // vehicle's marker stands there.
        CVDvsDevice* bus2 = CVMgrDevice::GetInstance()->FindDevice(1002);
        ASSERT_NE(nullptr, bus2);
        ASSERT_TRUE(Pump([&] { return bus2->HasStatusTime(); }));
        _IDNVehicleRunning unknown = bus2->GetStatus();
        unknown.gps.status1 &= ~1u;
        unknown.gps.longitude = unknown.gps.latitude = 0;
        unknown.gps.dateTime = 63u | (12u << 6) | (31u << 10); // later than any status the poll brings
        ASSERT_EQ(1, bus2->ApplyStatus(unknown, false, false));
        _tagArmAction rule2;
        store->GetAction(1002, &rule2);
        rule2.item[CAlarmLinkage::ItemOfAlarmType(6)].mapFocus = 1;
        const int id2 = 1002;
        ASSERT_TRUE(store->SaveActions(&id2, 1, rule2));
        // Nor does the monitoring list hold a position of it.
        for (int row = events.Models().GetMonitorRowCount() - 1; row >= 0; --row)
            if (events.Models().GetMonitorRowDeviceId(row) == 1002)
                events.Models().RemoveMonitorRow(row);
        canvas->SetCenter(10.0, 10.0);
        const int rowsBefore = list->GetItemCount();
        EXPECT_EQ("ok 1", sim.ExecuteControl("alarm 10002 6"));
        ASSERT_TRUE(Pump([&] { return list->GetItemCount() > rowsBefore; }));
        EXPECT_TRUE(events.Models().IsMonitorChecked(1002));
        // On the bus's route (113.2, 23.1 to 113.21, 23.11).
        EXPECT_NEAR(113.205, canvas->Center().lng, 0.02) << canvas->Center().lng;
        EXPECT_NEAR(23.105, canvas->Center().lat, 0.02) << canvas->Center().lat;
        _tagVehicleMarker* marker2 = nullptr;
        VehicleMarkerTexts marker2Texts;
        ASSERT_TRUE(events.GetMonitorMarkerTexts(bus2, &marker2, &marker2Texts));
        ASSERT_TRUE(marker2 && marker2->markerId);
        EXPECT_EQ(marker2->markerId, canvas->SelectedMarker());
        const CMapCanvas::Marker* placed = canvas->FindMarker(marker2->markerId);
        ASSERT_NE(nullptr, placed);
        EXPECT_TRUE(placed->placed);
        EXPECT_NEAR(canvas->Center().lng, placed->pos.lng, 0.01);
        EXPECT_NEAR(canvas->Center().lat, placed->pos.lat, 0.01);

        // Every linked alarm brings the alarm video to the front, not only
        // the one that showed it, without taking the keyboard; while the
        // operator types in a dialog it waits, and comes once the dialog
        // has closed. Bus 1's rule for type 6 pops up channel 2.
        {
            _tagArmActionItem& video = rule.item[18];
            video.videoPopup = 1;
            video.channel = 2;
            ASSERT_TRUE(store->SaveActions(&id, 1, rule));
            CDlgAlarmVideo* popup = alarms.Video();
            struct RaiseCount : QObject {
                int raises = 0;
                bool eventFilter(QObject*, QEvent* event) override
                {
                    raises += event->type() == QEvent::ZOrderChange ? 1 : 0;
                    return false;
                }
            } counter;
            popup->installEventFilter(&counter);
            const auto alarmRaises = [&] {
                const int rows = list->GetItemCount(), raises = counter.raises;
                sim.ExecuteControl("alarm 10001 6");
                return Pump([&] { return list->GetItemCount() > rows && counter.raises > raises; });
            };
            for (int repeat = 0; repeat < 2; ++repeat) {
                window->activateWindow();
                ASSERT_TRUE(Pump([&] { return QApplication::activeWindow() == window.get(); }));
                EXPECT_TRUE(alarmRaises()) << repeat;
                EXPECT_TRUE(popup->isVisible());
                EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating)) << repeat;
            }
            QDialog typing(window.get());
            auto* edit = new QLineEdit(&typing);
            typing.show();
            typing.activateWindow();
            edit->setFocus();
            ASSERT_TRUE(Pump([&] { return QApplication::activeWindow() == &typing && edit->hasFocus(); }));
            const int rows = list->GetItemCount(), raises = counter.raises;
            sim.ExecuteControl("alarm 10001 6");
            ASSERT_TRUE(Pump([&] { return list->GetItemCount() > rows; }));
            QCoreApplication::processEvents();
            EXPECT_EQ(raises, counter.raises);
            EXPECT_EQ(1u, popup->HeldCount());
            EXPECT_EQ(&typing, QApplication::activeWindow());
            EXPECT_EQ(edit, QApplication::focusWidget());
            typing.hide();
            // The window manager gives the keyboard back to the main window;
            // the video comes up over an active window of the client only.
            window->activateWindow();
            EXPECT_TRUE(Pump([&] { return counter.raises > raises && popup->HeldCount() == 0; }));
            popup->removeEventFilter(&counter);
        }

        // An alarm that arrives while the operator has a modal dialog open
        // opens nothing inside the dialog's loop: its video waits. As soon as
        // the dialog closes the alarm video comes up in front, every time,
        // without taking the keyboard.
        for (int repeat = 0; repeat < 2; ++repeat) {
            CDlgAlarmVideo* popup = alarms.Video();
            popup->reject(); // hidden, its cells closed
            window->activateWindow();
            ASSERT_TRUE(Pump([&] { return popup->isHidden() && QApplication::activeWindow() == window.get(); }));
            const size_t plays = cells->plays.size();
            int rows = 0;
            bool hiddenWhileOpen = false, startedWhileOpen = true;
            QDialog modal(window.get());
            const bool driven =
                RunModalDriven([&] { modal.exec(); }, {{[&] { return QApplication::activeModalWidget() == &modal; },
                                                        [&] {
                                                            rows = list->GetItemCount();
                                                            sim.ExecuteControl("alarm 10001 6");
                                                        }},
                                                       {[&] { return list->GetItemCount() > rows; },
                                                        [&] {
                                                            hiddenWhileOpen = popup->isHidden();
                                                            startedWhileOpen = cells->plays.size() != plays;
                                                            modal.accept();
                                                        }}});
            EXPECT_TRUE(driven) << repeat;
            EXPECT_TRUE(hiddenWhileOpen) << repeat;
            EXPECT_FALSE(startedWhileOpen) << repeat;
            EXPECT_TRUE(Pump([&] { return popup->isVisible(); })) << repeat;
            EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating)) << repeat;
            EXPECT_EQ(plays + 1, cells->plays.size()) << repeat;
            EXPECT_EQ(0u, popup->HeldCount());
        }

        alarms.SetMainWindow(nullptr);
        window.reset();
    }
    // The notices of the linked recordings close themselves after a while;
    // the test ends sooner.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->testAttribute(Qt::WA_DeleteOnClose))
            top->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_clock = nullptr;
    VADERID_UnInitialize();
    SetLoadStore(nullptr);
    CVideoRecord::ReleaseInstance();
    CVideoRecord::SetFactory(nullptr);
    CVMgrDevice::ReleaseInstance();
    CVMgrDeviceUserAlarmShield::ReleaseInstance();
    theUIConfig = CUIConfig();
    theApp.ReleaseLanguage();
}
