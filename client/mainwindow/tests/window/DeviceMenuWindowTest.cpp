// The device tree's menu and commands, the channel-group pane and editor,
// the device information pane and the pop-ups, in the main window logged
// in to the simulator on loopback. Other subsystems' windows are recording
// fakes.
#include "base/CodePage.h"
#include "client/controls/CDGTreeCtrl.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/devtree/CQtDevTreeView.h"
#include "client/export/ExcelOperate.h"
#include "client/mainwindow/CDlgPaneChannelGroup.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/mainwindow/tests/MainWindowOwner.h"
#include "client/model/CMgrChannelGroup.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/DeviceMenuCommands.h"
#include "client/tests/ServiceFakes.h"
#include "client/tests/SimSessionSuite.h"
#include "client/treepane/CDlgPaneDev.h"
#include "client/treepane/CDlgPopDevInfo.h"
#include "protocol/Md5.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace {

// Device ids run from 1001 to 1000 + kDevices, so 20 gives 1001 to 1020. The id on the next line
// has to stay the last of them: Fleet gives that device its own type, and the recordings test
// leaves the last device out of its first filling pass.
constexpr int kDevices = 20;
constexpr int kJT808 = 1020; // the last device is a JT/T 808 terminal

// Derives each device from its index d, and the tests below write the results out as literals.
// Index 4, for example, is id 1005, "Bus 5", identity number "10005", group 1 and "Driver 5". A
// change to one of these formulas means changing the expected values in the tests too.
SimCompany Fleet()
{
    SimCompany company;
    company.name = "zuq";
    company.users.push_back({"admin", "123456"});
    company.groups = {{1, "Line 1", -1}, {2, "Depot", -1}};
    for (int d = 0; d < kDevices; ++d) {
        SimDevice device;
        device.id = 1001 + d;
        device.name = "Bus " + std::to_string(d + 1);
        device.idNo = std::to_string(10001 + d);
        // Groups alternate with the index: d = 0, 2, 4 (ids 1001, 1003, 1005) go to group 1, and d
        // = 1, 3, 5 (ids 1002, 1004, 1006) to group 2, ten devices in each.
        device.group = 1 + d % 2;
        device.channels = 4;
        // Two devices are offline: 1004 by this line and 1005 by the branch for d == 4 below.
        // Several tests depend on exactly this pair.
        device.online = d != 3;
        device.route = {{114.0, 22.5}, {114.01, 22.51}};
        device.texts = {{"company", "City Bus"}, {"driver", "Driver " + std::to_string(d + 1)}};
        device.damage = 1;
        device.maintenance = 0;
        if (d == 4) {
            device.damage = 2;
            // This is 172799 seconds, one short of two days. Divided by 86400 it gives 1 whole
            // day, and the damaged list's test expects the number 1 in that column; a rounded
            // value would show 2.
            device.damageS = 2 * 86400 - 1;
            device.online = false;
        }
        if (1001 + d == kJT808)
            device.type = 0x6201;
        // The loop leaves its position in the fleet equal to d, so ids rise by one without gaps
        // and tests may loop over 1001 + d.
        company.devices.push_back(device);
    }
    return company;
}

// Texts read "T<id>" where a check reads them.
std::string Texts()
{
    // The notice of several cells is a sentence around their numbers.
    return "80490=T80490 %s.\n16047=T16047 %d.\n" +
           SimSessionSuite::TextsNamedByTheirIds({11003, 39704, 39783, 39784, 39789, 39790, 80130, 80132,
                                                  80179, 80118, 80095, 80084, 66008, 66011, 66014, 66015,
                                                  66009, 26017, 66000, 66001, 62006, 62007, 68030, 61021});
}

// Plays the preview for the menu and the pane: the fields a test sets are the answers it gives,
// and each request is noted as a string in the order it came. Tests compare these strings whole,
// so their wording is part of the expected values.
class MenuPreview : public FakePreview {
public:
    // With -1 no cell is found; any value from 0 up makes FindCell succeed for every channel that
    // playingIn does not name.
    int foundCell = -1;  // FindCell's answer
    bool coverOk = true; // the cover notice's answer
    int selected = -1;
    std::vector<std::string> groupCalls;
    // Looked up before foundCell and by channel alone, so an entry left here would override
    // foundCell in later steps. The video test clears it for that reason before the cover cases.
    std::map<int, int> playingIn; // channel -> the cell it already plays in
    bool FindCell(int, int channel, bool, int* cell) override
    {
        // The device id and the stream are ignored. With playingIn {{0, 3}, {2, 5}} and foundCell
        // -1, channel 2 gives cell 5 and true, while channel 1 falls through to -1 and false. The
        // output is written in both cases.
        if (auto playing = playingIn.find(channel); playing != playingIn.end()) {
            *cell = playing->second;
            return true;
        }
        *cell = foundCell;
        return foundCell >= 0;
    }
    void PlayInSelectedCell(int id, int channel, bool mainStream) override
    {
        // Noted as "Cover", not "Play", so that a test can tell a channel put over a used cell
        // from one that got a free cell.
        calls.push_back("Cover " + std::to_string(id) + " " + std::to_string(channel) +
                        (mainStream ? " main" : " sub"));
    }
    void SelectCell(int cell) override
    {
        selected = cell;
        calls.push_back("Select " + std::to_string(cell));
    }
    bool AskVideoCover() override
    {
        // The question itself is noted, which lets the cover cases check whether the notice was
        // raised at all, apart from how it was answered.
        calls.push_back("Ask");
        return coverOk;
    }
    void OnGroupChannelAdded(int id, int channel, const std::string& group) override
    {
        // Group changes go to a list of their own, so the play requests in calls can be compared
        // without them.
        groupCalls.push_back("added " + std::to_string(id) + " " + std::to_string(channel) + " " + group);
    }
    void OnGroupChannelRemoved(int index, const std::string& group) override
    {
        // The entry is still in the group when the preview hears of it.
        CMgrChannelGroup* groups = CMgrChannelGroup::GetInstance();
        // The group is looked up at the moment of the call, which makes the noted count a proof of
        // the order. Removing one of four entries must note "of 4"; were the entry erased first,
        // it would read "of 3". A group that is no longer there gives -1.
        _tagChannelGroup* g = groups->FindGroup(group);
        groupCalls.push_back("removed " + std::to_string(index) + " " + group + " of " +
                             std::to_string(g ? g->GetCount() : -1));
    }
    void StopEmptyGroupPolling() override { groupCalls.push_back("stop empty"); }
    // The same page object is returned each time, so a test can set its cell count beforehand and
    // read what was played afterwards through m_preview.page.
    IPreviewPage* GetCurrentPage() override { return &page; }

    // Notes a play as "cell:device/channel", for example "0:1001/1". The stream is left out, so
    // these checks say nothing about main or sub.
    class Page : public FakePage {
    public:
        std::vector<std::string> played;
        // Stands for the number of cells on screen; a group's double click may fill no more than
        // this.
        int visible = 4;
        void PlayInCell(int cell, int id, int channel, bool) override
        {
            played.push_back(std::to_string(cell) + ":" + std::to_string(id) + "/" + std::to_string(channel));
        }
        int GetVisibleCellCount() override { return visible; }
    } page;
};

// Notes voice requests with the kind as its number. Only the calls that write to the list show up
// in a test's expected sequence; preparing a switch and stopping talk and monitor leave no entry.
class MenuVoice : public IVoiceDialog {
public:
    std::vector<std::string> calls;
    void ShowPane(VoiceKind kind) override { calls.push_back("show " + std::to_string(static_cast<int>(kind))); }
    void PrepareSwitch(VoiceKind) override {}
    bool StopTalkAndMonitor() override { return true; }
    void StopVoice(VoiceKind kind) override { calls.push_back("stop " + std::to_string(static_cast<int>(kind))); }
    void AddTarget(VoiceKind kind, int id, int channel) override
    {
        calls.push_back("add " + std::to_string(static_cast<int>(kind)) + " " + std::to_string(id) + " " +
                        std::to_string(channel));
    }
    void AddBroadcastTargets(int scope, int id) override
    {
        calls.push_back("broadcast " + std::to_string(scope) + " " + std::to_string(id));
    }
    void RemoveTarget(VoiceKind kind, int id, int channel) override
    {
        calls.push_back("remove " + std::to_string(static_cast<int>(kind)) + " " + std::to_string(id) + " " +
                        std::to_string(channel));
    }
};

// The dialogs answer what the test set ("run, return what was entered").
class MenuDialogs : public FakeDeviceDialogs {
public:
    // The values below are what the operator would have entered. Each dialog method that hands one
    // out also returns true, so every one of these dialogs counts as confirmed.
    std::string password = "pass";
    std::vector<std::pair<int, int>> controlAsked; // (device, command kind)
    int seconds = 15;
    // These two appear in the tracking request's body as 00 1e and 00 00 0e 10: 30 in two bytes
    // and 3600 in four, high byte first.
    int interval = 30, valid = 3600;
    uint32_t acknowledged = 0x11;
    // The expected control body begins with byte 3 for this choice of 2, so the number sent is one
    // more than the choice.
    int choice = 2;
    // Six bytes here, but four in the request (d6 d0 ce c4), because the text is converted to the
    // GBK code page set by the test and ends with a NUL.
    std::string parameter = "\xe4\xb8\xad\xe6\x96\x87"; // two Chinese characters
    int flag = 1;
    int mode = 1;
    std::string number = "13800138000";
    std::vector<std::string> calls;
    bool RunCtrlPassword(int deviceId, int commandKind, std::string* out) override
    {
        // Noted before the answer is given, so a test can check which device and which command the
        // password was asked for.
        controlAsked.push_back({deviceId, commandKind});
        *out = password;
        return true;
    }
    bool RunGpsInterval(int* out) override
    {
        *out = seconds;
        return true;
    }
    bool RunJT808LocationTrack(int* i, int* v) override
    {
        *i = interval;
        *v = valid;
        return true;
    }
    bool RunJT808HumanAckAlarm(uint32_t, uint32_t* ack) override
    {
        *ack = acknowledged;
        return true;
    }
    bool RunJT808DeviceControl(int* c, std::string* p) override
    {
        *c = choice;
        *p = parameter;
        return true;
    }
    bool RunJT808VehicleControl(int* f) override
    {
        *f = flag;
        return true;
    }
    bool RunJT808CallBack(int* m, std::string* n) override
    {
        *m = mode;
        *n = number;
        return true;
    }
    void AddCmdSendTarget(int tts, int kind, int id) override
    {
        calls.push_back("cmdsend " + std::to_string(tts) + " " + std::to_string(kind) + " " + std::to_string(id));
    }
};

// Sets the main window up with fakes around it. The simulator, the data folder and the recording
// factory last for the whole suite, while the login, the window and the fakes are made for each
// test. What a test changes in the shared part, such as simulator results, texts or recordings,
// has to be put back by that test.
class DeviceMenuWindowTest : public SimSessionSuite {
protected:
    // The fixture for channel groups derives from this class, and GoogleTest runs the suite's
    // set-up and tear-down for that suite too. Everything started here must therefore be released
    // in the tear-down, so that a second start finds nothing left.
    static void SetUpTestSuite()
    {
        MakeDataFolder();
        UseTexts(Texts());
        StartSimulator(Fleet());
        // Recordings are made through this factory, so starting one creates a fake and needs no
        // video stream.
        CVideoRecord::SetFactory([] { return std::make_unique<FakeRecording>(); });
    }
    static void TearDownTestSuite()
    {
        // The simulator is shut down before the singletons and the session are released; the next
        // suite starts its own.
        StopSimulator();
        CVideoRecord::ReleaseInstance();
        CMgrChannelGroup::ReleaseInstance();
        ReleaseSession();
    }

    void SetUp() override
    {
        // The main window logs out when it closes: each test logs in.
        ASSERT_TRUE(LogIn("zuq"));
        // The configuration is global and tests switch entries on, so each test begins from the
        // defaults. This has to come before the window is opened, as does the switch on the next
        // line.
        theUIConfig = CUIConfig();
        theUIConfig.UI_DevTreeControl_GetDamageNetflowMaintain = 1; // service records: damage, maintenance
        // One fake fills three services: the event pane, the alarm list and the monitoring list.
        // The list test sets two of them to null and opens the window again to get the session's
        // own.
        m_services.eventPane = &m_events;
        m_services.alarmList = &m_events;
        m_services.monitorList = &m_events;
        m_services.preview = &m_preview;
        m_services.map = &m_map;
        m_services.deviceDialogs = &m_dialogs;
        m_services.voice = &m_voice;
        OpenWindow();
    }
    // The main window over m_services, its tree loaded.
    void OpenWindow()
    {
        // The window is made from the services as they stand now. A test that changes m_services
        // afterwards has to drop the window and make it again.
        m_dlg.Make(CClientModel::Process(), m_services);
        m_dlg.Start();
        m_dlg->resize(1200, 800);
        m_dlg->show();
        // The generation is read first because the reload must raise it by exactly one at once,
        // while the devices arrive later. The wait after it ends when the last device, 1020, has
        // its item. A failed assertion here leaves only this function, not the calling test.
        const int before = Pane()->GetReloadGeneration();
        Pane()->StartReload();
        ASSERT_EQ(before + 1, Pane()->GetReloadGeneration());
        ASSERT_TRUE(PumpUntil([&] { return Pane()->FindDeviceItem(1000 + kDevices) != nullptr; }));
        // The simulator outlives the test, so results that an earlier test set for commands are
        // taken back before this one sends any.
        s_sim->ExecuteControl("cmdresult all off");
    }
    void TearDown() override
    {
        // The window goes before the configuration is reset, so it never runs on with settings
        // changed below it.
        m_dlg.reset();
        theUIConfig = CUIConfig();
        // Notices are top-level widgets and are deleted by hand, so that none is still there in
        // the next test. Qt returns a list made for this call, so deleting while looping does not
        // disturb the loop.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "popupNotice")
                delete widget;
        }
    }

    // Opens the tree's right-click menu as the operator does and chooses
    // the entry of command; false when the menu has no such entry.
    bool ChooseFromMenu(int command)
    {
        // The menu runs its own event loop while it is open, so the code after the click waits.
        // The choice is therefore made from a timer that starts before the click and fires inside
        // that loop; found is set by the time the click returns.
        bool found = false;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Until the menu is up there is no active popup, and the timer simply tries again 10
            // ms later.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // Stopped before the entry is triggered: a command may pump events itself, and another
            // tick would then act on the menu a second time.
            timer.stop();
            for (QAction* action : menu->actions()) {
                // Validity is tested first because an action without data, such as a separator,
                // would otherwise read as command 0. Only the menu's own actions are searched, not
                // those of submenus.
                if (action->data().isValid() && action->data().toInt() == command) {
                    found = true;
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
            // Without this the menu would stay open and the click would never return when the
            // command is not offered.
            menu->close();
        });
        timer.start();
        // A right click on the selected item (the tree's signal opens the
        // menu); with nothing selected, the menu's own entry.
        CDGTreeCtrl* tree = Pane()->Tree();
        if (QTreeWidgetItem* item = tree->currentItem()) {
            // The click position comes from the item's rectangle in the viewport, so the item must
            // be scrolled into view before the rectangle is taken.
            tree->scrollToItem(item);
            QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(item).center());
        } else {
            Pane()->Menu().OnTreeRClick();
        }
        return found;
    }
    CDlgPaneDev* Pane() const { return m_dlg->GetPaneDev(); }
    CVDvsDevice* Device(int id) const { return CVMgrDevice::GetInstance()->FindDevice(id); }
    void Select(QTreeWidgetItem* item) { Pane()->Tree()->setCurrentItem(item); }
    void SelectDevice(int id) { Select(Pane()->FindDeviceItem(id)); }
    // The channel number is used as the row below the device item, which holds while a device
    // lists its channels from 0 without gaps. The device must have an item, as the pointer is not
    // tested.
    void SelectChannel(int id, int channel) { Select(Pane()->FindDeviceItem(id)->child(channel)); }
    int Count(const std::vector<std::string>& calls, const std::string& call)
    {
        // Compares whole strings: "Play 1002 1 sub" does not count an entry with another stream or
        // channel.
        return static_cast<int>(std::count(calls.begin(), calls.end(), call));
    }
    // The bodies the simulator received since the call before (kind:hex).
    std::vector<std::string> NewCommands()
    {
        const size_t total = s_sim->Data().ReceivedCommands().size();
        const auto log = s_sim->Data().CommandLog();
        // The total tells how many are new, and the log supplies their bodies. With 5 seen, a
        // total of 7 and a log of 7, fresh is 2 and reading starts at index 5. The inner minimum
        // keeps a total below m_seen from wrapping round to a huge number, and the outer one keeps
        // the start inside a log shorter than the total.
        const size_t fresh = std::min(total - std::min(total, m_seen), log.size());
        // Each call uses up what it returns. Since m_seen starts at 0 while the simulator is
        // shared, a test's first call also returns bodies from earlier tests, so it is made once
        // beforehand to drop them.
        m_seen = total;
        std::vector<std::string> out;
        for (size_t i = log.size() - fresh; i < log.size(); ++i) {
            const auto& [kind, body] = log[i];
            out.push_back(std::to_string(kind) + ":" + Hex(std::string(body.begin(), body.end())));
        }
        return out;
    }
    // Waits until n more command bodies arrived and gives them.
    std::vector<std::string> WaitCommands(size_t n)
    {
        // Bodies are gathered over several polls because each NewCommands call returns a body only
        // once. The result may be shorter than n when the wait runs out, or longer when more
        // arrive together, so callers check its size.
        std::vector<std::string> got;
        PumpUntil([&] {
            for (const std::string& c : NewCommands())
                got.push_back(c);
            return got.size() >= n;
        });
        return got;
    }
    static std::string Hex(const std::string& bytes)
    {
        static const char kHex[] = "0123456789abcdef";
        std::string out;
        // The byte must be unsigned: a plain char of 0x80 or more may be negative, and the shift
        // would then give an index outside the table. Byte 0x1e becomes "1e".
        for (unsigned char b : bytes) {
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
        return out;
    }
    void Shot(const QString& name, QWidget* widget)
    {
        const QString folder = QString::fromUtf8(ZUQ_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        // Pending layout and paint events are handled first, so the picture shows the widget as it
        // now stands.
        QApplication::processEvents();
        widget->grab().save(folder + "/devicetree_" + name + ".png");
    }
    // Runs a modal dialog: once it shows, checks (optional), a screenshot
    // (optional) and it is closed.
    void RunModal(const std::function<void()>& open, const QString& shot = QString(),
                  const std::function<void(QWidget*)>& check = {})
    {
        // A modal dialog blocks inside open, so the work on it is done by a timer that fires in
        // the dialog's own loop. If open returns without a modal widget having shown, seen stays
        // false and the test fails at the end.
        bool seen = false;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || seen)
                return;
            // Set before the check and the screenshot because both may process events, and the
            // timer could then fire again for the same dialog.
            seen = true;
            if (check)
                check(modal);
            if (!shot.isEmpty())
                Shot(shot, modal);
            // Rejecting ends a dialog as a cancel would; a modal widget of another kind can only
            // be closed.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        timer.start();
        open();
        timer.stop();
        EXPECT_TRUE(seen) << shot.toStdString();
    }

    // How many of the simulator's commands NewCommands has already counted.
    size_t m_seen = 0;
    FakeEventPane m_events;
    MenuPreview m_preview;
    FakeMap m_map;
    MenuDialogs m_dialogs;
    MenuVoice m_voice;
    CMainServices m_services;
    CRecordingMessageBoxes m_boxes;
    // Puts m_boxes in place of the real message boxes for the life of the fixture. It is declared
    // after m_boxes so that it is destroyed first and never refers to a dead object.
    CScopedMessageBoxService m_boxService{&m_boxes};
    // Declared last, so the window is destroyed before the services, fakes and message boxes it
    // uses, even when the tear-down did not reset it.
    CMainWindowOwner m_dlg;
};

TEST_F(DeviceMenuWindowTest, VideoListeningAndTheCoverRules)
{
    // Video on a device opens every channel with stream 0, from cell 0.
    theApp.SetDblClkMainStream(1);
    // The main stream is set for double clicks just before this, so the "sub" expected below shows
    // that the menu's play does not follow that setting.
    SelectDevice(1002);
    m_preview.freeCells = 4;
    m_preview.calls.clear();
    Pane()->Menu().OnMenuCommand(devcmd::kPlay);
    EXPECT_EQ(m_preview.calls.front(), "Select 0");
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(1, Count(m_preview.calls, "Play 1002 " + std::to_string(c) + " sub")) << c;
    // Two of its channels already play: the others start, and one notice
    // names both cells.
    m_preview.calls.clear();
    m_boxes.texts.clear();
    // Channels 0 and 2 count as playing in cells 3 and 5, which leaves channels 1 and 3 to start
    // in the two free cells.
    m_preview.playingIn = {{0, 3}, {2, 5}};
    m_preview.freeCells = 2;
    Pane()->Menu().OnMenuCommand(devcmd::kPlay);
    EXPECT_EQ(1, Count(m_preview.calls, "Play 1002 1 sub"));
    EXPECT_EQ(1, Count(m_preview.calls, "Play 1002 3 sub"));
    ASSERT_EQ(1u, m_boxes.texts.size());
    EXPECT_EQ("T80490 3, 5.", m_boxes.texts[0]);
    m_preview.playingIn.clear();
    // theApp outlives the test, so the setting is put back for the tests that follow.
    theApp.SetDblClkMainStream(0);

    // Listening: channel 98 on a device item, the channel on a channel item.
    Pane()->Menu().OnMenuCommand(devcmd::kListen);
    SelectChannel(1002, 2);
    Pane()->Menu().OnMenuCommand(devcmd::kListen);
    Pane()->Menu().OnMenuCommand(devcmd::kStopListen);
    EXPECT_EQ(m_voice.calls,
              (std::vector<std::string>{"show 3", "add 3 1002 98", "show 3", "add 3 1002 2", "remove 3 1002 2"}));

    // The cover rules.
    struct Case {
        // The field tip decides whether the operator is asked and cover what happens when he is
        // not. In "notice, cancel" cover is 1 but the answer is no, so nothing plays; in "no
        // notice, cover" nobody is asked and cover 1 is enough. A free cell or a channel already
        // playing settles the matter before either counts.
        const char* what;
        int found, freeCells, tip, cover;
        bool ok;
        int played, covered;
        const char* call;
    } cases[] = {
        {"already playing", 2, 0, 1, 1, true, 1, 0, nullptr},
        {"a free cell", -1, 1, 1, 0, true, 1, 0, "Play 1003 1 main"},
        {"notice, OK", -1, 0, 1, 0, true, 1, 1, "Cover 1003 1 main"},
        {"notice, cancel", -1, 0, 1, 1, false, 0, 0, nullptr},
        {"no notice, cover", -1, 0, 0, 1, true, 1, 1, "Cover 1003 1 main"},
        {"no notice, no cover", -1, 0, 0, 0, true, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        m_preview.calls.clear();
        m_boxes.texts.clear();
        m_preview.foundCell = c.found;
        m_preview.freeCells = c.freeCells;
        m_preview.coverOk = c.ok;
        theApp.SetPreVideoCover(c.tip, c.cover);
        // Both start at -1, a value no case expects, so an output left unwritten would fail the
        // check.
        int played = -1, covered = -1;
        Pane()->PreviewChannel(1003, 1, 1, &played, &covered);
        EXPECT_EQ(played, c.played) << c.what;
        EXPECT_EQ(covered, c.covered) << c.what;
        if (c.call) {
            EXPECT_EQ(1, Count(m_preview.calls, c.call)) << c.what;
        }
        // The two sides must agree: a channel that already plays gives one message and no
        // question, and the other cases must not look like that. With a free cell there is neither
        // a question nor a message, so both sides are false.
        EXPECT_EQ(c.found >= 0, Count(m_preview.calls, "Ask") == 0 && m_boxes.texts.size() == 1) << c.what;
    }
    EXPECT_TRUE(m_boxes.texts.empty());
    m_preview.foundCell = 2;
    // The two outputs are optional: the call with null pointers must still show its message.
    Pane()->PreviewChannel(1003, 1, 1, nullptr, nullptr);
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "T16047 2.");
    theApp.SetPreVideoCover(1, 0);
}

// The monitoring commands of a group item and of the root fill the
// login's own monitoring list: "monitor" with every vehicle of the group
// (its descendants' too) or of the fleet, "show on map" and "add to
// monitoring" with those online; "stop monitoring" takes them out again.
TEST_F(DeviceMenuWindowTest, GroupAndRootMonitoringFillTheSessionsList)
{
    // The window's own session keeps the monitoring list.
    m_dlg.reset();
    // With no list given from outside, the window keeps its own in the session, and that is the
    // one read below. The old window is dropped first because it was made with the fakes.
    m_services.monitorList = nullptr;
    m_services.alarmList = nullptr;
    OpenWindow();
    // The reference belongs to the session of the window just opened, so it is valid only while
    // that window lives.
    const CMonitorList& list = m_dlg->Session().EventModels().Monitors();
    // Gathers the ids as a set, so the order of the list and a vehicle listed twice make no
    // difference.
    auto listed = [&] {
        std::set<int> ids;
        for (int i = 0; i < list.Count(); ++i)
            ids.insert(list.DeviceIdAt(i));
        return ids;
    };
    auto groupItem = [&](int groupId) -> QTreeWidgetItem* {
        QTreeWidgetItem* root = Pane()->Tree()->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i) {
            // Only the start is compared because a group's text ends with its counts, which change
            // with the online states. The item is looked up anew for each case, so a rebuilt tree
            // leaves no stale pointer.
            if (root->child(i)->text(0).startsWith(groupId == 1 ? "Line 1" : "Depot"))
                return root->child(i);
        }
        return nullptr;
    };
    // Group 1 holds the even-numbered buses (1005 offline), group 2 the
    // others (1004 offline).
    std::set<int> line1, line1Online, all, allOnline;
    for (int id = 1001; id <= 1000 + kDevices; ++id) {
        // Works out the expected sets from the same rules as Fleet: 20 devices with 18 online, and
        // in group 1 ten devices with nine online, 1005 being the one missing.
        const bool online = id != 1004 && id != 1005;
        all.insert(id);
        if (online)
            allOnline.insert(id);
        if ((id - 1001) % 2 == 0) {
            line1.insert(id);
            if (online)
                line1Online.insert(id);
        }
    }
    struct Case {
        const char* what;
        bool root;
        int command;
        std::set<int> expected;
    } cases[] = {
        {"group, monitor", false, devcmd::kMonitor, line1},
        {"group, show on map", false, devcmd::kShowOnMap, line1Online},
        {"group, add to monitoring", false, devcmd::kAddToMonitoring, line1Online},
        {"root, monitor", true, devcmd::kMonitor, all},
        {"root, show on map", true, devcmd::kShowOnMap, allOnline},
        {"root, add to monitoring", true, devcmd::kAddToMonitoring, allOnline},
    };
    for (const Case& c : cases) {
        QTreeWidgetItem* item = c.root ? Pane()->Tree()->topLevelItem(0) : groupItem(1);
        ASSERT_TRUE(item) << c.what;
        Select(item);
        // Going through the real menu also checks that the command is offered for this kind of
        // item.
        ASSERT_TRUE(ChooseFromMenu(c.command)) << c.what;
        EXPECT_EQ(c.expected, listed()) << c.what;
        // Each case needs an empty list at its start, so this both tests the command and clears up
        // for the next case.
        ASSERT_TRUE(ChooseFromMenu(devcmd::kStopMonitoring)) << c.what;
        EXPECT_TRUE(listed().empty()) << c.what;
    }
}

TEST_F(DeviceMenuWindowTest, LocalRecordingsStopAtSixtyFour)
{
    CVideoRecord* records = CVideoRecord::GetInstance();
    // Starts recordings directly up to 62 and leaves the last two to the menu. Devices 1004 and
    // 1005 are skipped so that channels not yet recording remain for the steps below; the other 17
    // devices have 68 channels, enough for 62.
    for (int d = 0; d < kDevices - 1; ++d) {
        for (int c = 0; c < 4 && records->GetCount() < 62; ++c) {
            if (d + 1001 != 1004 && d + 1001 != 1005)
                records->StartRecord(1001 + d, c, 0);
        }
    }
    // Fill up to 64 through the menu.
    for (int c = 0; records->GetCount() < 64 && c < 4; ++c) {
        SelectChannel(kJT808, c);
        Pane()->Menu().OnMenuCommand(devcmd::kRecordStart);
    }
    // Needed only when the loop before it did not reach 64; otherwise its condition fails at once.
    for (int c = 0; records->GetCount() < 64 && c < 4; ++c) {
        SelectChannel(1004, c);
        Pane()->Menu().OnMenuCommand(devcmd::kRecordStart);
    }
    ASSERT_EQ(records->GetCount(), 64);
    SelectChannel(1005, 0);
    Pane()->Menu().OnMenuCommand(devcmd::kRecordStart);
    // The 65th request must leave the count alone and give one message naming the limit.
    EXPECT_EQ(records->GetCount(), 64);
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "T39704 64");
    // Channel 0 of device 1001 was the first one started, so stopping it surely frees one place,
    // and the request refused before can then succeed.
    SelectChannel(1001, 0);
    Pane()->Menu().OnMenuCommand(devcmd::kRecordStop);
    SelectChannel(1005, 0);
    Pane()->Menu().OnMenuCommand(devcmd::kRecordStart);
    EXPECT_TRUE(records->IsRecording(1005, 0, 0));
    // Still the one message from the refusal: the start that succeeded adds none.
    EXPECT_EQ(m_boxes.texts.size(), 1u);
    // The recording file is shown through the file manager.
    std::string shown;
    // The hook receives the path in place of the file manager. It holds a reference to the local
    // string, so it is taken out again right after the command.
    CDevTreeMenu::SetShowFileHook([&](const std::string& path) { shown = path; });
    Pane()->Menu().OnMenuCommand(devcmd::kRecordFile);
    CDevTreeMenu::SetShowFileHook(nullptr);
    EXPECT_EQ(shown, "/rec/1005_0");
    // The recordings live in a singleton shared by the suite; left running, they would count
    // against the limit in later tests.
    for (int d = 0; d < kDevices; ++d)
        for (int c = 0; c < 4; ++c)
            records->StopRecord(1001 + d, c, 0);
}

TEST_F(DeviceMenuWindowTest, JT808ControlAndGpsRequestsReachTheServer)
{
    ASSERT_TRUE(SetLegacyCodePage("GBK"));
    // Drops the bodies that earlier tests left in the simulator's log, so that the waits below see
    // only this test's requests.
    NewCommands();
    SelectDevice(kJT808);
    // The message id, 8 zero bytes, the length and the body, little-endian
    // head (the request record) after the 32-byte identity number.
    auto configHex = [](uint32_t id, const std::string& body) {
        // Zeroed first because the whole structure is compared, including the part of the body
        // buffer after the data. The bodies used here are at most 13 bytes, well inside it.
        _tagJT808ConfigData data{};
        data.messageId = id;
        data.bodyLength = static_cast<uint32_t>(body.size());
        std::memcpy(data.body, body.data(), body.size());
        return Hex(std::string(reinterpret_cast<const char*>(&data), sizeof(data)));
    };
    // Bodies holding zero bytes are built with an explicit length, since a plain literal would end
    // at the first NUL. The call-back body is written as two literals because a hex escape takes
    // in every hex digit after it, and the telephone number's digits would become part of \x01.
    // Its length is 1 byte of mode, 11 digits and a NUL: 13.
    struct Case {
        int command;
        uint32_t id;
        std::string body;
    } cases[] = {
        {devcmd::kJT808Position, 0x8201, ""},
        {devcmd::kJT808Track, 0x8202, std::string("\x00\x1e\x00\x00\x0e\x10", 6)},
        {devcmd::kJT808StopTrack, 0x8202, std::string(2, '\0')},
        {devcmd::kJT808AlarmAck, 0x8203, std::string("\x00\x00\x00\x00\x00\x11", 6)},
        {devcmd::kJT808Control, 0x8105, std::string("\x03\xd6\xd0\xce\xc4\x00", 6)},
        {devcmd::kJT808Vehicle, 0x8500, std::string("\x01", 1)},
        {devcmd::kJT808CallBack, 0x8400,
         std::string("\x01"
                     "13800138000\0",
                     13)},
    };
    for (const Case& c : cases) {
        SelectDevice(kJT808);
        Pane()->Menu().OnMenuCommand(c.command);
        const std::vector<std::string> got = WaitCommands(1);
        // Waiting for each request before sending the next one keeps a body from being matched
        // against the wrong row.
        ASSERT_EQ(got.size(), 1u) << c.command;
        EXPECT_EQ(got[0].substr(0, 3), "20:") << c.command;
        // The record is searched for anywhere in the body, since the identity number stands before
        // it.
        EXPECT_NE(got[0].find(configHex(c.id, c.body)), std::string::npos) << c.command;
        EXPECT_NE(got[0].find(Hex("10020")), std::string::npos) << "the identity number";
    }
    // Data beyond 1024 bytes is refused with a message; nothing is sent.
    m_dialogs.number = std::string(1100, '9');
    SelectDevice(kJT808);
    Pane()->Menu().OnMenuCommand(devcmd::kJT808CallBack);
    // A body of 1100 digits with its mode byte and NUL would be 1102 bytes, over the limit of
    // 1024.
    EXPECT_EQ(m_boxes.texts.size(), 1u);
    QApplication::processEvents();
    // A request sent by mistake would need time to reach the simulator, so the check for no
    // command waits a little first.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(NewCommands().empty());

    // The control channel lists the bodies too.
    const std::string listed = s_sim->ExecuteControl("cmdbodies 1");
    EXPECT_EQ(listed.substr(0, 8), "ok 1 20:") << listed.substr(0, 40);

    // Control commands carry the password; GPS interval its seconds.
    SelectDevice(1001);
    Pane()->Menu().OnMenuCommand(devcmd::kOilCutOff);
    SelectDevice(1001);
    Pane()->Menu().OnMenuCommand(devcmd::kGpsInterval);
    // Both requests are awaited together, and the checks below take them in the order they were
    // sent.
    const std::vector<std::string> got = WaitCommands(2);
    ASSERT_EQ(got.size(), 2u);
    // Kind 4: the identity number, the command number 1 (oil cut), and the
    // password's digest.
    EXPECT_EQ(got[0].substr(0, 2 + 64), "4:" + Hex(std::string("10001") + std::string(27, '\0')));
    // The offset skips "4:" and the 64 hex digits of the 32-byte identity number. The next eight
    // digits are four bytes, low byte first, so 01000000 is 1.
    EXPECT_EQ(got[0].substr(2 + 64, 8), "01000000");
    // The digest travels as its hexadecimal text, not as raw bytes, so that text is turned into
    // hex once more for the search.
    EXPECT_NE(got[0].find(Hex(Md5HexText("pass"))), std::string::npos) << got[0];
    EXPECT_NE(got[1].find(Hex("10001")), std::string::npos);
    // The password window was told the device and the command, for its caption.
    ASSERT_EQ(m_dialogs.controlAsked.size(), 1u);
    EXPECT_EQ(m_dialogs.controlAsked[0], std::make_pair(1001, 1));
}

TEST_F(DeviceMenuWindowTest, SuspendAndResumeOperation)
{
    // The window is already open, so changing the two switches is not enough: SettingsChanged has
    // to tell it.
    theUIConfig.UI_DevTreeControl_MenuDevMaintenanceManage = 1;
    theUIConfig.UI_StatisticControl_DevWeiHuStatistic = 1;
    m_dlg->SettingsChanged();
    ASSERT_TRUE(PumpUntil([&] { return Device(1005)->GetDamageState() == 2; })) << "service records arrive";
    // The tree may be rebuilt meanwhile (the map's load): each command
    // selects its device again.
    SelectDevice(1006);
    // Asks for the image anew at each call, so the same lambda serves before, during and after
    // maintenance.
    auto image = [&] { return Pane()->GetDeviceImage(Device(1006), nullptr); };
    const int before = image();
    Pane()->Menu().OnMenuCommand(devcmd::kSuspendOperation);
    // The command only sends a request, and the state changes when its reply is handled. Waiting
    // for the pending mark to go makes the checks after it meaningful for a success and for a
    // refusal.
    ASSERT_TRUE(PumpUntil([&] { return !Pane()->Menu().HasPendingMaintenance(); }));
    EXPECT_TRUE(Device(1006)->IsInMaintenance());
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "T80130");
    // The reply's notice waits for nobody.
    EXPECT_EQ(m_boxes.notWaited, std::vector<QString>{"T80130"});
    EXPECT_NE(image(), before) << "the image shows maintenance";
    // Checks the simulator's own record as well, so the change is known to have reached the server
    // and not just the client's model.
    EXPECT_TRUE(s_sim->Vehicles().IsInMaintenance("10006"));
    SelectDevice(1006);
    const auto plan = devmenu::PlanCommands(Pane()->Menu().PlanSelectionMenu());
    EXPECT_NE(std::find(plan.begin(), plan.end(), devcmd::kResumeOperation), plan.end()) << "resume is offered now";

    Pane()->Menu().OnMenuCommand(devcmd::kResumeOperation);
    ASSERT_TRUE(PumpUntil([&] { return !Pane()->Menu().HasPendingMaintenance(); }));
    EXPECT_FALSE(Device(1006)->IsInMaintenance());
    EXPECT_EQ(image(), before);

    // A refusal shows its error text and changes nothing.
    m_boxes.texts.clear();
    // From here the simulator answers this kind of command with result 5, until it is switched off
    // below; left on, it would refuse the later requests too.
    s_sim->ExecuteControl("cmdresult 18 5");
    SelectDevice(1006);
    Pane()->Menu().OnMenuCommand(devcmd::kSuspendOperation);
    ASSERT_TRUE(PumpUntil([&] { return !Pane()->Menu().HasPendingMaintenance(); }));
    EXPECT_FALSE(Device(1006)->IsInMaintenance());
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_NE(m_boxes.texts[0], "T80130");
    s_sim->ExecuteControl("cmdresult 18 off");

    // A second suspend while one is pending asks; Yes drops the first reply.
    m_boxes.texts.clear();
    // Without a reply the first request stays pending, which the question about a second one
    // requires.
    s_sim->ExecuteControl("cmdsilent on");
    SelectDevice(1006);
    Pane()->Menu().OnMenuCommand(devcmd::kSuspendOperation);
    ASSERT_TRUE(Pane()->Menu().HasPendingMaintenance());
    m_boxes.answer = IDNO;
    SelectDevice(1006);
    Pane()->Menu().OnMenuCommand(devcmd::kSuspendOperation);
    // Only the question is shown: with No the second request is not sent and the first stays
    // pending.
    EXPECT_EQ(m_boxes.texts, std::vector<QString>{"T80132"});
    EXPECT_TRUE(Pane()->Menu().HasPendingMaintenance());
    m_boxes.answer = IDYES;
    // Replies are allowed again before the next request, so that one can finish. It is for another
    // device, 1007, which shows which of the two requests took effect.
    s_sim->ExecuteControl("cmdsilent off");
    SelectDevice(1007);
    Pane()->Menu().OnMenuCommand(devcmd::kSuspendOperation);
    ASSERT_TRUE(PumpUntil([&] { return !Pane()->Menu().HasPendingMaintenance(); }));
    EXPECT_TRUE(Device(1007)->IsInMaintenance());
    EXPECT_FALSE(Device(1006)->IsInMaintenance()) << "the dropped request changed nothing";
    SelectDevice(1007);
    // The simulator keeps maintenance states from test to test, so the device is put back into
    // operation.
    Pane()->Menu().OnMenuCommand(devcmd::kResumeOperation);
    ASSERT_TRUE(PumpUntil([&] { return !Pane()->Menu().HasPendingMaintenance(); }));
    m_boxes.answer = IDOK;
}

TEST_F(DeviceMenuWindowTest, MenusAndScreenshots)
{
    theUIConfig = CUIConfig();
    // Switches on the optional entries, so that the menus in the pictures show them as well.
    for (int* key : {&theUIConfig.UI_DevTreeControl_MenuSendText, &theUIConfig.UI_DevTreeControl_MenuSendTTS,
                     &theUIConfig.UI_DevTreeControl_MenuOIL, &theUIConfig.UI_DevTreeControl_MenuPower,
                     &theUIConfig.UI_DevTreeControl_MenuInfo, &theUIConfig.UI_DevTreeControl_MenuConfig,
                     &theUIConfig.UI_DevTreeControl_MenuDevMaintenanceManage,
                     &theUIConfig.UI_DevTreeControl_MenuGroupOnlineStaInfo})
        *key = 1;
    // These are the real language files, not the numbered test texts; the loop makes one set of
    // pictures in each language.
    for (const char* language : {"english", "chinese"}) {
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + language);
        for (int id : {1001, kJT808}) {
            SelectDevice(id);
            std::unique_ptr<QMenu> menu(Pane()->Menu().BuildSelectionMenu(Pane()));
            ASSERT_TRUE(menu);
            // Shown with popup, which returns at once, so the picture can be taken and the actions
            // checked while the menu is open.
            menu->popup(Pane()->mapToGlobal(QPoint(20, 20)));
            Shot(QString("menu_%1_%2").arg(id == kJT808 ? "jt808" : "device", language), menu.get());
            // An entry without text that is no separator means that the language lacks a text for
            // it.
            for (QAction* action : menu->actions())
                EXPECT_FALSE(action->text().isEmpty() && !action->isSeparator()) << language << " " << id;
            menu->close();
        }
        Select(Pane()->Tree()->topLevelItem(0));
        std::unique_ptr<QMenu> menu(Pane()->Menu().BuildSelectionMenu(Pane()));
        ASSERT_TRUE(menu);
        menu->popup(Pane()->mapToGlobal(QPoint(20, 20)));
        Shot(QString("menu_root_%1").arg(language), menu.get());
        menu->close();
        // The group summary of all devices, the lists and the legend.
        RunModal([&] { Pane()->Menu().OnMenuCommand(devcmd::kGroupStatistics); },
                 QString("group_statistics_%1").arg(language));
        RunModal([&] { CPopDevInfoCommand(CPopDevInfoCommand::Damaged, m_dlg->Model().devices).Run(m_dlg.get()); },
                 QString("damaged_%1").arg(language));
        RunModal([&] { CPopDevInfoCommand(CPopDevInfoCommand::DiskAlarm, m_dlg->Model().devices).Run(m_dlg.get()); },
                 QString("disk_alarm_%1").arg(language));
        RunModal([&] { CPopDevInfoCommand(CPopDevInfoCommand::ImageLegend, m_dlg->Model().devices).Run(m_dlg.get()); },
                 QString("image_legend_%1").arg(language));
        // The pane is constructed from the lookup, so the lookup is declared first and outlives
        // it.
        const CModelFormatLookup lookup(CClientModel::Process());
        CDlgPaneDevInfo info(lookup);
        info.resize(230, 380);
        info.ShowDevice(Device(1001));
        Shot(QString("info_pane_%1").arg(language), &info);
    }
    theApp.ReleaseLanguage();
    // Later tests in the suite compare texts of the form "T<id>", so the test's own language is
    // loaded again.
    theApp.LoadLanguage((s_dir->path() + "/lang").toStdString());
}

// In the navigation column a value wider than its column (a time, a long
// name) is elided; its tooltip shows it whole.
TEST_F(DeviceMenuWindowTest, InformationValuesTooWideShowWholeInTheirTooltip)
{
    for (const char* language : {"english", "chinese"}) {
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + language);
        const CModelFormatLookup lookup(CClientModel::Process());
        CDlgPaneDevInfo info(lookup);
        info.resize(200, 380); // a navigation column narrowed by its splitter
        // Shown, with events processed before measuring, so that the columns have their final
        // widths.
        info.show();
        info.ShowDevice(Device(1001));
        QApplication::processEvents();
        QTreeWidget* list = info.List();
        int elided = 0;
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = list->topLevelItem(row);
            const QString value = item->text(1);
            // The text and the item's margins against the column's width.
            if (list->fontMetrics().horizontalAdvance(value) + 8 <= list->columnWidth(1))
                continue;
            ++elided;
            EXPECT_EQ(value, item->toolTip(1)) << language << " row " << row;
        }
        // Guards against an empty pass: were no value too wide, the loop above would have checked
        // nothing.
        EXPECT_GT(elided, 0) << language << ": the times are wider than the column";
    }
    theApp.ReleaseLanguage();
    theApp.LoadLanguage((s_dir->path() + "/lang").toStdString());
}

TEST_F(DeviceMenuWindowTest, InformationPaneFollowsTheSelectionAndTheEventPane)
{
    theUIConfig.label_client_control = 1;
    const CModelFormatLookup lookup(CClientModel::Process());
    CDlgPaneDevInfo info(lookup);
    // The follower is entered before the window is made again, so the new window knows it from the
    // start.
    m_services.selectionFollowers.push_back(&info);
    m_dlg.reset();
    m_dlg.Make(CClientModel::Process(), m_services);
    m_dlg.Start();
    ASSERT_TRUE(PumpUntil([&] { return Pane()->FindDeviceItem(1001) != nullptr; }));
    // The rows exist before any device is selected; a selection only fills in their values.
    EXPECT_EQ(info.List()->topLevelItemCount(), 17);
    EXPECT_EQ(info.List()->topLevelItem(0)->text(0), "T39783");
    SelectDevice(1003);
    EXPECT_EQ(info.GetShownDeviceId(), 1003);
    EXPECT_EQ(info.ValueText(0), "10003");
    EXPECT_EQ(info.ValueText(2), "City Bus");
    EXPECT_EQ(info.ValueText(7), "Driver 3");
    EXPECT_EQ(info.ValueText(15), "T26017") << "no pending alarm";
    Select(Pane()->Tree()->topLevelItem(0));
    // The root is no device, so the pane drops the one it showed and its values become blank.
    EXPECT_EQ(info.GetShownDeviceId(), -1);
    EXPECT_TRUE(info.ValueText(0).isEmpty());

    // A status record of another device changes nothing; of the shown one,
    // the status rows.
    SelectDevice(1003);
    _IDNVehicleRunning record{};
    // The real record is the starting point, so only the fields changed below differ from what the
    // server would send. The simulator's buffer lasts until the end of this statement, long enough
    // for the copy.
    std::memcpy(&record, s_sim->Vehicles().RunningRecord("10003").data(), sizeof(record));
    record.gps.speedOil = 600;
    record.gps.status1 |= 2;
    const QString before = info.ValueText(10);
    // The same changed record is first given under another device's name, so an unchanged row
    // proves that the device is compared, not the values.
    info.UpdateStatus(Device(1002), record);
    EXPECT_EQ(info.ValueText(10), before);
    info.UpdateStatus(Device(1003), record);
    EXPECT_NE(info.ValueText(10), before);
    EXPECT_EQ(info.ValueText(16), "T62006");
    // The window still holds a pointer to the information pane, a local that dies at the end of
    // this function, before the fixture's tear-down runs. It is therefore closed here, and the
    // list of followers is emptied.
    m_dlg.reset();
    m_services.selectionFollowers.clear();
}

TEST_F(DeviceMenuWindowTest, DamagedListAndItsExport)
{
    // Damage states come with the service records after the login, so the list is built only once
    // device 1005, the only damaged one, has its state.
    ASSERT_TRUE(PumpUntil([&] { return Device(1005)->GetDamageState() == 2; }));
    CDlgPopDevInfo damaged(m_dlg->Model().devices, -1, false);
    ASSERT_EQ(damaged.List()->GetItemCount(), 1);
    EXPECT_EQ(damaged.List()->GetItemText(0, 1), "Bus 5");
    EXPECT_EQ(damaged.List()->GetItemText(0, 3), "T80118 1");
    std::string title;
    int rows = -1;
    // While the hook is set, the export hands it the list and the title. It is removed before the
    // second export, which is to write a real file.
    SetListExportHook([&](QWidget*, CXListCtrl* list, const std::string& t) {
        title = t;
        rows = list->GetItemCount();
    });
    damaged.Export();
    SetListExportHook(nullptr);
    EXPECT_EQ(title, "T80084");
    EXPECT_EQ(rows, 1);

    // The spreadsheet export, read back: the visible columns of the row.
    QTemporaryDir out;
    // The path that the recording message boxes give when the export asks where to save.
    m_boxes.saveFile = out.path() + "/damaged.xlsx";
    damaged.Export();
    ASSERT_TRUE(QFile::exists(m_boxes.saveFile));
    struct Rows {
        std::vector<QStringList> rows;
    } read;
    ExcelOperate excel;
    // The reader takes a callback and a user pointer, so the rows are gathered through that
    // pointer and the lambda captures nothing.
    excel.ReadWorkbook(
        m_boxes.saveFile,
        [](int, int, QString* cells, void* user, int) {
            QStringList row;
            for (int i = 0; i < 32; ++i)
                row << cells[i];
            static_cast<Rows*>(user)->rows.push_back(row);
        },
        &read, 0);
    ASSERT_EQ(read.rows.size(), 1u) << "one data row";
    EXPECT_TRUE(read.rows.back().contains("Bus 5"));
    EXPECT_TRUE(read.rows.back().contains("T80118 1"));
}

// ---- Channel groups ------------------------------------------------------------------------

class ChannelGroupWindowTest : public DeviceMenuWindowTest {
protected:
    void SetUp() override
    {
        // The base comes first because the pane is made from the window's model and connected to
        // its tree.
        DeviceMenuWindowTest::SetUp();
        m_folder = std::make_unique<QTemporaryDir>();
        CMgrChannelGroup* groups = CMgrChannelGroup::GetInstance();
        groups->Clear();
        // Groups are kept in a file, so each test gets one in its own temporary folder and starts
        // without those of another.
        groups->SetFilePath((m_folder->path() + "/GroupInfo.ini").toStdString());
        m_pane = std::make_unique<CDlgPaneChannelGroup>(m_dlg->Model(), &m_services);
        m_pane->Connect(Pane(), m_dlg.get());
        m_pane->Init();
        m_pane->resize(240, 400);
    }
    void TearDown() override
    {
        // The pane is connected to the window, so it goes before the base closes that window.
        m_pane.reset();
        CMgrChannelGroup::GetInstance()->Clear();
        DeviceMenuWindowTest::TearDown();
    }
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<CDlgPaneChannelGroup> m_pane;
};

TEST_F(ChannelGroupWindowTest, DragsDoubleClicksAndRemoval)
{
    CMgrChannelGroup* groups = CMgrChannelGroup::GetInstance();
    const std::string name31(31, 'g');
    // A name of 31 bytes is the longest that fits the 32-byte field with its NUL, so the drag
    // below tests the full length.
    ASSERT_EQ(groups->AddGroup(name31), 1);
    ASSERT_EQ(groups->AddGroup("night"), 1);
    // 1004 is offline.
    for (auto [d, c] : {std::pair{1004, 0}, {1001, 1}, {1002, 0}, {1003, 3}, {1006, 2}, {1007, 0}})
        ASSERT_EQ(groups->AddChannel(name31, d, c), 1);
    ASSERT_EQ(groups->AddChannel("night", 1002, 3), 1);
    m_pane->RefreshGroupTree();
    // Groups stand in the order they were added: this one in row 0 and "night" in row 1. Its
    // entries keep their order too, so row 3 is (1003, 3) and row 2 is (1002, 0).
    QTreeWidgetItem* group = m_pane->Tree()->topLevelItem(0);
    ASSERT_EQ(group->childCount(), 6);

    // A group's 32 bytes: 31 bytes of name and the NUL.
    std::unique_ptr<QMimeData> drag(m_pane->Tree()->PrepareDrag(group));
    ASSERT_TRUE(drag);
    const QByteArray bytes = drag->data("V_CHN_GROUP_DRAG");
    ASSERT_EQ(bytes.size(), 32);
    EXPECT_EQ(bytes.left(31).toStdString(), name31);
    EXPECT_EQ(bytes[31], '\0');
    std::unique_ptr<QMimeData> channelDrag(m_pane->Tree()->PrepareDrag(group->child(3)));
    const QByteArray entry = channelDrag->data("V_DEV_CHN_DRAG");
    ASSERT_EQ(entry.size(), 8);
    int32_t values[2];
    // Two 32-bit integers, the device and the channel; copying them avoids reading the byte array
    // through a pointer of another type.
    std::memcpy(values, entry.constData(), 8);
    EXPECT_EQ(values[0], 1003);
    EXPECT_EQ(values[1], 3);

    // A group's double click: online entries only, at most the visible cells.
    m_preview.page.visible = 4;
    m_pane->OnDoubleClick(group);
    EXPECT_EQ(m_preview.page.closed, 1);
    // The offline device 1004 is first in the group but uses up no cell, so 1001 begins at cell 0.
    // Device 1007 is the fifth one online and gets none, as only four cells are visible.
    EXPECT_EQ(m_preview.page.played, (std::vector<std::string>{"0:1001/1", "1:1002/0", "2:1003/3", "3:1006/2"}));
    // A channel's double click plays that channel.
    m_preview.calls.clear();
    m_preview.freeCells = 1;
    m_pane->OnDoubleClick(group->child(2));
    EXPECT_EQ(m_preview.calls, (std::vector<std::string>{"Play 1002 0 sub"}));

    // A device that loses channels leaves every group.
    _IDNAlarmExtInfo block{};
    std::memcpy(block.idNo, "10002", 5);
    // Going from four channels to two removes channels 2 and 3. So (1002, 3) leaves "night", while
    // (1002, 0) stays in the other group.
    block.channelCount = 2;
    std::memcpy(block.deviceName, "Bus 2", 5);
    Pane()->ApplyDeviceInfo(block, 4);
    EXPECT_FALSE(groups->ContainsChannel("night", 1002, 3));
    EXPECT_TRUE(groups->ContainsChannel(name31, 1002, 0));
    // The count of 1 shows that the preview heard of the removal while the entry was still there.
    // The group is empty afterwards, which brings the second call.
    EXPECT_EQ(m_preview.groupCalls, (std::vector<std::string>{"removed 0 night of 1", "stop empty"}));
    // The item is fetched again because refilling the tree replaces its items; the pointer taken
    // at the start must not be used from here on.
    EXPECT_EQ(m_pane->Tree()->topLevelItem(1)->childCount(), 0) << "the pane refilled its tree";
}

TEST_F(ChannelGroupWindowTest, TheEditorAddsAndRemovesByEntry)
{
    CMgrChannelGroup* groups = CMgrChannelGroup::GetInstance();
    ASSERT_EQ(groups->AddGroup("front"), 1);
    ASSERT_EQ(groups->AddChannel("front", 1003, 2), 1);
    CDlgPaneChannelGroupAdd editor(m_dlg->Model(), &m_services);
    editor.show();
    // Adding: no group selected, then a device whose channel 2 is held.
    editor.DeviceTree()->setCurrentItem(nullptr);
    editor.OnAddChannels();
    EXPECT_EQ(m_boxes.texts.back(), "T66011");
    editor.GroupTree()->setCurrentItem(editor.GroupTree()->topLevelItem(0));
    QTreeWidgetItem* device = nullptr;
    // Walks the tree with a stack until the device is found. The kind is tested before the number,
    // because a group's item data could hold the same number as a device's.
    std::vector<QTreeWidgetItem*> stack{editor.DeviceTree()->topLevelItem(0)};
    while (!stack.empty() && !device) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        if (CVMgrDevice::IsDeviceItem(editor.DeviceView(), item) && editor.DeviceView()->GetItemData(item) == 1003)
            device = item;
        for (int i = 0; i < item->childCount(); ++i)
            stack.push_back(item->child(i));
    }
    ASSERT_TRUE(device);
    editor.DeviceTree()->setCurrentItem(device);
    m_boxes.texts.clear();
    editor.OnAddChannels();
    EXPECT_EQ(m_boxes.texts, std::vector<QString>{"channel is already exists"});
    // The held channel 2 keeps its place at the front, and the other three are added behind it in
    // channel order. One channel already there does not stop the rest.
    EXPECT_EQ(groups->FindGroup("front")->entries,
              (std::vector<_tagGroupChannel>{{1003, 2}, {1003, 0}, {1003, 1}, {1003, 3}}));
    EXPECT_EQ(m_preview.groupCalls.size(), 3u);
    Shot("channel_group_editor", &editor);

    // Removing the item of (1003, 1) tells the preview its index first.
    QTreeWidgetItem* group = editor.GroupTree()->topLevelItem(0);
    QTreeWidgetItem* target = nullptr;
    for (int i = 0; i < group->childCount(); ++i) {
        // Searched by the channel stored in the item, not by row: channel 1 is in row 2 here,
        // which is what makes index and channel differ in the next check.
        if (group->child(i)->data(0, kGroupEntryChannelRole).toInt() == 1)
            target = group->child(i);
    }
    ASSERT_TRUE(target);
    m_preview.groupCalls.clear();
    editor.GroupTree()->setCurrentItem(target);
    editor.OnRemove();
    // The entry is the third of four, hence index 2, and "of 4" shows that the preview is told
    // before the entry is erased.
    EXPECT_EQ(m_preview.groupCalls, (std::vector<std::string>{"removed 2 front of 4"}));
    EXPECT_FALSE(groups->ContainsChannel("front", 1003, 1));
    EXPECT_TRUE(editor.IsChanged());

    // Removing a group asks; cancel keeps it.
    m_boxes.answer = IDCANCEL;
    editor.GroupTree()->setCurrentItem(group);
    editor.OnRemove();
    EXPECT_EQ(m_boxes.texts.back(), "T66015");
    // After a cancel the group must still be there; the answer is then set back to OK.
    EXPECT_NE(groups->FindGroup("front"), nullptr);
    m_boxes.answer = IDOK;

    m_pane->RefreshGroupTree();
    m_pane->Tree()->expandAll();
    Shot("channel_group_pane", m_pane.get());
}

TEST_F(ChannelGroupWindowTest, TheNameDialogKeepsNamesWhole)
{
    ASSERT_TRUE(SetLegacyCodePage("GBK"));
    CDlgPaneChannelAdd dialog(m_dlg->Model().channelGroups);
    std::string chinese;
    for (int i = 0; i < 20; ++i)
        chinese += "\xe8\xbd\xa6"; // 40 legacy bytes
    dialog.Edit()->setText(QString::fromStdString(chinese));
    // Each character takes two bytes in GBK, so the 20 make 40. The field holds 30 bytes and must
    // cut between characters, which leaves 15; it does so for text set by code as well.
    EXPECT_EQ(AnsiLength(dialog.Edit()->text().toStdString()), 30u) << "15 whole characters";
    dialog.Edit()->setText("  ");
    dialog.OnOk();
    EXPECT_EQ(m_boxes.texts.back(), "T66000") << "empty";
    CMgrChannelGroup::GetInstance()->AddGroup("taken");
    // The spaces around the name are dropped before the comparison, so this counts as the existing
    // group. For the same reason the two blanks above count as empty.
    dialog.Edit()->setText(" taken ");
    dialog.OnOk();
    EXPECT_EQ(m_boxes.texts.back(), "T66001");
    dialog.Edit()->setText(QString::fromStdString(chinese));
    dialog.OnOk();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::string stored = dialog.GetName().toStdString();
    // Finds the group by the name the dialog returns, so a name cut once more while being stored
    // would fail here.
    EXPECT_NE(CMgrChannelGroup::GetInstance()->FindGroup(stored), nullptr) << "the stored name is the one shown";
}

} // namespace

// The pane's command table holds each id once, and every command a menu
// plan can offer (each item kind and state, every menu switch on, off and
// with the map hidden) has its handler there.
TEST(DeviceMenuCommandTable, EveryPlannedCommandHasItsHandler)
{
    // A set drops repeats, so a smaller set than list means that an id occurs twice.
    const std::vector<int> table = CDevTreeMenu::MenuCommandIds();
    const std::set<int> ids(table.begin(), table.end());
    EXPECT_EQ(ids.size(), table.size()) << "an id twice in the table";

    CUIConfig on;
    for (int* key : {&on.UI_DevTreeControl_MenuSendTTS,
                     &on.UI_DevTreeControl_MenuSendText,
                     &on.UI_DevTreeControl_MenuOIL_Stop,
                     &on.UI_DevTreeControl_MenuPower_Stop,
                     &on.UI_DevTreeControl_MenuOIL,
                     &on.UI_DevTreeControl_MenuPower,
                     &on.UI_DevTreeControl_MenuReboot,
                     &on.UI_DevTreeControl_MenuFactory,
                     &on.UI_DevTreeControl_MenuPromote,
                     &on.UI_DevTreeControl_MenuConfig,
                     &on.UI_DevTreeControl_MenuGpsInterval,
                     &on.UI_DevTreeControl_MenuFram,
                     &on.UI_DevTreeControl_MenuInfo,
                     &on.UI_DevTreeControl_MenuChMotionConfig,
                     &on.UI_DevTreeControl_MenuOIL_IntellStop,
                     &on.UI_DevTreeControl_MenuPower_IntellStop,
                     &on.UI_DevTreeControl_MenuFormatDisk,
                     &on.UI_DevTreeControl_MenuFormatDisk1,
                     &on.UI_DevTreeControl_MenuFormatDisk2,
                     &on.UI_DevTreeControl_MenuTransitFile,
                     &on.UI_DevTreeControl_MenuModifyVehiInfo,
                     &on.UI_DevTreeControl_MenuGroupOnlineStaInfo,
                     &on.UI_DevTreeControl_MenuDevMaintenanceManage,
                     &on.UI_DevTreeControl_MenuDevTreePolling,
                     &on.UI_DevTreeControl_MenuItemUserDef,
                     &on.UI_JiaXiao_Open,
                     &on.position_focus_support})
        *key = 1;
    // Copied from the configuration with the switches on, so the hidden map is the only difference
    // between the two.
    CUIConfig hidden = on;
    hidden.map_hide_all = 1;
    const CUIConfig off;
    std::set<int> planned;
    // Goes through 3 configurations, 4 item kinds, 2 device types and 4 flag values: 96 menu plans
    // gathered into one set.
    for (const CUIConfig* config : std::initializer_list<const CUIConfig*>{&on, &off, &hidden}) {
        for (devmenu::ItemKind kind : {devmenu::ItemKind::Root, devmenu::ItemKind::Group, devmenu::ItemKind::Device,
                                       devmenu::ItemKind::Channel}) {
            for (int devType : {0, devmenu::kJT808DeviceType}) {
                // Bit 0 is the running subscription, and bit 1 switches the other states together.
                // The value 2, for example, is a menu with playing, talking, recording and the
                // rest on but without the subscription.
                for (int flags = 0; flags < 4; ++flags) {
                    devmenu::MenuState state;
                    state.kind = kind;
                    state.devType = devType;
                    state.inRunningSubscription = flags & 1;
                    state.playing = state.monitorChecked = state.talking = state.listening = state.recording =
                        state.hasRecordFile = state.inMaintenance = (flags & 2) != 0;
                    for (int command : devmenu::PlanCommands(devmenu::PlanMenu(state, *config)))
                        planned.insert(command);
                }
            }
        }
    }
    // Without a lower bound, a planner that returned nothing would pass the loop below.
    EXPECT_GE(planned.size(), 50u);
    for (int command : planned)
        EXPECT_TRUE(ids.count(command)) << "no handler for menu command " << command;
}
