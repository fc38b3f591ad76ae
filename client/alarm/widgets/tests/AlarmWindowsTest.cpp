// The alarm windows offscreen: the linkage dialog's rules as a table, the
// alarm video close settings, the alarm pane, the alarm video window over a
// fake page and the acknowledgement dialog over a fake event pane.
#include "base/TickClock.h"
#include "client/alarm/core/CArmAction.h"
#include "client/alarm/widgets/CAlarmVideoCells.h"
#include "client/alarm/widgets/CDlgAlarmAck.h"
#include "client/alarm/widgets/CDlgAlarmSetup.h"
#include "client/alarm/widgets/CDlgAlarmShiledSet.h"
#include "client/alarm/widgets/CDlgAlarmVideo.h"
#include "client/alarm/widgets/CDlgPaneAlarm.h"
#include "client/alarm/widgets/CDlgVideoCloseSet.h"
#include "client/controls/CDGTreeCtrl.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/model/CClientModel.h"
#include "client/model/CModelFormatLookup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/model/tests/TestRecords.h"
#include "client/services/IAlarmWindowsHost.h"
#include "client/tests/ServiceFakes.h"
#include "client/video/CLiveMedia.h"
#include "testsupport/RecordingMessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

namespace {

void SaveShot(QWidget* widget, const QString& name)
{
    QDir().mkpath(ZUQ_SCREENSHOT_DIR);
    widget->grab().save(QString(ZUQ_SCREENSHOT_DIR) + "/" + name + ".png");
}

class FakeAlarmPage : public IAlarmVideoPage {
public:
    struct Cell {
        int device = -1, channel = -1, stream = -1;
        DWORD started = 0;
    };
    Cell cells[4];
    std::vector<std::string> calls;
    QWidget widget;

    QWidget* Window() override { return &widget; }
    int FindCell(int d, int c, int s) override
    {
        for (int i = 0; i < 4; ++i)
            if (cells[i].device == d && cells[i].channel == c && cells[i].stream == s)
                return i;
        return -1;
    }
    void PlayInNextCell(int d, int c, int s) override
    {
        for (Cell& cell : cells) {
            if (cell.device < 0) {
                cell = {d, c, s, GetTickCount()};
                calls.push_back("play " + std::to_string(d) + " " + std::to_string(c));
                return;
            }
        }
    }
    int CountBusyFirstCells() override
    {
        int n = 0;
        for (const Cell& cell : cells)
            n += cell.device >= 0;
        return n;
    }
    void ToggleMaximize() override { calls.push_back("toggle"); }
    void Maximize() override { calls.push_back("maximize"); }
    void SetSplitMode(int mode) override { calls.push_back("split " + std::to_string(mode)); }
    void CloseTimedOutCells(int seconds) override
    {
        for (Cell& cell : cells)
            if (cell.device >= 0 && GetTickCount() - cell.started > static_cast<DWORD>(seconds) * 1000)
                cell = Cell();
    }
    void CloseAllCells() override
    {
        for (Cell& cell : cells)
            cell = Cell();
    }
};

// The event pane's alarm list as far as the acknowledgement reads it.
class AckEventPane : public FakeEventPane {
public:
    const void* GetFirstAlarm() override { return kept.empty() ? nullptr : kept.front().get(); }
};

// The main window as the alarm windows reach it: records each call.
class FakeAlarmHost : public IAlarmWindowsHost {
public:
    void LocateDevice(int deviceId) override { located = deviceId; }
    void SetAlarmVideoMode(bool on) override { modes.push_back(on); }
    void RestoreMainWindow() override { ++restores; }
    int SendAlarmAck(const _IDNAlarmInfo* record) override
    {
        acked.push_back(record);
        return ackResult;
    }
    void SetAlarmAckDialog(IAlarmAckDialog* dialog) override { registered = dialog; }
    std::string AlarmWavFolder() override { return {}; }
    bool PlayAlarmSound(const std::string&) override { return false; }
    IAlarmListModel* AlarmList() override { return nullptr; }

    int located = -1;
    std::vector<bool> modes;
    int restores = 0;
    std::vector<const _IDNAlarmInfo*> acked;
    int ackResult = 0;
    IAlarmAckDialog* registered = nullptr;
};

class AlarmWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        CVMgrDevice* model = CVMgrDevice::GetInstance();
        model->ClearAll();
        model->AddGroup(MakeGroup(1, "Line 1", -1));
        for (int id = 1; id <= 4; ++id) {
            _tagDeviceInfo info = MakeDevice(id, "Bus " + std::to_string(id), std::to_string(100 + id), 1, 1, 4);
            if (id == 2) {
                for (int i = 0; i < 8; ++i)
                    SetText(&info, rec::kDevMoreNames + 32 * i, "Door " + std::to_string(i + 1));
            }
            model->AddDevice(info);
        }
        m_folder = m_dir.path().toStdString() + "/AlarmAction/";
        QDir().mkpath(QString::fromStdString(m_folder));
        m_wav = m_dir.path().toStdString() + "/AlarmWav/";
        QDir().mkpath(QString::fromStdString(m_wav));
        std::ofstream(m_wav + "one.wav") << "x";
        m_store.LoadFrom(m_folder);
    }
    void TearDown() override { CVMgrDevice::ReleaseInstance(); }

    // The linkage dialog's host: records the sounds played and the folder
    // opened, and picks the devices the test chose.
    class FakeSetupHost : public IAlarmSetupHost {
    public:
        explicit FakeSetupHost(AlarmWindowsTest& test) : m_test(test) {}
        std::string AlarmWavFolder() override { return m_test.m_wav; }
        bool PlayAlarmSound(const std::string& path, std::string* error) override
        {
            m_test.m_played.push_back(path);
            if (path.find("bad") != std::string::npos) {
                *error = "cannot play " + path;
                return false;
            }
            return true;
        }
        bool PickDevices(QWidget*, std::vector<int>* ids) override
        {
            *ids = m_test.m_picked;
            return !m_test.m_picked.empty();
        }
        void OpenFolder(const std::string& folder) override
        {
            m_test.m_opened.push_back(QString::fromStdString(folder));
        }

    private:
        AlarmWindowsTest& m_test;
    };

    std::unique_ptr<CDlgAlarmSetup> OpenSetup()
    {
        auto dialog = std::make_unique<CDlgAlarmSetup>(m_model.devices, &m_store, m_host);
        dialog->show();
        return dialog;
    }

    QTemporaryDir m_dir;
    std::string m_folder, m_wav;
    CArmAction m_store;
    CRecordingMessageBoxes m_boxes;
    CScopedMessageBoxService m_scopedBoxes{&m_boxes};
    std::vector<std::string> m_played;
    std::vector<int> m_picked;
    std::vector<QString> m_opened;
    FakeSetupHost m_host{*this};
    CClientModel m_model = CClientModel::Process();
    const CModelFormatLookup m_lookup{m_model};
};

} // namespace

TEST_F(AlarmWindowsTest, VideoCloseSetKeepsItsRange)
{
    struct Case {
        const char* seconds;
        bool closes;
    } cases[] = {{"4", false}, {"5", true}, {"1800", true}, {"1801", false}, {"", false}};
    theApp.SetAlarmCkClose(0);
    for (const Case& c : cases) {
        m_boxes.texts.clear();
        CDlgVideoCloseSet dialog;
        dialog.show();
        EXPECT_FALSE(dialog.SecondsEdit()->isEnabled());
        EXPECT_EQ("60", dialog.SecondsEdit()->text().toStdString());
        dialog.CheckBox()->click();
        EXPECT_TRUE(dialog.SecondsEdit()->isEnabled());
        dialog.SecondsEdit()->setText(c.seconds);
        dialog.accept();
        EXPECT_EQ(c.closes, dialog.result() == QDialog::Accepted) << c.seconds;
        EXPECT_EQ(c.closes ? 0u : 1u, m_boxes.texts.size()) << c.seconds;
        if (c.closes) {
            EXPECT_EQ(1, theApp.GetAlarmCkClose());
            EXPECT_EQ(QString(c.seconds).toInt(), theApp.GetAlarmCloseSec());
            theApp.SetAlarmCkClose(0);
        }
        if (c.seconds == std::string("5"))
            SaveShot(&dialog, "alarm_video_close_set");
    }
    // The stored seconds show when the flag is on.
    theApp.SetAlarmCkClose(1);
    theApp.SetAlarmCloseSec(300);
    CDlgVideoCloseSet again;
    EXPECT_EQ("300", again.SecondsEdit()->text().toStdString());
    theApp.SetAlarmCkClose(0);
}

TEST_F(AlarmWindowsTest, SetupStartsWithoutADeviceAndShowsInputNames)
{
    auto dialog = OpenSetup();
    EXPECT_EQ(-1, dialog->CurrentDevice());
    EXPECT_FALSE(dialog->Button(1051)->isEnabled());
    EXPECT_FALSE(dialog->VideoCheck()->isEnabled());
    QComboBox* kinds = dialog->KindCombo();
    EXPECT_EQ("IO(1)", kinds->itemText(kinds->count() - 8).toStdString());
    ASSERT_TRUE(dialog->SelectDevice(2));
    EXPECT_TRUE(dialog->Button(1051)->isEnabled());
    EXPECT_EQ("Door 1", kinds->itemText(kinds->count() - 8).toStdString());
    EXPECT_EQ(19, kinds->itemData(kinds->count() - 8).toInt());
    EXPECT_EQ(26, kinds->itemData(kinds->count() - 1).toInt());
    ASSERT_TRUE(dialog->SelectDevice(1));
    EXPECT_EQ("IO(8)", kinds->itemText(kinds->count() - 1).toStdString());
    EXPECT_EQ(4, dialog->ChannelCombo()->count());
    SaveShot(dialog.get(), "alarm_setup");
}

TEST_F(AlarmWindowsTest, SetupValidationTable)
{
    struct Case {
        const char* name;
        bool sound;
        const char* count;
        bool record;
        const char* seconds;
        QTime from, to;
        bool saved;
        const char* message; // the first message's start, "" for 10010
    };
    const Case cases[] = {
        {"sound on, count 0", true, "0", false, "30", QTime(0, 0), QTime(23, 59, 59), false, "30021"},
        {"sound on, count 11", true, "11", false, "30", QTime(0, 0), QTime(23, 59, 59), false, "30021"},
        {"sound on, count 3", true, "3", false, "30", QTime(0, 0), QTime(23, 59, 59), true, ""},
        {"sound off, count 99", false, "99", false, "30", QTime(0, 0), QTime(23, 59, 59), true, ""},
        {"record on, 29 s", false, "3", true, "29", QTime(0, 0), QTime(23, 59, 59), false, "91175"},
        {"record on, 300 s", false, "3", true, "300", QTime(0, 0), QTime(23, 59, 59), true, ""},
        {"record off, 5 s kept", false, "3", false, "5", QTime(0, 0), QTime(23, 59, 59), true, ""},
        {"20:00 to 06:00", false, "3", false, "30", QTime(20, 0), QTime(6, 0), false, "30026"},
    };
    theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/english");
    auto textOf = [](const char* id) { return QString::fromStdString(GetLangText(QString(id).toInt())); };
    for (const Case& c : cases) {
        auto dialog = OpenSetup();
        ASSERT_TRUE(dialog->SelectDevice(3));
        m_boxes.texts.clear();
        dialog->SoundCheck()->setChecked(c.sound);
        dialog->CountEdit()->setText(c.count);
        dialog->RecordCheck()->setChecked(c.record);
        dialog->SecondsEdit()->setText(c.seconds);
        dialog->FromTime()->setTime(c.from);
        dialog->ToTime()->setTime(c.to);
        EXPECT_TRUE(dialog->IsDirty()) << c.name;
        EXPECT_EQ(c.saved, dialog->Save()) << c.name;
        ASSERT_FALSE(m_boxes.texts.empty()) << c.name;
        const QString expected = textOf(*c.message ? c.message : "10010");
        if (std::string(c.message) == "91175") {
            EXPECT_EQ(expected.arg(30).arg(300), m_boxes.texts[0]) << c.name;
            EXPECT_TRUE(m_boxes.texts[0].contains("30-300")) << c.name;
        } else {
            EXPECT_TRUE(m_boxes.texts[0].startsWith(expected)) << c.name << ": " << m_boxes.texts[0].toStdString();
        }
        EXPECT_EQ(!c.saved, dialog->IsDirty()) << c.name;
        _tagArmAction stored;
        m_store.GetAction(3, &stored);
        const _tagArmActionItem& item = stored.item[16]; // type 2, the first kind
        if (c.saved) {
            EXPECT_EQ(QString(c.count).toInt(), item.soundRepeat) << c.name;
            EXPECT_EQ(QString(c.seconds).toInt(), item.recordSeconds) << c.name;
            EXPECT_EQ(1u, stored.enabled);
        }
        // Start again from the default for the next case.
        const int id = 3;
        _tagArmAction fresh;
        CArmAction::MakeBuiltInDefault(&fresh);
        m_store.SaveActions(&id, 1, fresh);
    }
    theApp.ReleaseLanguage();
}

// The range of the recording length reads as one sentence in each
// language, its numbers where the language puts them.
TEST_F(AlarmWindowsTest, TheRecordingLengthsRangeReadsInEachLanguage)
{
    const std::pair<const char*, QString> languages[] = {
        {"english", QStringLiteral("The recording length must be 30-300 s.")},
        {"chinese", QStringLiteral("录像时长须为30-300秒。")},
    };
    for (const auto& [language, says] : languages) {
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + language);
        auto dialog = OpenSetup();
        ASSERT_TRUE(dialog->SelectDevice(3));
        dialog->RecordCheck()->setChecked(true);
        dialog->SecondsEdit()->setText("5");
        m_boxes.texts.clear();
        EXPECT_FALSE(dialog->Save()) << language;
        ASSERT_EQ(1u, m_boxes.texts.size()) << language;
        EXPECT_EQ(says, m_boxes.texts[0]) << language;
        EXPECT_TRUE(dialog->IsDirty()) << language;
    }
    theApp.ReleaseLanguage();
}

TEST_F(AlarmWindowsTest, SetupKindSwitchKeepsAnInvalidKind)
{
    auto dialog = OpenSetup();
    ASSERT_TRUE(dialog->SelectDevice(1));
    dialog->SoundCheck()->setChecked(true);
    dialog->CountEdit()->setText("0");
    dialog->KindCombo()->setCurrentIndex(1);
    EXPECT_EQ(0, dialog->KindCombo()->currentIndex());
    dialog->CountEdit()->setText("4");
    dialog->KindCombo()->setCurrentIndex(1); // type 4
    EXPECT_EQ(1, dialog->KindCombo()->currentIndex());
    EXPECT_EQ(4, dialog->WorkingRecord().item[16].soundRepeat); // kept in the working record
    EXPECT_FALSE(dialog->SoundCheck()->isChecked());            // type 4's own item
}

TEST_F(AlarmWindowsTest, SetupCopiesToChosenDevicesOnly)
{
    auto dialog = OpenSetup();
    ASSERT_TRUE(dialog->SelectDevice(1));
    dialog->VideoCheck()->setChecked(true);
    dialog->ChannelCombo()->setCurrentIndex(2);
    m_picked = {2, 3, 4};
    EXPECT_TRUE(dialog->SaveAndCopy());
    EXPECT_TRUE(dialog->IsDirty()); // device 1 was not chosen
    for (int id : {2, 3, 4}) {
        _tagArmAction stored;
        m_store.GetAction(id, &stored);
        EXPECT_EQ(static_cast<uint32_t>(id), stored.deviceKey);
        EXPECT_EQ(1u, stored.item[16].videoPopup) << id;
        EXPECT_EQ(2, stored.item[16].channel) << id;
    }
    EXPECT_EQ(3u, m_store.Count());
    m_picked = {1};
    EXPECT_TRUE(dialog->SaveAndCopy());
    EXPECT_FALSE(dialog->IsDirty());
}

TEST_F(AlarmWindowsTest, SetupSoundsFolderDefaultAndFailedWrite)
{
    auto dialog = OpenSetup();
    ASSERT_TRUE(dialog->SelectDevice(1));
    EXPECT_EQ(2, dialog->SoundCombo()->count()); // the empty entry and one.wav
    std::ofstream(m_wav + "two.wav") << "x";
    dialog->RefreshSoundList();
    EXPECT_EQ(3, dialog->SoundCombo()->count());
    dialog->SoundCheck()->setChecked(true);
    dialog->SoundCombo()->setCurrentIndex(1);
    dialog->Button(1135)->click();
    ASSERT_EQ(1u, m_played.size());
    EXPECT_EQ(m_wav + "one.wav", m_played[0]);
    std::ofstream(m_wav + "bad.wav") << "x";
    dialog->RefreshSoundList();
    dialog->SoundCombo()->setCurrentIndex(dialog->SoundCombo()->findText("bad.wav"));
    m_boxes.texts.clear();
    dialog->Button(1135)->click();
    ASSERT_EQ(1u, m_boxes.texts.size()); // the test button shows the error
    dialog->Button(1089)->click();
    ASSERT_EQ(1u, m_opened.size());
    EXPECT_EQ(QString::fromStdString(m_wav), m_opened[0]);

    // Set as default, load it on another device.
    dialog->MapCheck()->setChecked(true);
    dialog->CountEdit()->setText("2");
    EXPECT_TRUE(dialog->SetAsDefault());
    ASSERT_TRUE(dialog->SelectDevice(4)); // OK saves device 1's edits
    dialog->LoadDefault();
    EXPECT_TRUE(dialog->MapCheck()->isChecked());

    // A rule file that cannot be written: an error, and the edits stay marked.
    QDir(QString::fromStdString(m_folder)).removeRecursively();
    dialog->RecordCheck()->setChecked(true);
    m_boxes.texts.clear();
    EXPECT_FALSE(dialog->Save());
    ASSERT_FALSE(m_boxes.texts.empty());
    EXPECT_EQ(QString::fromStdString(GetLangText(30090)), m_boxes.texts.back());
    EXPECT_TRUE(dialog->IsDirty());
}

TEST_F(AlarmWindowsTest, LeavingAnEditedDeviceAsks)
{
    auto dialog = OpenSetup();
    ASSERT_TRUE(dialog->SelectDevice(1));
    dialog->MapCheck()->setChecked(true);
    m_boxes.answer = IDCANCEL;
    m_boxes.texts.clear();
    m_boxes.buttons.clear();
    ASSERT_TRUE(dialog->SelectDevice(2));
    // The question of leaving the device keeps its OK and Cancel.
    ASSERT_EQ(1u, m_boxes.texts.size());
    EXPECT_EQ(QString::fromStdString(GetLangText(30020)), m_boxes.texts[0]);
    EXPECT_EQ(MessageButtons::OkCancel, m_boxes.buttons[0]);
    _tagArmAction stored;
    m_store.GetAction(1, &stored);
    EXPECT_EQ(0u, stored.item[16].mapFocus); // dropped
    dialog->MapCheck()->setChecked(true);
    dialog->SoundCheck()->setChecked(true);
    dialog->CountEdit()->setText("0"); // the save fails: the device stays selected
    m_boxes.answer = IDOK;
    EXPECT_FALSE(dialog->SelectDevice(3));
    EXPECT_EQ(2, dialog->CurrentDevice());
}

// Exit with edits asks Yes (save), No (don't save) or Cancel, by the
// button, Esc and the window's close alike: Yes saves and closes (a refused
// or failed save keeps the dialog open with its edits), No drops the edits
// and closes, Cancel keeps the dialog open with its edits and saves
// nothing; without edits it asks nothing. The client's close ends the
// dialog with done() and asks nothing.
TEST_F(AlarmWindowsTest, ExitWithEditsAsks)
{
    struct Way {
        const char* name;
        std::function<void(CDlgAlarmSetup&)> exit;
    } ways[] = {
        {"button", [](CDlgAlarmSetup& d) { d.Button(2)->click(); }},
        {"Esc", [](CDlgAlarmSetup& d) { QTest::keyClick(d.CountEdit(), Qt::Key_Escape); }},
        {"close", [](CDlgAlarmSetup& d) { d.close(); }},
    };
    struct Case {
        const char* name;
        bool edit;
        const char* count;
        int answer;
        bool closed;
        bool saved; // device 1's first kind then plays its sound count times
    } cases[] = {
        {"no edits", false, "7", IDYES, true, false},
        {"cancel stays", true, "7", IDCANCEL, false, false},
        {"no drops", true, "7", IDNO, true, false},
        {"yes saves", true, "7", IDYES, true, true},
        {"yes with a bad count stays", true, "0", IDYES, false, false},
    };
    const int id = 1;
    _tagArmAction before;
    m_store.GetAction(id, &before);
    ASSERT_NE(7, before.item[16].soundRepeat);
    auto storedCount = [this] {
        _tagArmAction stored;
        m_store.GetAction(1, &stored);
        return stored.item[16].soundRepeat;
    };
    for (const Way& way : ways) {
        for (const Case& c : cases) {
            const std::string name = std::string(way.name) + ", " + c.name;
            m_store.SaveActions(&id, 1, before);
            auto dialog = OpenSetup();
            ASSERT_TRUE(dialog->SelectDevice(1)) << name;
            if (c.edit) {
                dialog->SoundCheck()->setChecked(true);
                dialog->CountEdit()->setText(c.count);
            }
            m_boxes.texts.clear();
            m_boxes.buttons.clear();
            m_boxes.answer = c.answer;
            way.exit(*dialog);
            if (c.edit) {
                ASSERT_FALSE(m_boxes.texts.empty()) << name;
                EXPECT_EQ(QString::fromStdString(GetLangText(30035)), m_boxes.texts[0]) << name;
                EXPECT_EQ(MessageButtons::YesNoCancel, m_boxes.buttons[0]) << name;
            } else {
                EXPECT_TRUE(m_boxes.texts.empty()) << name;
            }
            EXPECT_EQ(!c.closed, dialog->isVisible()) << name;
            EXPECT_EQ(c.saved ? 7 : before.item[16].soundRepeat, storedCount()) << name;
            if (!c.closed) {
                // The edits stay in the window, still marked.
                EXPECT_TRUE(dialog->IsDirty()) << name;
                EXPECT_EQ(1, dialog->CurrentDevice()) << name;
                EXPECT_TRUE(dialog->SoundCheck()->isChecked()) << name;
                EXPECT_EQ(QString(c.count), dialog->CountEdit()->text()) << name;
                m_boxes.answer = IDNO;
                way.exit(*dialog);
                EXPECT_FALSE(dialog->isVisible()) << name << ": No then drops the edits";
                EXPECT_EQ(before.item[16].soundRepeat, storedCount()) << name;
            }
        }
    }

    // Rules that cannot be written: Yes shows why and keeps the dialog open
    // with its edits.
    m_store.SaveActions(&id, 1, before);
    auto dialog = OpenSetup();
    ASSERT_TRUE(dialog->SelectDevice(1));
    dialog->SoundCheck()->setChecked(true);
    dialog->CountEdit()->setText("7");
    QDir(QString::fromStdString(m_folder)).removeRecursively();
    m_boxes.texts.clear();
    m_boxes.answer = IDYES;
    dialog->Button(2)->click();
    ASSERT_EQ(2u, m_boxes.texts.size());
    EXPECT_EQ(QString::fromStdString(GetLangText(30090)), m_boxes.texts[1]);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->IsDirty());
    EXPECT_EQ(QString("7"), dialog->CountEdit()->text());

    // The client's close (done, as it ends every window's loop) with edits:
    // no question, nothing saved.
    QDir().mkpath(QString::fromStdString(m_folder));
    m_store.SaveActions(&id, 1, before);
    dialog = OpenSetup();
    ASSERT_TRUE(dialog->SelectDevice(1));
    dialog->SoundCheck()->setChecked(true);
    dialog->CountEdit()->setText("7");
    m_boxes.texts.clear();
    dialog->done(QDialog::Rejected);
    EXPECT_TRUE(m_boxes.texts.empty());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(before.item[16].soundRepeat, storedCount());
}

TEST_F(AlarmWindowsTest, AlarmPaneGroups)
{
    FakeAlarmHost host;
    CDlgPaneAlarm pane(&host);
    pane.resize(240, 400);
    pane.show();
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    CVDvsDevice* one = model->FindDevice(1);
    CVDvsDevice* two = model->FindDevice(2);
    struct Step {
        const char* name;
        std::function<void()> act;
        int offline, type11;
    } steps[] = {
        {"type 11 lists the device", [&] { pane.OnAlarmRecord(11, one); }, 0, 1},
        {"type 11 again adds nothing", [&] { pane.OnAlarmRecord(11, one); }, 0, 1},
        {"type 61 of an unlisted device changes nothing", [&] { pane.OnAlarmRecord(61, two); }, 0, 1},
        {"other types change nothing", [&] { pane.OnAlarmRecord(4, two); }, 0, 1},
        {"offline alarm", [&] { pane.AddDeviceNode(two, true); }, 1, 1},
        {"offline alarm again", [&] { pane.AddDeviceNode(two, true); }, 1, 1},
        {"type 67 ends it", [&] { pane.OnAlarmRecord(67, one); }, 1, 0},
        {"back online", [&] { pane.AddDeviceNode(two, false); }, 0, 0},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(step.offline, pane.OfflineGroup()->childCount()) << step.name;
        EXPECT_EQ(step.type11, pane.Type11Group()->childCount()) << step.name;
    }
    pane.OnAlarmRecord(11, two);
    SaveShot(&pane, "alarm_pane");
    // A root opens no menu; a device item leads to the device tree.
    pane.Tree()->setCurrentItem(pane.Type11Group());
    EXPECT_EQ(nullptr, pane.BuildContextMenu());
    const int& located = host.located;
    pane.Tree()->setCurrentItem(pane.Type11Group()->child(0));
    std::unique_ptr<QMenu> menu(pane.BuildContextMenu());
    ASSERT_NE(nullptr, menu);
    menu->actions().front()->trigger();
    EXPECT_EQ(2, located);
}

TEST_F(AlarmWindowsTest, AlarmVideoOverAFakePage)
{
    CFakeClock clock(1000);
    CScopedClock scoped(&clock);
    auto owned = std::make_unique<FakeAlarmPage>();
    FakeAlarmPage* page = owned.get();
    FakeAlarmHost host;
    const std::vector<bool>& modes = host.modes;
    CDlgAlarmVideo video(std::move(owned), &host);
    EXPECT_TRUE(video.isHidden());
    EXPECT_EQ(std::vector<bool>{false}, modes);
    video.ShowAlarmVideo(7, 0, 0);
    video.ShowAlarmVideo(7, 0, 0); // the same channel: raised, started once
    EXPECT_TRUE(video.isVisible());
    EXPECT_EQ((std::vector<std::string>{"split 2", "play 7 0", "toggle", "maximize"}), page->calls);
    EXPECT_TRUE(modes.back());
    video.ShowAlarmVideo(7, 1, 0);
    EXPECT_EQ("split 2", page->calls.back());
    // Fully visible in the bottom-right corner of the work area.
    const QRect area = video.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(video.frameGeometry())) << video.frameGeometry().x();
    EXPECT_EQ(area.right(), video.frameGeometry().right());
    SaveShot(&video, "alarm_video");

    // Automatic close off: the cells stay.
    theApp.SetAlarmCkClose(0);
    clock.Advance(60000);
    video.PumpTimers();
    EXPECT_EQ(2, page->CountBusyFirstCells());
    EXPECT_TRUE(video.isVisible());
    // On at 30 s: a channel started 31 s ago closes at the next tick.
    theApp.SetAlarmCkClose(1);
    theApp.SetAlarmCloseSec(30);
    page->CloseAllCells();
    video.ShowAlarmVideo(8, 2, 0);
    clock.Advance(29000);
    video.PumpTimers();
    EXPECT_EQ(1, page->CountBusyFirstCells());
    clock.Advance(2000);
    video.PumpTimers();
    EXPECT_EQ(0, page->CountBusyFirstCells());
    EXPECT_TRUE(video.isHidden());
    EXPECT_FALSE(modes.back());
    theApp.SetAlarmCkClose(0);
    // Cancel hides and closes every cell.
    video.ShowAlarmVideo(8, 3, 1);
    video.reject();
    EXPECT_TRUE(video.isHidden());
    EXPECT_EQ(0, page->CountBusyFirstCells());
}

// A burst of linked alarms in one turn of the event loop raises the shown
// window once, after the burst, not once an alarm; a later alarm raises it
// again. The operator works in the client (its main window has the
// keyboard).
TEST_F(AlarmWindowsTest, AlarmVideoBurstRaisesOnce)
{
    QWidget main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    auto owned = std::make_unique<FakeAlarmPage>();
    FakeAlarmHost host;
    CDlgAlarmVideo video(std::move(owned), &host, &main);
    struct RaiseCount : QObject {
        int raises = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            raises += event->type() == QEvent::ZOrderChange ? 1 : 0;
            return false;
        }
    } counter;
    video.installEventFilter(&counter);
    video.ShowAlarmVideo(7, 0, 0); // shown and raised at once
    EXPECT_TRUE(video.isVisible());
    EXPECT_GE(counter.raises, 1);
    QCoreApplication::processEvents();
    counter.raises = 0;
    for (int i = 0; i < 50; ++i)
        video.ShowAlarmVideo(7, i % 4, 0);
    EXPECT_EQ(0, counter.raises);
    QCoreApplication::processEvents();
    EXPECT_EQ(1, counter.raises);
    video.ShowAlarmVideo(8, 1, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(2, counter.raises);
    // Hidden meanwhile: nothing is raised for it.
    video.ShowAlarmVideo(8, 2, 0);
    video.reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(2, counter.raises);
    video.removeEventFilter(&counter);
}

// The alarm video never takes the operator's input: it waits while the
// operator uses a dialog or a menu is open (the menu stays open, the typing
// goes on in the dialog's box), comes up once they have closed without
// being activated, and is never raised above a dialog in use.
TEST_F(AlarmWindowsTest, AlarmVideoShowsWithoutActivationAndWaitsForTheDialogInUse)
{
    const auto pump = [](const std::function<bool()>& done) {
        for (int i = 0; i < 250 && !done(); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qWait(10);
        }
        return done();
    };
    QWidget main;
    main.resize(800, 600);
    main.show();
    auto owned = std::make_unique<FakeAlarmPage>();
    FakeAlarmPage* page = owned.get();
    FakeAlarmHost host;
    CDlgAlarmVideo video(std::move(owned), &host, &main);
    EXPECT_TRUE(video.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_FALSE(video.windowFlags() & Qt::WindowDoesNotAcceptFocus); // a click gives it the keyboard

    // A dialog has the keyboard: the alarm waits, the typing goes on.
    QDialog dialog(&main);
    auto* edit = new QLineEdit(&dialog);
    dialog.show();
    dialog.activateWindow();
    edit->setFocus();
    ASSERT_TRUE(pump([&] { return QApplication::activeWindow() == &dialog && edit->hasFocus(); }));
    video.ShowAlarmVideo(7, 0, 0);
    EXPECT_TRUE(video.isHidden());
    EXPECT_EQ(1u, video.HeldCount());
    QTest::keyClicks(edit, "KV-1");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ("KV-1", edit->text());
    QTest::qWait(400); // the pump's timer looks again meanwhile
    EXPECT_TRUE(video.isHidden());
    EXPECT_EQ(&dialog, QApplication::activeWindow());
    EXPECT_EQ(edit, QApplication::focusWidget());
    // Once the dialog has closed it comes up, the keyboard left where it is.
    dialog.hide();
    main.activateWindow();
    ASSERT_TRUE(pump([&] { return video.isVisible(); }));
    EXPECT_EQ(0u, video.HeldCount());
    EXPECT_EQ((std::vector<std::string>{"split 2", "play 7 0", "toggle", "maximize"}), page->calls);
    // Shown without being activated (the test platform activates every
    // window it shows; a window manager does not when asked so).
    EXPECT_TRUE(video.testAttribute(Qt::WA_ShowWithoutActivating));

    // An open menu stays open: the next channel waits until it has closed.
    QMenu menu(&main);
    menu.addAction("Acknowledge");
    menu.popup(main.mapToGlobal(QPoint(50, 50)));
    ASSERT_TRUE(pump([&] { return menu.isVisible(); }));
    video.reject();
    video.ShowAlarmVideo(7, 1, 0);
    EXPECT_TRUE(video.isHidden());
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
    ASSERT_TRUE(pump([&] { return video.isVisible(); }));

    // Shown, and a dialog in use: a further alarm does not raise it above
    // the dialog; it waits for it.
    struct RaiseCount : QObject {
        int raises = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            raises += event->type() == QEvent::ZOrderChange ? 1 : 0;
            return false;
        }
    } counter;
    video.installEventFilter(&counter);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(pump([&] { return QApplication::activeWindow() == &dialog; }));
    counter.raises = 0;
    video.ShowAlarmVideo(8, 2, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(0, counter.raises);
    EXPECT_EQ(&dialog, QApplication::activeWindow());
    dialog.hide();
    main.activateWindow(); // as the window manager gives the keyboard back
    EXPECT_TRUE(pump([&] { return counter.raises > 0 && video.HeldCount() == 0; }));
    video.removeEventFilter(&counter);
}

// A modal window over a dialog closes (a file chosen for the firmware):
// until the window system gives the dialog the keyboard back, no window is
// active. The held alarm still waits for that dialog, not coming up over
// it, and comes up once the operator has left it.
TEST_F(AlarmWindowsTest, AlarmVideoWaitsForTheDialogBelowAClosedModalWindow)
{
    QWidget main;
    main.resize(800, 600);
    main.show();
    FakeAlarmHost host;
    CDlgAlarmVideo video(std::make_unique<FakeAlarmPage>(), &host, &main);
    QDialog dialog(&main);
    dialog.show();
    dialog.activateWindow();
    QDialog chooser(&dialog);
    chooser.setModal(true);
    chooser.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == &chooser; }));
    video.ShowAlarmVideo(7, 0, 0);
    EXPECT_TRUE(video.isHidden());
    // The chooser closes; the keyboard has not come back yet.
    chooser.hide();
    QApplication::setActiveWindow(nullptr);
    QCoreApplication::processEvents();
    QApplication::setActiveWindow(nullptr);
    QCoreApplication::processEvents();
    EXPECT_TRUE(video.isHidden()) << "came up over the dialog in use";
    EXPECT_EQ(1u, video.HeldCount());
    // The dialog has the keyboard again: still waiting; once the operator
    // is back in the main window, the video comes up.
    dialog.activateWindow();
    QTest::qWait(300);
    EXPECT_TRUE(video.isHidden());
    dialog.hide();
    main.activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return video.isVisible(); }, 10000));
}

TEST_F(AlarmWindowsTest, AckShowsAlarmsNewestFirstAndClosesAtTheEnd)
{
    AckEventPane events;
    auto add = [&](const char* idno, uint16_t type, int32_t lng) {
        auto record = std::make_unique<_IDNAlarmInfo>();
        *record = {};
        std::memcpy(record->idNo, idno, std::strlen(idno));
        record->alarmType = type;
        record->gps.longitude = lng;
        record->gps.latitude = lng ? 22500000 : 0;
        record->gps.status1 = lng ? 1 : 0;                          // bit 0: a valid position
        events.kept.insert(events.kept.begin(), std::move(record)); // newest first
    };
    add("101", 2, 114000000);
    add("999", 4, 0); // unknown device, no position
    FakeAlarmHost host;
    const std::vector<const _IDNAlarmInfo*>& acked = host.acked;
    IAlarmAckDialog*& registered = host.registered;
    int& ackResult = host.ackResult;
    auto dialog = std::make_unique<CDlgAlarmAck>(m_model.devices, m_lookup, &events, &host);
    dialog->show();
    EXPECT_EQ(dialog.get(), registered);
    EXPECT_EQ("999", dialog->FieldText(1478).toStdString());
    SaveShot(dialog.get(), "alarm_ack");
    // A refused command shows the alarm again.
    ackResult = -1;
    dialog->OnOK();
    EXPECT_EQ(events.GetFirstAlarm(), dialog->CurrentAlarm());
    ackResult = 0;
    dialog->OnOK();
    dialog->OnOK(); // a second OK before the reply does nothing
    ASSERT_EQ(2u, acked.size());
    EXPECT_EQ(acked[0], acked[1]);
    // The reply: the pane drops it, the dialog shows the next one.
    events.RemoveAlarm(acked[1]);
    dialog->LoadCurrentAlarm();
    EXPECT_EQ("Bus 1", dialog->FieldText(1478).toStdString());
    EXPECT_FALSE(dialog->FieldText(1469).isEmpty());
    events.RemoveAlarm(events.GetFirstAlarm());
    dialog->LoadCurrentAlarm();
    QApplication::processEvents();
    EXPECT_FALSE(dialog->isVisible());
    dialog.reset();
    EXPECT_EQ(nullptr, registered);
}

TEST_F(AlarmWindowsTest, AckClearsThePreviousAlarmsFields)
{
    AckEventPane events;
    auto first = std::make_unique<_IDNAlarmInfo>();
    *first = {};
    std::memcpy(first->idNo, "101", 3);
    first->gps.longitude = 114000000;
    first->gps.latitude = 22500000;
    first->gps.status1 = 1;
    events.kept.push_back(std::move(first));
    FakeAlarmHost host;
    CDlgAlarmAck dialog(m_model.devices, m_lookup, &events, &host);
    EXPECT_FALSE(dialog.FieldText(1469).isEmpty());
    auto second = std::make_unique<_IDNAlarmInfo>();
    *second = {};
    std::memcpy(second->idNo, "999", 3);
    events.kept.insert(events.kept.begin(), std::move(second));
    dialog.LoadCurrentAlarm();
    EXPECT_EQ("999", dialog.FieldText(1478).toStdString());
    for (int id : {1480, 1482, 1469, 1007})
        EXPECT_TRUE(dialog.FieldText(id).isEmpty()) << id;
}

TEST_F(AlarmWindowsTest, AckConfirmsOnlyTheAlarmItShows)
{
    // The pane names each pending record with a key of its own.
    class KeyedEventPane : public AckEventPane {
    public:
        std::map<const void*, int> keys;
        int PendingAlarmKey(const void* record) const override
        {
            auto it = keys.find(record);
            return it == keys.end() ? 0 : it->second;
        }
    } events;
    auto record = std::make_unique<_IDNAlarmInfo>();
    *record = {};
    std::memcpy(record->idNo, "101", 3);
    record->alarmType = 2;
    events.keys[record.get()] = 1;
    events.kept.push_back(std::move(record));
    FakeAlarmHost host;
    const std::vector<const _IDNAlarmInfo*>& acked = host.acked;
    CDlgAlarmAck dialog(m_model.devices, m_lookup, &events, &host);
    EXPECT_EQ("Bus 1", dialog.FieldText(1478).toStdString());
    // While the dialog shows it, the alarm leaves the list and another takes
    // its record's place at the same address.
    _IDNAlarmInfo* shown = events.kept.front().get();
    *shown = {};
    std::memcpy(shown->idNo, "102", 3);
    shown->alarmType = 4;
    events.keys[shown] = 2;
    dialog.OnOK();
    EXPECT_TRUE(acked.empty());
    EXPECT_EQ("Bus 2", dialog.FieldText(1478).toStdString()); // the one it now confirms
    dialog.OnOK();
    ASSERT_EQ(1u, acked.size());
    EXPECT_EQ(shown, acked[0]);
}

TEST_F(AlarmWindowsTest, ScreenshotsInBothLanguages)
{
    CVMgrDeviceUserAlarmShield::GetInstance()->SetShieldList({2, 5, 19});
    for (const char* language : {"english", "chinese"}) {
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + language);
        const QString suffix = QString("_") + language;
        {
            auto dialog = OpenSetup();
            dialog->SelectDevice(1);
            dialog->resize(900, 560);
            SaveShot(dialog.get(), "alarm_setup" + suffix);
        }
        {
            CDlgVideoCloseSet dialog;
            dialog.show();
            SaveShot(&dialog, "alarm_video_close_set" + suffix);
        }
        {
            CDlgAlarmShiledSet dialog(m_model.alarmShields);
            dialog.show();
            SaveShot(&dialog, "alarm_shield" + suffix);
        }
        {
            CDlgPaneAlarm pane;
            pane.resize(240, 300);
            pane.OnAlarmRecord(11, CVMgrDevice::GetInstance()->FindDevice(1));
            pane.AddDeviceNode(CVMgrDevice::GetInstance()->FindDevice(2), true);
            pane.show();
            SaveShot(&pane, "alarm_pane" + suffix);
        }
        {
            AckEventPane events;
            auto record = std::make_unique<_IDNAlarmInfo>();
            *record = {};
            std::memcpy(record->idNo, "101", 3);
            record->alarmType = 4;
            record->subValue = 3;
            record->gps.longitude = 114050000;
            record->gps.latitude = 22540000;
            record->gps.status1 = 1;
            events.kept.push_back(std::move(record));
            FakeAlarmHost host;
            CDlgAlarmAck dialog(m_model.devices, m_lookup, &events, &host);
            dialog.show();
            SaveShot(&dialog, "alarm_ack" + suffix);
        }
        {
            CDlgAlarmVideo video(std::make_unique<CAlarmVideoCells>(CClientModel::Process(), CLiveMedia::Process()), {},
                                 {});
            video.show();
            SaveShot(&video, "alarm_video" + suffix);
        }
        EXPECT_FALSE(GetLangText(30001).empty());
    }
    theApp.ReleaseLanguage();
}
