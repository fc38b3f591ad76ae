// The terminal, recorder, SMS and superior-platform dialogs against the
// simulator over the real server client library.
#include "client/controls/CStPictureEx.h"
#include "client/controls/CXListCtrl.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/device/CDeviceCommandMenu.h"
#include "client/device/CDeviceDialogs.h"
#include "client/device/CDlgDev3gFlow.h"
#include "client/device/CDlgDevChnMotionDetectConfig.h"
#include "client/device/CDlgDevInfo.h"
#include "client/device/CDlgDevInfo808.h"
#include "client/device/CDlgDevSms.h"
#include "client/device/CDlgJT809Event.h"
#include "client/device/CDlgJt808ZoneLine.h"
#include "client/device/CDlgModifyVehiInfo.h"
#include "client/device/DeviceCommandBodies.h"
#include "client/device/VehicleFields.h"
#include "client/export/tests/ExcelTestSupport.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/mainwindow/tests/MainWindowOwner.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrMyMapInfomation.h"
#include "client/model/MainDlgRecords.h"
#include "client/model/tests/TestRecords.h"
#include "client/settings/widgets/SmallSettingsDialogs.h"
#include "client/tests/SimSessionSuite.h"
#include "simserver/CSimDataService.h"
#include "testsupport/RecordingMessageBoxes.h"
#include "testsupport/WaitUntil.h"
#include "testsupport/WidgetTextCheck.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Each dialog takes the replies of its own commands only: the attributes'
// and the driver's replies, or a traffic read's and a command's, are not
// one another's, though their dialogs once took them by the same numbers.
static_assert(PostableTo<CDlgDevInfo808, CCommandReply<CDlgDevInfo808>> &&
              !PostableTo<CDlgDevInfo808, CCommandReply<CDlgJt808DriverIndentity>>);
static_assert(PostableTo<CDlgJt808DriverIndentity, CCommandReply<CDlgJt808DriverIndentity>> &&
              !PostableTo<CDlgJt808DriverIndentity, CCommandReply<CDlgDevInfo808>>);
// These are compile-time checks, so routing a reply to the wrong dialog breaks the build and not a
// test run. The traffic table takes its own NetFlowReply but no bare command message, while the
// settings and motion dialogs refuse the table's reply type.
static_assert(PostableTo<CDlgDev3gFlowStatistic, NetFlowReply> && !PostableTo<CDlgDev3gFlowStatistic, CMngCmdMsgPtr> &&
              !PostableTo<CDlgDev3gConfig, NetFlowReply> && !PostableTo<CDlgDevChnMotionDetectConfig, NetFlowReply>);
// The correction dialog is opened from CDlgDev3gConfig, yet its reply goes to the correction
// dialog alone; the opener must not be postable with it.
static_assert(PostableTo<CDlg3gFlowManualAdjust, CCommandReply<CDlg3gFlowManualAdjust>> &&
              !PostableTo<CDlgDev3gConfig, CCommandReply<CDlg3gFlowManualAdjust>>);

namespace {

// The tests count on this exact fleet: one group with id 1 holding seven devices, two of type
// 0x6201, which the tests treat as terminals, and five recorders. Another device changes the five
// rows expected by the SMS list and the four or five rows expected by the traffic table.
SimCompany Fleet()
{
    SimCompany company;
    company.name = "zuq";
    company.users.push_back({"admin", "123456"});
    company.groups.push_back({1, "Fleet", -1});
    // Every device goes into group 1, so adding group 1 as a whole reaches the complete fleet.
    auto add = [&](int id, const char* name, const char* idno, int type, int channels) {
        SimDevice device;
        device.id = id;
        device.name = name;
        device.idNo = idno;
        device.group = 1;
        device.channels = channels;
        device.type = type;
        company.devices.push_back(device);
    };
    add(1, "term A", "9001", 0x6201, 2);
    add(2, "term B", "9002", 0x6201, 2);
    // Four channels here are what the recorder status test counts as four channel rows, and the
    // motion tests use channel indexes 0 and 1 of this same recorder.
    add(3, "rec C", "9003", 0x6001, 4);
    add(4, "rec D", "9004", 0x6101, 2);
    add(5, "rec E", "9005", 0x6001, 1);
    add(6, "rec F", "9006", 0x6001, 1);
    add(7, "rec G", "9007", 0x6001, 1);
    return company;
}

} // namespace

// One simulator, one login and one client model serve all the tests of the suite, so what a test
// stores on the server or in the model is still there for the next one. Tests that add devices,
// switch the language or log out have to put things back themselves; only the steered device
// results are reset after each test.
class DeviceDialogsSimTest : public SimSessionSuite {
protected:
    static void SetUpTestSuite()
    {
        MakeDataFolder();
        UseLanguage("english");
        StartSimulator(Fleet());
        // A fatal failure inside StartSimulator() returns from that function only, so it is asked
        // for here; without this the login would run against a simulator that never started.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(LogIn("zuq"));
        FillModelFromSimulator();
    }
    static void TearDownTestSuite() { StopSession(); }

    // Recorders the server does not know (each read answered with a
    // failure, no row), ids from 1000.
    static void AddUnknownRecorders(CVMgrDevice* model, int count)
    {
        // The devices go into the client's model and not to the simulator, with ids 1000 to 1000 +
        // count - 1. Both tests that use this end with FillModelFromSimulator().
        for (int i = 0; i < count; ++i)
            model->AddDevice(MakeDevice(1000 + i, std::string("extra ").append(std::to_string(i)),
                                        std::string("X").append(std::to_string(i)), 1, 1, 1));
    }

    // The names the test fleet and the simulator give, which the windows
    // show as they are.
    static QStringList FleetData()
    {
        // The text check in Screenshot() accepts only the language's texts and these strings. A
        // test that shows other simulator data in a captured window must add it here. The last
        // entry is fifteen times U+8F66, the same characters the vehicle-information test leaves
        // as the name of rec G.
        return {"term A", "term B", "rec C", "rec D", "rec E", "rec F", "rec G", "Fleet", "zuq", "admin", "CH1", "CH2",
                "CH3", "CH4", "Depot circle", "Harbour south-west", "Please report", "Driver 1", "Driver 2", "ZUQ01",
                "ZT-808", "HW1.1", "FW3.2.1", "QC9001", "Transport Office", "3G-TDSCDMA",
                // The state the SMS command asks the device for, a word of its protocol.
                "VIDEO",
                // The name the vehicle-information test gives rec G.
                QString(15, QChar(0x8F66))};
    }
    // The application's language and s_texts are changed together, because Screenshot() compares a
    // window's texts with s_texts. Tests that switch to another language go back to "english" at
    // their end, since some checks compare against literal English sentences.
    static void UseLanguage(const std::string& name)
    {
        theApp.ReleaseLanguage();
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + name);
        s_texts = CLanguageTextSet(theApp.GetProgramFolder() + "Language/" + name);
    }
    // The language files of the language in use, for the windows' texts.
    static inline CLanguageTextSet s_texts;
    void TearDown() override
    {
        // Steered results live in the shared simulator, and a test that stops at a failed ASSERT
        // never reaches its own "off". Five devices times eight commands are therefore reset after
        // each test; a test that steers another device or command needs it added to these lists.
        for (const char* idno : {"9001", "9002", "9003", "9004", "9005"})
            for (const char* what : {"2", "5", "9", "11", "20", "0x8107", "0x8702", "0x8600"})
                Control(std::string("devresult ") + idno + " " + what + " off");
    }
    // Shows the window, checks its texts and only then saves its picture, so each screenshot is
    // also a test of the dialog's wording in the current language. The window stays shown
    // afterwards; its owner closes it.
    static void Screenshot(QWidget& window, const QString& name)
    {
        QDir().mkpath(ZUQ_SCREENSHOT_DIR);
        window.show();
        // Pending show, layout and paint events are handled first, so that the texts are measured
        // and the picture is taken at the final sizes.
        QApplication::processEvents();
        {
            // What the operator reads in it: the language's texts and the
            // fleet's own names, none of them cut.
            SCOPED_TRACE(name.toStdString());
            EXPECT_THAT_WINDOW_TEXTS(window, s_texts, FleetData());
        }
        EXPECT_TRUE(window.grab().save(QString(ZUQ_SCREENSHOT_DIR) + "/" + name + ".png"));
    }

    // The order of these two members matters: the service is given a pointer to the boxes, and
    // members are destroyed in reverse, so the service goes before the boxes it points to. Each
    // test gets a new fixture object and thus starts with no recorded texts.
    CRecordingMessageBoxes m_boxes;
    CScopedMessageBoxService m_service{&m_boxes};
};

// The dialogs here are never run modally. OnInitDialog() is called directly, and PumpUntil()
// handles events in the test until the reply has been taken in and the fields are filled.
TEST_F(DeviceDialogsSimTest, TerminalAttributesAndDriverShowTheAnswer)
{
    CDlgDevInfo808 info(CClientModel::Process());
    info.m_idno = "9001";
    info.OnInitDialog();
    // The name is there before any event has been handled, so it cannot come from the terminal's
    // reply.
    EXPECT_EQ(info.findChild<QLineEdit*>("1149")->text(), "term A");
    ASSERT_TRUE(PumpUntil([&] { return info.Status()->text() == LangText(39804); }));
    EXPECT_EQ(info.FieldOf("maker")->text(), "ZUQ01");
    EXPECT_EQ(info.FieldOf("model")->text(), "ZT-808");
    EXPECT_EQ(info.FieldOf("hardware")->text(), "HW1.1");
    EXPECT_EQ(info.FieldOf("firmware")->text(), "FW3.2.1");
    // Each item of the list is followed by ", ", the last one included, so two items read "a, b,
    // ". The check on the terminal type relies on the same form.
    EXPECT_EQ(info.FieldOf("gnss")->text(), LangText(80347) + ", " + LangText(80348) + ", ");
    EXPECT_TRUE(info.FieldOf("termType")->text().endsWith(LangText(80345) + ", "));

    // A terminal that answers with fewer than 1040 bytes, or refuses: a
    // failure with its text, the fields empty.
    for (const char* steer : {"short", "7"}) {
        Control(std::string("devresult 9001 0x8107 ") + steer);
        // The same dialog is refreshed with the first answer still in its fields, so empty fields
        // afterwards prove that a failure clears old values.
        info.OnRefresh();
        ASSERT_TRUE(PumpUntil([&] { return info.Status()->text().startsWith(LangText(39805)); })) << steer;
        // Status text 39805 is only the prefix of a failure; a longer text shows that a reason
        // follows it.
        EXPECT_GT(info.Status()->text().size(), LangText(39805).size());
        EXPECT_TRUE(info.FieldOf("maker")->text().isEmpty());
    }

    CDlgJt808DriverIndentity driver(CClientModel::Process());
    // This dialog is addressed by device id, where the attributes dialog takes the idno. Device 2
    // is answered with "Driver 2", so a reply for the wrong device would be noticed.
    driver.SetDevice(2);
    driver.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return !driver.FieldOf("name")->text().isEmpty(); }));
    EXPECT_EQ(driver.FieldOf("name")->text(), "Driver 2");
    EXPECT_EQ(driver.FieldOf("authority")->text(), "Transport Office");
    EXPECT_EQ(driver.FieldOf("validity")->text(), "2030-12-31 00:00:00");
    EXPECT_EQ(driver.FieldOf("time")->text(), "2026-12-01 08:30:00");
    EXPECT_EQ(driver.FieldOf("state")->text(), LangText(83050));
    // Refusals in these dialogs are reported in the status line, so no message box has come up,
    // not even for the two steered failures.
    EXPECT_TRUE(m_boxes.texts.empty());
}

// One window is used for two recorders in turn, so that the failure of the second has to remove
// the fields, disks and channels of the first.
TEST_F(DeviceDialogsSimTest, RecorderStatusFillsFieldsDisksAndChannels)
{
    CDlgDevInfo window(CClientModel::Process());
    window.ShowDevice(999); // unknown: nothing happens
    EXPECT_TRUE(window.Idno().empty());
    window.ShowDevice(3);
    // No event is handled between ShowDevice() and this check, so the waiting text must be set at
    // once, before the answer can be taken in.
    EXPECT_EQ(window.Status()->text(), LangText(39803));
    ASSERT_TRUE(PumpUntil([&] { return window.Status()->text() == LangText(39804); }));
    EXPECT_EQ(window.FieldOf(1169)->text(), "V2.3.3");
    EXPECT_EQ(window.FieldOf(1164)->text(), LangText(39801));
    EXPECT_EQ(window.FieldOf(1173)->text(), "2");
    EXPECT_EQ(window.FieldOf(1001)->text(), "3G-TDSCDMA");
    EXPECT_EQ(window.FieldOf(1000)->text(), "10.64.0.4");
    ASSERT_EQ(window.Disks()->topLevelItemCount(), 2);
    EXPECT_EQ(window.Disks()->topLevelItem(0)->text(1), "931.50");
    ASSERT_EQ(window.Channels()->topLevelItemCount(), 4);
    EXPECT_EQ(window.Channels()->topLevelItem(0)->text(0), "CH1");
    // The first two channels carry different states, 39820 and 39821, so a column filled with one
    // fixed text would not pass.
    EXPECT_EQ(window.Channels()->topLevelItem(0)->text(1), LangText(39820));
    EXPECT_EQ(window.Channels()->topLevelItem(1)->text(1), LangText(39821));
    EXPECT_EQ(window.Channels()->topLevelItem(3)->text(2), LangText(39820));

    // Recorder 9004 is steered to refuse the status read with result 9. The window still holds two
    // disk rows and the version from rec C at this point, and both must be gone after the failure.
    Control("devresult 9004 5 9");
    window.ShowDevice(4);
    ASSERT_TRUE(PumpUntil([&] { return window.Status()->text().startsWith(LangText(39805)); }));
    EXPECT_EQ(window.Disks()->topLevelItemCount(), 0);
    EXPECT_TRUE(window.FieldOf(1169)->text().isEmpty());
}

// These dialogs send nothing in this test: accept() leaves the choices in public members, and the
// opener reads them afterwards. The checks are therefore on those members and not on the
// simulator.
TEST_F(DeviceDialogsSimTest, CollectorsReturnWhatTheOpenerSends)
{
    CDlgJT808DeviceControl control;
    control.Command()->setCurrentIndex(1);
    control.Connection()->setCurrentIndex(1);
    EXPECT_FALSE(control.Edit(1003)->isEnabled());
    control.accept();
    EXPECT_EQ(control.m_param, "1");
    // Command 3 takes no parameter. The "1" left by the previous accept() must be replaced with an
    // empty text, or the opener would send a stale parameter along.
    control.Command()->setCurrentIndex(3);
    control.accept();
    EXPECT_EQ(control.m_param, "");
    EXPECT_EQ(control.m_command, 3);
    control.Command()->setCurrentIndex(0);
    EXPECT_TRUE(control.Edit(1003)->isEnabled());
    EXPECT_FALSE(control.Edit(1007)->isEnabled());
    // JT/T 808 parts the parameters of a terminal control with semicolons, so one inside a value
    // would shift all that follow. The dialog refuses it with message 83382.
    control.Edit(1492)->setText("a;b");
    m_boxes.texts.clear();
    control.accept();
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], LangText(83382));

    CDlgJt808HumanAckAlarm ack;
    // Bit 5 is an alarm this dialog does not offer for acknowledgement, so the list stays empty
    // and the mask is 0 although an alarm is set.
    ack.m_alarm = 1u << 5;
    ack.OnInitDialog();
    EXPECT_EQ(ack.List()->topLevelItemCount(), 0);
    ack.accept();
    EXPECT_EQ(ack.m_mask, 0u);
    CDlgJt808HumanAckAlarm ack2;
    // Three bits are set and only 0 and 21 make rows. With all rows ticked the mask becomes
    // 0x200001; bit 5 must not slip in from m_alarm.
    ack2.m_alarm = (1u << 0) | (1u << 21) | (1u << 5);
    ack2.OnInitDialog();
    ASSERT_EQ(ack2.List()->topLevelItemCount(), 2);
    ack2.SelectAll()->setChecked(true);
    ack2.accept();
    EXPECT_EQ(ack2.m_mask, (1u << 0) | (1u << 21));

    CDlgJT808VehicleControl vehicle;
    vehicle.m_lock->setChecked(true);
    vehicle.accept();
    EXPECT_EQ(vehicle.m_flag, 1);
    CDlgJT808LocationTrack track;
    // Accepted untouched, so the two values are the dialog's defaults: an interval of 5 and a
    // validity of 60.
    track.accept();
    EXPECT_EQ(track.m_interval, 5);
    EXPECT_EQ(track.m_validity, 60);
}

TEST_F(DeviceDialogsSimTest, FormatDiskAsksForThePasswordAndSendsTheScript)
{
    struct Case {
        const char* typed;
        // The password must match exactly: "Secret" fails on its case and "secret " on its
        // trailing blank, both with 10114. An empty input has its own message, 39733.
        int message; // 0: sent
    } cases[] = {{"", 39733}, {"Secret", 10114}, {"secret ", 10114}, {"secret", 0}};
    for (const Case& c : cases) {
        m_boxes.texts.clear();
        // A new dialog for each case, so that the state of the Ok button and the result do not
        // carry over from the case before.
        CDlgFormatDisk dialog(CClientModel::Process());
        dialog.m_idno = "9003";
        // The password to compare with is supplied by the test, which makes the check independent
        // of the password the suite logged in with.
        dialog.SetPasswordSource([] { return std::string("secret"); });
        dialog.OnInitDialog();
        dialog.PasswordEdit()->setText(c.typed);
        dialog.OnOk();
        if (c.message) {
            ASSERT_EQ(m_boxes.texts.size(), 1u) << c.typed;
            EXPECT_EQ(m_boxes.texts[0], LangText(c.message));
            // After a refusal the button stays usable for another try, and the dialog has sent
            // nothing.
            EXPECT_TRUE(dialog.Ok()->isEnabled());
            continue;
        }
        // While the command is out the button is off, so a second press cannot format again.
        EXPECT_FALSE(dialog.Ok()->isEnabled());
        ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
        EXPECT_EQ(m_boxes.texts[0], LangText(80177));
        // A successful format does not end in Accepted, so the box with 80177 tells of success and
        // not the dialog's result. Rejected is also the value QDialog starts with.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    EXPECT_TRUE(WaitControl("devtexts 9003", std::string("text:") + kFormatDiskText));
    // A failure reply is shown as well, and the dialog closes after it.
    Control("devresult 9003 2 4");
    m_boxes.texts.clear();
    CDlgFormatDisk failing(CClientModel::Process());
    failing.m_idno = "9003";
    failing.SetPasswordSource([] { return std::string("pw"); });
    failing.PasswordEdit()->setText("pw");
    failing.OnOk();
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
    // The failure box reads text 80178, a comma and then the reason; only the fixed part is
    // compared.
    EXPECT_TRUE(m_boxes.texts[0].startsWith(LangText(80178) + ","));
}

// The first half counts how often the login is asked for; the second checks the exact SMS text
// that reaches a device, and which rows are left out.
TEST_F(DeviceDialogsSimTest, SmsToSeveralDevicesAskingForTheLoginOnceOrEachTime)
{
    for (bool applyToOthers : {true, false}) {
        // The memory is declared before the window that gets a pointer to it, so it is destroyed
        // after it. Each round has its own, or the login of the first round could answer the
        // questions of the second.
        DevLoginMemory memory;
        CDlgDevSendMessage window(CClientModel::Process());
        window.SetLoginMemory(&memory);
        int asked = 0;
        // Takes the place of running the login dialog modally: the dialog is filled in and
        // accepted on the spot, and the return value tells the window whether the operator
        // confirmed.
        window.SetLoginAsker([&](CDlgDevUserInfo& login) {
            ++asked;
            login.NameEdit()->setText("op");
            login.PasswordEdit()->setText("4321");
            login.ApplyBox()->setChecked(applyToOthers);
            login.accept();
            return login.result() == QDialog::Accepted;
        });
        window.AddDevices(2, 1); // the group of the seven devices: its five recorders
        EXPECT_EQ(window.List()->topLevelItemCount(), 5);
        // With the box ticked the first answer serves all five recorders, so there is one
        // question; without it there are five, one for each row.
        EXPECT_EQ(asked, applyToOthers ? 1 : 5);
        // The last row has the login too, also in the round where only the first device was asked
        // about.
        EXPECT_EQ(window.List()->topLevelItem(4)->text(1), "op");
    }

    CDlgDevSendMessage window(CClientModel::Process());
    // The login is set beforehand, so adding device 3 raises no question. In AddDevices() the
    // first argument 3 stands for a single device, where 2 above stood for a group.
    window.SetDevUser(3, "admin", "888888");
    window.AddDevices(3, 3);
    window.SelectCommand(0);
    window.OnOk();
    EXPECT_TRUE(m_boxes.texts.empty());
    // The text starts with the login, then come two fields and the command. The same two fields
    // hold 1 and the typed phone number in the single-device dialog at the end of this test; here
    // they are 0 and 110.
    EXPECT_TRUE(WaitControl("devtexts 9003", "sms:*admin,888888,0,110,REBOOT:0,0"));
    // A row that was sent leaves the list, so pressing Ok again does not repeat the command.
    EXPECT_EQ(window.List()->topLevelItemCount(), 0);
    EXPECT_EQ(window.Edit(1003)->text(), "8501");

    // The address command checks the address and port; a text over 140
    // bytes is refused for its row and named.
    window.SetDevUser(4, std::string(60, 'u'), std::string(60, 'p'));
    window.AddDevices(3, 4);
    window.SetDevUser(5, "a", "b");
    window.AddDevices(3, 5);
    window.SelectCommand(1);
    // With port 0 and no address typed by the test, the first OnOk() stops with message 61000. The
    // rows stay in the list for the second try.
    window.Edit(1003)->setText("0");
    window.OnOk();
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], LangText(61000));
    window.Edit(1002)->setText("10.1.2.3");
    window.Edit(1003)->setText("6605");
    window.OnOk();
    ASSERT_EQ(m_boxes.texts.size(), 2u);
    EXPECT_TRUE(m_boxes.texts[1].startsWith(LangText(61032)));
    EXPECT_TRUE(m_boxes.texts[1].endsWith("rec D"));
    // The refusal of rec D does not hold back the other rows: rec E still gets its address
    // command.
    EXPECT_TRUE(WaitControl("devtexts 9005", "sms:*a,b,0,110,SETIP:10.1.2.3:6605"));
    // Looked at only after the text for 9005 has arrived, so that a message wrongly sent to 9004
    // has had its chance to show up.
    EXPECT_EQ(Control("devtexts 9004").find("sms:"), std::string::npos);

    CDlgDevSendMsgModNum one(CClientModel::Process());
    one.SetDevUser(6, "admin", "1");
    one.m_command = 1;
    one.OnInitDialog();
    // The reply box is ticked by default, which matches the 1 before the phone number in the text
    // expected below.
    EXPECT_TRUE(one.ReplyBox()->isChecked());
    one.PhoneEdit()->setText("13912345678");
    one.accept();
    EXPECT_TRUE(WaitControl("devtexts 9006", "sms:*admin,1,1,13912345678,GETSTATE:VIDEO"));
}

TEST_F(DeviceDialogsSimTest, SuperiorPlatformRequestsArePagedAndAnswered)
{
    CDlgJT809Event window;
    // Replies go through the real server library to the simulator, whose "jt809 replies" list is
    // then read back.
    window.SetReplyFunction(
        [](int command, const void* data, int length) { return VADERID_DoCBLoginData(command, data, length); });
    // Three requests of 284 bytes are queued. The first 25 bytes identify a request and differ in
    // their high digit, 0x10 upwards for the first and 0x30 upwards for the third; the text starts
    // at byte 29, and the zero filling ends it.
    for (int i = 1; i <= 3; ++i) {
        std::vector<uint8_t> body(284, 0);
        for (int b = 0; b < 25; ++b)
            body[b] = static_cast<uint8_t>(i * 16 + b % 16);
        const std::string text = "request " + std::to_string(i);
        memcpy(body.data() + 29, text.data(), text.size());
        // The unique pointer lets go of the message here, and nothing in the test deletes it
        // afterwards: from this call on it belongs to the window.
        window.AddMessage(MakeJT809Message(body.data(), static_cast<int>(body.size())).release());
    }
    EXPECT_EQ(window.Count(), 3);
    // The newest request is the one shown, so with three queued the index is 2 and there is
    // nothing to go on to.
    EXPECT_EQ(window.CurrentIndex(), 2);
    EXPECT_FALSE(window.Next()->isEnabled());
    EXPECT_TRUE(window.Previous()->isEnabled());
    EXPECT_EQ(window.Content()->toPlainText(), "request 3");
    EXPECT_EQ(window.TypeField()->text(), LangText(83399)); // the platform's inspection request
    EXPECT_FALSE(LangText(83399).isEmpty());

    // A reply of 260 characters is too long. It is refused with a message rather than cut, and the
    // request is kept.
    window.ReplyEdit()->setText(QString(260, 'x'));
    window.OnHandle();
    EXPECT_EQ(window.Count(), 3); // refused: stays queued
    ASSERT_EQ(m_boxes.texts.size(), 1u);

    window.ReplyEdit()->setText("all in order");
    window.OnHandle();
    EXPECT_EQ(window.Count(), 2);
    // Answering the request at index 2 removes it and moves the view to the first one left, not to
    // its neighbour.
    EXPECT_EQ(window.CurrentIndex(), 0);
    EXPECT_EQ(window.Content()->toPlainText(), "request 1");
    // The reply text is kept for the next request, so the operator can answer several alike. It is
    // cleared only when the queue runs empty, as the end of this test shows.
    EXPECT_EQ(window.ReplyEdit()->text(), "all in order");
    ASSERT_TRUE(WaitControl("jt809 replies", ":all in order"));
    // The answer starts with "ok ", so position 3 is the first reply in the list: 25 identifying
    // bytes as 50 hex digits and a colon, 51 characters. They run from 0x30 to 0x3f and on from
    // 0x30 to 0x38, the bytes of request 3. As replies are appended, no earlier test may have
    // answered on this simulator.
    EXPECT_EQ(Control("jt809 replies").substr(3, 51), "303132333435363738393a3b3c3d3e3f303132333435363738:");
    window.OnHandle();
    window.OnHandle();
    EXPECT_EQ(window.Count(), 0);
    EXPECT_FALSE(window.Handle()->isEnabled());
    EXPECT_TRUE(window.ReplyEdit()->text().isEmpty());
}

// An empty or blank reply answers nothing: it is refused with a message and
// the request stays queued and unanswered.
TEST_F(DeviceDialogsSimTest, AnEmptyReplyToTheSuperiorPlatformIsRefused)
{
    CDlgJT809Event window;
    window.SetReplyFunction(
        [](int command, const void* data, int length) { return VADERID_DoCBLoginData(command, data, length); });
    std::vector<uint8_t> body(284, 0);
    const std::string text = "blank";
    memcpy(body.data() + 29, text.data(), text.size());
    window.AddMessage(MakeJT809Message(body.data(), static_cast<int>(body.size())).release());
    // The simulator's list keeps the replies of earlier tests, so its state before the blank
    // replies is remembered and later taken off the front.
    const std::string before = Control("jt809 replies");
    // Nothing, ordinary blanks, and a mix of tab, blank and the ideographic space U+3000, which a
    // check for ASCII blanks alone would let through.
    for (const QString& reply : {QString(), QString("   "), QString("\t \u3000")}) {
        m_boxes.texts.clear();
        window.ReplyEdit()->setText(reply);
        window.OnHandle();
        EXPECT_EQ(window.Count(), 1);
        EXPECT_TRUE(window.Handle()->isEnabled());
        ASSERT_EQ(m_boxes.texts.size(), 1u);
        // Compared with the literal sentence, so this test needs English to be the language in
        // use.
        EXPECT_EQ(m_boxes.texts[0], "Please enter a reply.");
    }
    window.ReplyEdit()->setText("seen");
    window.OnHandle();
    EXPECT_EQ(window.Count(), 0);
    ASSERT_TRUE(WaitControl("jt809 replies", ":seen"));
    // Only the real answer reached the platform.
    std::string after = Control("jt809 replies");
    // Searching backwards from position 0 can match only at the start, so this checks that the old
    // list is a prefix of the new one.
    ASSERT_EQ(after.rfind(before, 0), 0u);
    after = after.substr(before.size());
    // Each reply is listed as hex digits, a colon and its text. As "seen" has no colon, counting
    // colons counts replies: one means none of the three blank attempts got through.
    EXPECT_EQ(std::count(after.begin(), after.end(), ':'), 1) << after;
}

// One superior-platform message window, opened from the main window's View
// menu (command 32971, a toggle with a check mark) and from its Devices
// menu.
TEST_F(DeviceDialogsSimTest, SuperiorPlatformWindowOpensFromTheViewMenuAndTheDevicesMenu)
{
    // Switched on before the main window and its menus are built, and off again at the end because
    // the setting is global.
    theUIConfig.UI_JT809 = 1;
    CDeviceDialogs dialogs(CClientModel::Process());
    CMainServices services;
    services.deviceDialogs = &dialogs;
    // The main window finds the handler of a menu command by its number in this map, so it has to
    // be filled before the window is made from the services.
    services.commandDialogs[32971] = dialogs.SuperiorMessagesCommand();
    {
        // The block ends the main window while the dialogs object still exists, in the reverse of
        // the order in which they were made.
        CMainWindowOwner owner(CClientModel::Process(), services);
        owner.Start();
        CZuqClientDlg& window = *owner;
        window.resize(1000, 700);
        window.show();
        dialogs.SetParent(&window);
        InstallDeviceMenu(&window, &dialogs);
        QAction* view = window.GetCommandAction(32971);
        ASSERT_NE(nullptr, view);
        EXPECT_TRUE(view->isEnabled());
        EXPECT_FALSE(view->isChecked());
        view->trigger();
        // JT809Event() gives the window itself, and the later comparison with a second call shows
        // that it is not made anew each time.
        CDlgJT809Event* superior = dialogs.JT809Event();
        EXPECT_TRUE(superior->isVisible());
        EXPECT_TRUE(view->isChecked());
        // The toggle hides it again.
        view->trigger();
        EXPECT_FALSE(superior->isVisible());
        EXPECT_FALSE(view->isChecked());
        // The Devices menu shows the same window, and the View menu's check
        // mark follows it.
        QAction* devices = window.menuBar()->findChild<QAction*>(devmenu::Find(devmenu::Command::JT809)->name);
        ASSERT_NE(nullptr, devices);
        devices->trigger();
        EXPECT_TRUE(superior->isVisible());
        EXPECT_EQ(superior, dialogs.JT809Event());
        // Counts the superior-platform windows among all top-level widgets of the process, which
        // also catches a second one that the dialogs object does not return.
        int windows = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows += dynamic_cast<CDlgJT809Event*>(w) ? 1 : 0;
        EXPECT_EQ(1, windows);
        // Opening from the Devices menu does not go through the View menu's action, so its check
        // mark is brought up to date by this call.
        window.UpdateCommandUI();
        EXPECT_TRUE(view->isChecked());
        view->trigger();
        EXPECT_FALSE(superior->isVisible());
        // The dialogs object outlives the main window, so it must not keep it as parent beyond
        // this block.
        dialogs.SetParent(nullptr);
    }
    // Put back for the tests that follow, as the setting is global.
    theUIConfig.UI_JT809 = 0;
    // The main window logged out as it closed; the suite's other tests
    // talk to the simulator.
    ASSERT_TRUE(LogIn("zuq"));
}

namespace {

// The simulator's four marks and two of the test's own: a circle south and
// west, and a polygon of 127 points.
void LoadMarks()
{
    CVMgrMyMapInfomation::MarkMap map;
    uint32_t count = 0;
    std::vector<uint8_t> records = SimMapMarks(&count);
    // Marks are keyed by their name, which starts at byte 4 of the raw record. Two marks of the
    // same name would become one entry.
    auto add = [&](const uint8_t* raw) {
        _tagMyMapInfo mark;
        memcpy(mark.raw, raw, sizeof(mark.raw));
        map[reinterpret_cast<const char*>(raw + 4)] = mark;
    };
    // The simulator's records lie one after the other, 4520 bytes each, so record 2 starts at byte
    // 9040.
    for (uint32_t i = 0; i < count; ++i)
        add(records.data() + i * 4520);
    std::vector<uint8_t> own(4520, 0);
    // The fields sit at fixed places in the record: id at 264, kind at 4316, name at 4, and the
    // longitudes and latitudes at 304 and 2304 as decimal texts with a comma after every value.
    // Kind 11 is the circle and 3 the polygon.
    const int id = 201, kind = 11;
    memcpy(own.data() + 264, &id, 4);
    memcpy(own.data() + 4316, &kind, 4);
    strcpy(reinterpret_cast<char*>(own.data() + 4), "Harbour south-west");
    strcpy(reinterpret_cast<char*>(own.data() + 304), "-70.123456,-70.133456,");
    strcpy(reinterpret_cast<char*>(own.data() + 2304), "-33.868800,-33.868800,");
    add(own.data());
    std::vector<uint8_t> big(4520, 0);
    const int bigId = 202, polygon = 3;
    memcpy(big.data() + 264, &bigId, 4);
    memcpy(big.data() + 4316, &polygon, 4);
    strcpy(reinterpret_cast<char*>(big.data() + 4), "Big polygon");
    std::string lngs, lats;
    // Each longitude such as "114.100," takes 8 bytes, so 127 of them fill 1016 of the 2000 bytes
    // between the two text fields. The latitudes take 5 bytes each, 635 in all.
    for (int i = 0; i < 127; ++i) {
        lngs += "114." + std::to_string(100 + i) + ",";
        lats += "22.5,";
    }
    // Copied without a terminator; the record was filled with zeros, so the byte after the text
    // ends it.
    memcpy(big.data() + 304, lngs.data(), lngs.size());
    memcpy(big.data() + 2304, lats.data(), lats.size());
    add(big.data());
    CVMgrMyMapInfomation::GetInstance()->SetMapTabList(map);
}

// Selects a mark by its name and adds it to the chosen list. A name that is not offered leaves the
// current row as it was, so callers pass only marks of the type the dialog is showing.
void ChooseMark(CDlgJt808ZoneLine& dialog, const QString& name)
{
    for (int i = 0; i < dialog.Candidates()->count(); ++i)
        if (dialog.Candidates()->item(i)->text() == name)
            dialog.Candidates()->setCurrentRow(i);
    dialog.OnAdd();
}

} // namespace

// One dialog is used for circles, a route and a polygon in turn, and each step builds on what the
// terminals stored before. At the end terminal 9001 holds circle 9 and a route, and the delete
// dialog must remove the route alone.
TEST_F(DeviceDialogsSimTest, AreasAndRoutesReachTheTerminals)
{
    LoadMarks();
    CDlgJt808ZoneLine dialog(CClientModel::Process());
    dialog.AddDevice(1);
    dialog.AddDevice(2);
    dialog.OnInitDialog();
    ASSERT_EQ(dialog.Devices()->topLevelItemCount(), 2);
    ASSERT_EQ(dialog.Candidates()->count(), 2); // the two circles
    ChooseMark(dialog, "Depot circle");
    ChooseMark(dialog, "Harbour south-west");
    ASSERT_EQ(dialog.Chosen()->topLevelItemCount(), 2);
    // The ids are given in the order of adding, so the second circle is number 02, whatever its id
    // in the mark record is.
    EXPECT_EQ(dialog.Chosen()->topLevelItem(1)->text(0), "02");
    EXPECT_EQ(dialog.Chosen()->topLevelItem(0)->text(3), "0000-00-00 00:00:00");
    // A chosen mark leaves the candidates, so the same one cannot be added twice.
    EXPECT_EQ(dialog.Candidates()->count(), 0);
    // Makes term B refuse the circle command 0x8600 with result 5, while term A accepts it; one
    // refusal must not spoil the result of the other.
    Control("devresult 9002 0x8600 5");
    dialog.OnSend();
    ASSERT_TRUE(PumpUntil([&] { return !dialog.IsRunning(); }));
    ASSERT_EQ(dialog.Results()->count(), 2);
    // New results go in at the top of the list, so term A, the first device, is found at row 1 and
    // term B at row 0.
    EXPECT_EQ(dialog.Results()->item(1)->text(), "term A," + LangText(83120));
    EXPECT_TRUE(dialog.Results()->item(0)->text().startsWith("term B,"));
    EXPECT_NE(dialog.Results()->item(0)->text(), "term B," + LangText(83120));
    const std::string areas = Control("areas 9001");
    // Coordinates travel as whole millionths of a degree with the latitude first: 22543099 is
    // 22.543099 degrees.
    EXPECT_NE(areas.find("circle:1:0x0000:22543099,114057868 r=10"), std::string::npos) << areas;
    // JT/T 808 sends coordinates without a sign, so -33.868800 and -70.123456 become 33868800 and
    // 70123456. The flags 0x00c0 are bits 6 and 7, which mark south latitude and west longitude;
    // the northern and eastern circle above has neither.
    EXPECT_NE(areas.find("circle:2:0x00c0:33868800,70123456 r="), std::string::npos) << areas;
    // Nothing follows "ok ", so the terminal that refused has stored no area.
    EXPECT_EQ(Control("areas 9002"), "ok ");

    // A route of five points with its turning-point fields.
    dialog.TypeBox()->setCurrentIndex(3);
    // Changing the type empties the chosen list, because circles, polygons and routes go out in
    // different commands and cannot be mixed.
    EXPECT_EQ(dialog.Chosen()->topLevelItemCount(), 0);
    ASSERT_EQ(dialog.Candidates()->count(), 1);
    // The two point properties are ticked before the route is added, and they bring extra columns,
    // nine in all.
    dialog.CheckProperty(zone::kPointThresholds, true);
    dialog.CheckProperty(zone::kPointSpeed, true);
    ChooseMark(dialog, "Airport route");
    EXPECT_EQ(dialog.Chosen()->columnCount(), 9);
    dialog.OnSend();
    ASSERT_TRUE(PumpUntil([&] { return !dialog.IsRunning(); }));
    EXPECT_EQ(dialog.Results()->item(1)->text(), "term A," + LangText(83160) + ":1," + LangText(83120));
    // Each point is listed as latitude, longitude and, after the slash, its flags. The 3 has the
    // two lowest bits set, as both point properties are ticked.
    EXPECT_NE(Control("areas 9001").find("route:1:0x0000:22630000,113810000/3;22610000,113850000/3;"),
              std::string::npos);

    // A polygon whose body would pass 1024 bytes is refused, naming it.
    dialog.TypeBox()->setCurrentIndex(2);
    dialog.CheckProperty(zone::kSpeedLimit, true);
    ChooseMark(dialog, "Big polygon");
    ASSERT_EQ(dialog.Chosen()->topLevelItemCount(), 1);
    // The speed limit is what tips it over. In JT/T 808 the 127 points take 8 bytes each, 1016 in
    // all; id, flags and point count add 8, which gives 1024, and the limit with its duration adds
    // 3 more: 1027. The refusal comes before any command goes out, so nothing is running.
    dialog.OnSend();
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_EQ(dialog.Results()->item(0)->text(), LangText(83224) + " 1: " + LangText(83223));

    // Update (setting attribute 0) replaces the circles.
    dialog.TypeBox()->setCurrentIndex(0);
    dialog.AttributeBox()->setCurrentIndex(0);
    // Edit 1502 sets the number the next area gets, so the new circle has id 9 and can be told
    // from the old 1 and 2.
    dialog.Edit(1502)->setText("9");
    ChooseMark(dialog, "Depot circle");
    dialog.OnSend();
    ASSERT_TRUE(PumpUntil([&] { return !dialog.IsRunning(); }));
    const std::string after = Control("areas 9001");
    EXPECT_NE(after.find("circle:9:"), std::string::npos);
    // Circle 2 is gone although it was not named, so an update replaces the whole set and does not
    // merely add to it.
    EXPECT_EQ(after.find("circle:2:"), std::string::npos);

    CDlgJt808ZoneLineDelete remove(CClientModel::Process());
    remove.AddDevice(1);
    remove.OnInitDialog();
    // No id is entered, so all routes go. Index 3 is the route type as in the sending dialog, and
    // the circle must still be there afterwards.
    remove.TypeBox()->setCurrentIndex(3);
    remove.OnSend();
    ASSERT_TRUE(PumpUntil([&] { return !remove.IsRunning(); }));
    EXPECT_EQ(remove.Results()->item(0)->text(), "term A," + LangText(83120));
    EXPECT_EQ(Control("areas 9001").find("route:"), std::string::npos);
    EXPECT_NE(Control("areas 9001").find("circle:9:"), std::string::npos);
}

// The new name is followed from the dialog to the server's record and to the client's model. The
// test leaves rec G renamed for the rest of the suite, so later tests ask the model for its name
// instead of writing it out.
TEST_F(DeviceDialogsSimTest, VehicleInformationReachesTheServerAndTheModel)
{
    CVDvsDevice* device = CVMgrDevice::GetInstance()->FindDevice(7);
    ASSERT_NE(device, nullptr);
    CDlgModifyVehiInfo dialog(CClientModel::Process());
    dialog.m_pDevice = device;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Edit(1149)->text(), "rec G");
    QString name;
    // Forty characters of two bytes are 80 bytes, far over the 31 of the field. Fifteen take 30
    // and fit; a sixteenth would need 32.
    for (int i = 0; i < 40; ++i)
        name += QString::fromUtf8("车");
    dialog.Edit(1149)->setText(name);
    dialog.Edit(1146)->setText("Li Lei");
    // A name longer than the record's 31 bytes is refused, never cut:
    // nothing is sent. 15 of the two-byte characters fit.
    m_boxes.texts.clear();
    dialog.OnSend();
    EXPECT_FALSE(dialog.IsPending());
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    // The message gets the field's label, the limit in bytes and the limit in two-byte characters,
    // in this order, and ends with the sentence that nothing was sent.
    EXPECT_EQ(m_boxes.texts[0], LangText(91061).arg(LangText(39784)).arg(31).arg(15) + "\n" + LangText(91065));
    dialog.Edit(1149)->setText(name.left(15));
    dialog.OnSend();
    EXPECT_TRUE(dialog.IsPending());
    // The fields are locked while the answer is awaited, so what is on the screen stays what was
    // sent.
    EXPECT_FALSE(dialog.Edit(1149)->isEnabled());
    // Cancelled while pending, then sent afresh.
    dialog.OnSend();
    // The same button sends and cancels: OnSend() while a change is pending gives it up and
    // unlocks the fields.
    EXPECT_FALSE(dialog.IsPending());
    EXPECT_TRUE(dialog.Edit(1149)->isEnabled());
    dialog.OnSend();
    ASSERT_TRUE(PumpUntil([&] { return !dialog.IsPending(); }));
    EXPECT_EQ(dialog.Status()->text(), LangText(80164));
    // 31 bytes at most: 15 of the two-byte characters.
    const QString cut = name.left(15);
    EXPECT_EQ(QString::fromStdString(CVMgrDevice::GetInstance()->FindDevice(7)->GetName()), cut);
    // The name must be right in the model's device record as well, not only in what GetName()
    // returns.
    EXPECT_EQ(QString::fromStdString(VehicleFieldText(CVMgrDevice::GetInstance()->FindDevice(7)->GetInfo(), 188)), cut);
    // The next download of the device list shows it too.
    uint32_t count = 0;
    // Read straight from the simulator's vehicle data, past the client, so this shows what the
    // server has stored.
    const std::vector<uint8_t> records = s_sim->Vehicles().DeviceRecords(&count);
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
        _tagDeviceInfo info;
        // Copied into a structure rather than read in place, as the byte buffer gives no promise
        // about alignment.
        memcpy(&info, records.data() + i * sizeof(info), sizeof(info));
        if (info.deviceId == 7) {
            found = true;
            EXPECT_EQ(QString::fromStdString(VehicleFieldText(info, 8)), cut);
            EXPECT_EQ(VehicleFieldText(info, 412), "Li Lei");
            // The idno was not edited and must come through the change as it was.
            EXPECT_EQ(std::string(info.idNo), "9007");
        }
    }
    EXPECT_TRUE(found);
}

// Bad input in the vehicle information is refused with a message that names
// the field, in either language: nothing is sent, the server's record and
// the client's model keep the vehicle as it was.
TEST_F(DeviceDialogsSimTest, BadVehicleInformationIsRefusedAndNothingIsStored)
{
    // Returns the whole record of a device as raw bytes, so a later comparison notices a change in
    // whichever field it happens. An unknown id gives an empty vector.
    auto serverRecord = [&](int id) {
        uint32_t count = 0;
        const std::vector<uint8_t> records = s_sim->Vehicles().DeviceRecords(&count);
        for (uint32_t i = 0; i < count; ++i) {
            _tagDeviceInfo info;
            memcpy(&info, records.data() + i * sizeof(info), sizeof(info));
            if (info.deviceId == id)
                return std::vector<uint8_t>(records.begin() + i * sizeof(info),
                                            records.begin() + (i + 1) * sizeof(info));
        }
        return std::vector<uint8_t>();
    };
    CVDvsDevice* device = CVMgrDevice::GetInstance()->FindDevice(6);
    ASSERT_NE(device, nullptr);
    const std::vector<uint8_t> before = serverRecord(6);
    // Without this, two empty results would compare equal at the end and the test would prove
    // nothing.
    ASSERT_FALSE(before.empty());
    // A copy and not a reference, because it is compared with the model's live record after all
    // refusals.
    const _tagDeviceInfo modelBefore = device->GetInfo();
    // Each case names the edit control, the bad input and the text expected for it: 91060 for a
    // missing name, 91061 for too many bytes, 91062 for a character the record cannot hold, 91063
    // and 91064 for the two phone fields. 32 letters are one byte over the limit of 31.
    struct Case {
        int control;
        QString typed;
        int textId;
    } cases[] = {
        {1149, "", 91060},
        {1149, "   ", 91060},
        {1149, QString(32, 'n'), 91061},
        {1156, QString(20, QChar(0x7EBF)), 91061}, // 40 bytes of the line
        {1146, QString::fromUtf8("Li \xf0\x9f\x9a\x8c"), 91062},
        {1136, "138 0013 8000", 91063},
        {1148, "call me", 91064},
    };
    for (const char* language : {"english", "chinese"}) {
        UseLanguage(language);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(c.control) + " " + c.typed.toStdString());
            CDlgModifyVehiInfo dialog(CClientModel::Process());
            dialog.m_pDevice = device;
            dialog.OnInitDialog();
            dialog.Edit(1144)->setText("Changed Company"); // a good change beside the bad one
            dialog.Edit(c.control)->setText(c.typed);
            m_boxes.texts.clear();
            dialog.OnSend();
            EXPECT_FALSE(dialog.IsPending());
            ASSERT_EQ(m_boxes.texts.size(), 1u);
            // The label is looked up for each case, since the loop switches the language and the
            // message must name the field in the language of the moment.
            const QString label = c.control == 1149   ? LangText(39784)
                                  : c.control == 1156 ? LangText(80161)
                                  : c.control == 1146 ? LangText(39790)
                                  : c.control == 1136 ? LangText(39785)
                                                      : LangText(39791);
            // Texts 91061 and 91062 have more places to fill than the label: the two limits, or
            // the offending character itself.
            QString expected = LangText(c.textId).arg(label);
            if (c.textId == 91061)
                expected = expected.arg(31).arg(15);
            else if (c.textId == 91062)
                expected = expected.arg(QString::fromUtf8("\xf0\x9f\x9a\x8c"));
            EXPECT_EQ(m_boxes.texts[0], expected + "\n" + LangText(91065));
            // The refusal stands in the status line as well, so it can still be read after the box
            // is closed.
            EXPECT_EQ(dialog.Status()->text(), m_boxes.texts[0]);
        }
    }
    // Restored before the final checks, as the sentence below is English and the suite's other
    // tests expect that language.
    UseLanguage("english");
    // Nothing reached the server or the model.
    QApplication::processEvents();
    EXPECT_EQ(serverRecord(6), before);
    // A comparison of all bytes, so "Changed Company" must not have reached the model either,
    // though that value itself was good.
    EXPECT_EQ(memcmp(&modelBefore, &CVMgrDevice::GetInstance()->FindDevice(6)->GetInfo(), sizeof(modelBefore)), 0);
    // The English texts read so.
    CDlgModifyVehiInfo dialog(CClientModel::Process());
    dialog.m_pDevice = device;
    dialog.OnInitDialog();
    dialog.Edit(1149)->setText(" ");
    m_boxes.texts.clear();
    dialog.OnSend();
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    // Written out in full on purpose: the checks above take their expected text from the same
    // language file as the dialog, so a wrong sentence in the file would pass them.
    EXPECT_EQ(m_boxes.texts[0], "Device: enter a name; it must not be empty or only blanks.\n"
                                "Nothing was sent; the vehicle information stays as it was.");
}

// A refusal's line wraps inside the dialog rather than widening it, and it
// goes once the field is typed again.
TEST_F(DeviceDialogsSimTest, VehicleInformationRefusalsNeitherWidenTheDialogNorOutstayTheFault)
{
    CVDvsDevice* device = CVMgrDevice::GetInstance()->FindDevice(6);
    ASSERT_NE(device, nullptr);
    for (const char* language : {"english", "chinese"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        CDlgModifyVehiInfo dialog(CClientModel::Process());
        dialog.m_pDevice = device;
        dialog.OnInitDialog();
        dialog.show();
        QApplication::processEvents();
        // Measured after the first layout; it is the width each refusal must leave unchanged.
        const int width = dialog.width();
        // Four refusals of different length: empty, too long in letters, only a blank, and 32
        // two-byte characters, which are 64 bytes.
        for (const QString& name : {QString(), QString(40, 'n'), QString(" "), QString(32, QChar(0x8F66))}) {
            dialog.Edit(1149)->setText(name);
            dialog.OnSend();
            QApplication::processEvents();
            EXPECT_FALSE(dialog.IsPending());
            EXPECT_FALSE(dialog.Status()->text().isEmpty());
            EXPECT_EQ(dialog.width(), width) << name.size();
            // The refusal is read whole and crushes no field: the dialog
            // grows to hold it (a Chinese refusal beside the buttons took a
            // character a line and squeezed the fields together).
            QLabel* status = dialog.Status();
            // For a wrapping label heightForWidth() gives the height its text needs at the present
            // width. A smaller label would cut off its last lines.
            EXPECT_GE(status->height(), status->heightForWidth(status->width())) << name.size();
            for (QLineEdit* edit : dialog.findChildren<QLineEdit*>())
                EXPECT_GE(edit->height(), edit->minimumSizeHint().height()) << edit->objectName().toStdString();
        }
        // A valid name is typed but not sent: the change of the text alone has to clear the
        // refusal.
        dialog.Edit(1149)->setText("rec F");
        EXPECT_TRUE(dialog.Status()->text().isEmpty());
    }
    UseLanguage("english");
}

TEST_F(DeviceDialogsSimTest, TrafficOfOneRecorderAndOfMany)
{
    CDlgDev3gConfig config;
    config.m_pDevice = CVMgrDevice::GetInstance()->FindDevice(3);
    // Day 10 of a month with 30 days is fixed here, so the count of remaining days does not depend
    // on the computer's clock.
    config.SetToday(10, 30);
    config.OnInitDialog();
    // The settings stay locked until the recorder's present values have been read, so defaults
    // cannot be saved over them.
    EXPECT_FALSE(config.SettingsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return config.SettingsEnabled(); }));
    EXPECT_EQ(config.Field(1000)->text(), "12.37");  // 1237 hundredths
    EXPECT_EQ(config.Field(1001)->text(), "459.78"); // 45978
    EXPECT_EQ(config.Field(1002)->text(), "564.22"); // 1024 - 459.78
    EXPECT_EQ(config.Field(1004)->text(), "22");     // settled on the 1st: 30 + 1 - 10 + 1
    EXPECT_EQ(config.Monitoring()->currentIndex(), 1);

    // No month has a day 32, so this settlement day is refused before anything is sent.
    config.Field(1007)->setText("32");
    config.OnConfigure();
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], LangText(68027));
    config.Field(1007)->setText("15");
    config.Field(1005)->setText("400");
    config.OnConfigure();
    ASSERT_TRUE(PumpUntil([&] { return config.Status()->text() == LangText(68025); }));
    config.OnRefresh();
    ASSERT_TRUE(PumpUntil([&] { return config.Status()->text() == LangText(68022); }));
    // Read back after a refresh, so the limit of 400 comes from the recorder and not from what was
    // typed.
    EXPECT_EQ(config.Field(1003)->text(), "400");
    // 400 - 459.78 = -59.78: the remaining volume may go below zero and is not held at 0.
    EXPECT_EQ(config.Field(1002)->text(), "-59.78"); // over the limit
    // With settlement on day 15 of the running month the count is 15 - 10 + 1 = 6, today included.
    EXPECT_EQ(config.Field(1004)->text(), "6");

    // Stands in for running the correction dialog modally: the value is typed, sent, and events
    // are handled until the dialog has accepted itself on the reply.
    config.SetAdjustRunner([&](CDlg3gFlowManualAdjust& adjust) {
        adjust.Edit()->setText("12.5");
        adjust.OnOk();
        return PumpUntil([&] { return adjust.result() == QDialog::Accepted; });
    });
    config.OnCorrect();
    EXPECT_EQ(config.Field(1001)->text(), "12.5");
    // 400 - 12.5 = 387.50, worked out at once from the typed value without another read.
    EXPECT_EQ(config.Field(1002)->text(), "387.50");
    config.OnRefresh();
    ASSERT_TRUE(PumpUntil([&] { return config.Status()->text() == LangText(68022); }));
    EXPECT_EQ(config.Field(1001)->text(), "12.00"); // the whole MB went

    CDlgDev3gFlowStatistic table(CClientModel::Process());
    CVMgrDevice::DeviceInfoMap all;
    CVMgrDevice::GetInstance()->GetAllDevices(&all);
    table.m_devices = all;
    // Rec E is made to fail the traffic read, so that a failed read can be told from a row with
    // empty values: 7 devices - 2 terminals - 1 failure = 4 rows.
    Control("devresult 9005 11 3");
    table.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return table.Pending() == 0; }));
    // Seven devices: two terminals and one failing recorder make no row.
    EXPECT_EQ(table.List()->topLevelItemCount(), 4);
    Control("devresult 9005 11 off");

    // The export, read back: every row's device and usage.
    QTemporaryDir dir;
    // The recorded service answers the question for a file name with this path, so no file dialog
    // opens.
    m_boxes.saveFile = dir.filePath("flow.xlsx");
    m_boxes.texts.clear();
    table.OnExport();
    ASSERT_TRUE(QFile::exists(m_boxes.saveFile));
    const std::string strings = ReadPart(m_boxes.saveFile.toStdString(), "xl/sharedStrings.xml");
    // A cell's text can be in the sheet itself or in the shared strings, so both parts are
    // searched as one.
    const std::string sheet = ReadPart(m_boxes.saveFile.toStdString(), "xl/worksheets/sheet1.xml") + strings;
    for (int r = 0; r < table.List()->topLevelItemCount(); ++r) {
        EXPECT_NE(sheet.find(table.List()->topLevelItem(r)->text(0).toStdString()), std::string::npos) << r;
        EXPECT_NE(sheet.find(table.List()->topLevelItem(r)->text(2).toStdString()), std::string::npos) << r;
    }
}

// The motion-detection picture's file is made by its snapshot, exclusively:
// a link or a file someone placed at a name it is given is never written
// through (the picture is refused, the link's target unchanged), and the
// temporary picture it makes itself goes with it.
TEST(MotionDetectPicture, APlantedLinkIsNeverFollowedAndThePictureGoesWithItsOwner)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The victim stands for a file of someone else. It must be unchanged after all three attempts.
    const QString victim = dir.filePath("victim");
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    const QString link = dir.filePath("zuqclientbmpAbC123.jpg");
    ASSERT_TRUE(QFile::link(victim, link));
    // A link whose target does not exist needs its own case: a test for existence follows the link
    // and says no, and an ordinary open for writing would then create the target.
    const QString dangling = dir.filePath("zuqclientbmpDeF456.jpg");
    ASSERT_TRUE(QFile::link(dir.filePath("made-through-the-link"), dangling));
    for (const QString& planted : {link, dangling, victim}) {
        auto snapshot = MakeChannelSnapshot(*CVMgrDevice::GetInstance(), 3, 1, planted.toStdString());
        // An empty path is how a snapshot tells that it got no file, and Start() then returns
        // false and begins nothing.
        EXPECT_TRUE(snapshot->File().empty()) << planted.toStdString();
        EXPECT_FALSE(snapshot->Start({}));
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep"));
    // The link itself must also be left in place, neither replaced nor removed along with the
    // refused snapshot.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_FALSE(QFile::exists(dir.filePath("made-through-the-link")));

    // Kept outside the block, so the path can still be checked once the snapshot that owns the
    // file is gone.
    std::string made;
    {
        auto snapshot = MakeChannelSnapshot(*CVMgrDevice::GetInstance(), 3, 1);
        made = snapshot->File();
        ASSERT_FALSE(made.empty());
        const QFileInfo info(QString::fromStdString(made));
        EXPECT_TRUE(info.isFile() && !info.isSymLink());
        EXPECT_TRUE(made.size() > 4 && made.compare(made.size() - 4, 4, ".jpg") == 0) << made;
        // The file is closed to others for reading and writing and to the group for reading, as a
        // camera picture lies in a shared temporary folder.
        EXPECT_EQ(info.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(made))) << "gone with its owner";
}

// The controls are unlocked only when both the picture and the recorder's parameters are in. The
// first dialog gets the parameters first, the last one the picture first; in between, what was
// saved is read back.
TEST_F(DeviceDialogsSimTest, MotionAreaWaitsForPictureAndParametersInEitherOrder)
{
    std::string file;
    {
        CDlgDevChnMotionDetectConfig dialog(CClientModel::Process());
        // A ready-made picture is used, so the order of arrival does not depend on the simulator's
        // camera.
        auto snapshot = MakeChannelSnapshotStandIn("rec C - CH2");
        // The path is taken before the snapshot is moved into the dialog, as the pointer is empty
        // afterwards.
        file = snapshot->File();
        dialog.SetChannel(3, 1, std::move(snapshot));
        dialog.OnInitDialog();
        EXPECT_FALSE(dialog.ControlsEnabled());
        // The parameters come first; the picture's timer later.
        ASSERT_TRUE(PumpUntil([&] { return dialog.Detection()->currentIndex() == 1; }));
        EXPECT_FALSE(dialog.ControlsEnabled());
        ASSERT_TRUE(PumpUntil([&] { return dialog.ControlsEnabled(); }));
        // Each row of the area is a set of bits; 0x0F0 means that cells 4 to 7 of the third row
        // are marked.
        EXPECT_EQ(dialog.Params().rows[2], 0x0F0u);
        // A save without a new selection sends the read area back; then a
        // clear sends nine zero rows.
        dialog.Detection()->setCurrentIndex(0);
        dialog.OnSave();
        ASSERT_TRUE(PumpUntil([&] { return dialog.Status()->text() == LangText(67015); }));
        dialog.OnClear();
        dialog.OnSave();
        ASSERT_TRUE(PumpUntil([&] { return dialog.Status()->text() == LangText(67015); }));
        Screenshot(dialog, "CDlgDevChnMotionDetectConfig_english");
        EXPECT_TRUE(QFile::exists(QString::fromStdString(file)));
    }
    // The temporary picture went with the dialog.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));

    // A new dialog reads the recorder again, so detection off and nine empty rows show that both
    // the choice and the cleared area were stored.
    CDlgDevChnMotionDetectConfig again(CClientModel::Process());
    again.SetChannel(3, 1, MakeChannelSnapshotStandIn("rec C - CH2"));
    again.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return again.ControlsEnabled(); }));
    EXPECT_EQ(again.Detection()->currentIndex(), 0);
    for (int r = 0; r < 9; ++r)
        EXPECT_EQ(again.Params().rows[r], 0u) << r;

    // The picture first (the device is slow to answer), then parameters.
    Control("devresult 9004 9 silent");
    CDlgDevChnMotionDetectConfig slow(CClientModel::Process());
    slow.SetChannel(4, 0, MakeChannelSnapshotStandIn("rec D - CH1"));
    slow.OnInitDialog();
    // The timer's handler is called directly, so the picture is in while the recorder keeps
    // silent. The controls must stay off and the status must say what is still awaited.
    slow.OnPictureTimer();
    EXPECT_FALSE(slow.ControlsEnabled());
    EXPECT_EQ(slow.Status()->text(), LangText(67017));
    Control("devresult 9004 9 off");
}

// The table must not send all its reads at once but keep at most kReadsInFlight of them
// unanswered. With 157 devices there are enough reads to fill that window and to refill it.
TEST_F(DeviceDialogsSimTest, TrafficTableKeepsAWindowOfReadsOut)
{
    // Beside the seven simulated devices, 150 recorders the server does not
    // know (each answered with a failure, no row).
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    AddUnknownRecorders(model, 150);
    CDlgDev3gFlowStatistic table(CClientModel::Process());
    model->GetAllDevices(&table.m_devices);
    table.OnInitDialog();
    // The window filled at once (the answers may all be back before this
    // thread looks again on a loaded machine).
    EXPECT_EQ(table.PeakInFlight(), CDlgDev3gFlowStatistic::kReadsInFlight);
    // The highest number seen from this thread while events are handled; it can miss a short peak,
    // so the dialog's own PeakInFlight() is checked as well.
    int most = 0;
    ASSERT_TRUE(PumpUntil([&] {
        most = std::max(most, table.InFlight());
        return table.Pending() == 0;
    }));
    EXPECT_LE(most, CDlgDev3gFlowStatistic::kReadsInFlight);
    EXPECT_EQ(table.PeakInFlight(), CDlgDev3gFlowStatistic::kReadsInFlight);
    // Every simulated recorder answered; the devices the server does not
    // know made no row.
    QStringList names;
    for (int r = 0; r < table.List()->GetItemCount(); ++r)
        names << table.List()->GetItemText(r, 0);
    // Rows come in the order of the answers, which is not fixed, so both lists are sorted before
    // they are compared.
    names.sort();
    // The recorders by their names now (the vehicle-information test may
    // have renamed rec G on the server before).
    QStringList recorders;
    for (int id = 3; id <= 7; ++id)
        recorders << QString::fromStdString(model->FindDevice(id)->GetName());
    recorders.sort();
    EXPECT_EQ(names, recorders);
    EXPECT_EQ(names.size(), 5);
    // Loads the model from the simulator again, as the 150 added recorders would disturb the
    // counts in later tests.
    FillModelFromSimulator();
}

// The window of reads moves on as the answers arrive, also while the
// user-interface thread is busy elsewhere: every read is sent and answered
// before the dialog takes a single answer in; then the rows come, one per
// recorder. A dialog closed while answers arrive gives every read back at
// once and is never reached again.
TEST_F(DeviceDialogsSimTest, TrafficReadsGoOnWhileTheWindowIsBusyAndStopWhenItCloses)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    AddUnknownRecorders(model, 150);
    {
        CDlgDev3gFlowStatistic table(CClientModel::Process());
        model->GetAllDevices(&table.m_devices);
        const int reads = static_cast<int>(table.m_devices.size());
        // If everything fitted into the first window, no further read would have to be sent and
        // the test would prove nothing.
        ASSERT_GT(reads, CDlgDev3gFlowStatistic::kReadsInFlight);
        table.OnInitDialog();
        // No event is handled here: the answers queue for the dialog.
        ASSERT_TRUE(WaitUntil([&] { return table.InFlight() == 0; }));
        // The two counters differ: InFlight() falls when an answer arrives from the server,
        // Pending() only when the dialog has taken it in. With no event handled, the first is 0
        // while the second still has every read.
        EXPECT_EQ(table.Pending(), reads);
        EXPECT_EQ(table.List()->GetItemCount(), 0);
        ASSERT_TRUE(PumpUntil([&] { return table.Pending() == 0; }));
        EXPECT_EQ(table.List()->GetItemCount(), 5);
    }
    for (int round = 0; round < 20; ++round) {
        // Held by a pointer, so that the dialog can be destroyed at a chosen moment in the middle
        // of the reads.
        auto table = std::make_unique<CDlgDev3gFlowStatistic>(CClientModel::Process());
        model->GetAllDevices(&table->m_devices);
        table->OnInitDialog();
        // Closed after some answers, at a different point each round.
        WaitUntil([&] { return table->InFlight() < CDlgDev3gFlowStatistic::kReadsInFlight || round % 4 == 0; }, 2000);
        // The pause grows from 0 to 19 * 150 = 2850 microseconds. Rounds 0, 4, 8, 12 and 16 do not
        // wait for an answer first, so some dialogs go before any reply and others in the midst of
        // them.
        std::this_thread::sleep_for(std::chrono::microseconds(round * 150));
        table.reset();
        QCoreApplication::sendPostedEvents(); // the posted answers of the closed dialog go with it
    }
    // Nothing was left out or held: a later table gets every answer.
    CDlgDev3gFlowStatistic last(CClientModel::Process());
    model->GetAllDevices(&last.m_devices);
    last.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return last.Pending() == 0; }));
    EXPECT_EQ(last.List()->GetItemCount(), 5);
    FillModelFromSimulator();
}

// Unlike the test with the ready-made picture, the snapshot here goes through the server library,
// once with success and once with a failure from the device.
TEST_F(DeviceDialogsSimTest, MotionAreaShowsTheChannelSnapshot)
{
    ASSERT_TRUE(s_sim->Live().LoadMedia());
    // The very bytes the simulator serves are decoded here, so the expected size does not have to
    // be written into the test.
    QImage expected;
    ASSERT_TRUE(expected.loadFromData(s_sim->Live().SnapshotPicture().data(),
                                      static_cast<int>(s_sim->Live().SnapshotPicture().size())));
    // A name given: the snapshot makes the file there (exclusively) and it
    // goes with the dialog; nothing else of the name is made or left.
    QTemporaryDir dir;
    // Kept without its extension, so that the end can check for a left-over file of the bare name
    // as well as for the picture.
    const QString base = dir.filePath("zuqclientbmp0001");
    {
        CDlgDevChnMotionDetectConfig dialog(CClientModel::Process());
        dialog.SetChannel(3, 0,
                          MakeChannelSnapshot(CClientModel::Process().devices, 3, 0, (base + ".jpg").toStdString()));
        dialog.OnInitDialog();
        ASSERT_TRUE(PumpUntil([&] { return dialog.ControlsEnabled(); }));
        // Nothing left to wait for: no waiting text beside usable controls.
        EXPECT_TRUE(dialog.Status()->text().isEmpty()) << dialog.Status()->text().toStdString();
        EXPECT_EQ(dialog.Picture()->GetImageWidth(), expected.width());
        EXPECT_EQ(dialog.Picture()->GetImageHeight(), expected.height());
        EXPECT_TRUE(QFile::exists(base + ".jpg"));
        EXPECT_TRUE(m_boxes.texts.empty());
    }
    EXPECT_FALSE(QFile::exists(base + ".jpg"));
    EXPECT_FALSE(QFile::exists(base));

    // The device fails the snapshot: its box, the controls stay off, no
    // picture; a temporary file of its own goes with the dialog.
    EXPECT_EQ(Control("live snapshotfail 5"), "ok");
    std::string file;
    {
        CDlgDevChnMotionDetectConfig failing(CClientModel::Process());
        auto snapshot = MakeChannelSnapshot(CClientModel::Process().devices, 3, 1);
        // The path is remembered before the move; after the dialog is gone, both it and the name
        // without ".jpg" are looked for.
        file = snapshot->File();
        EXPECT_TRUE(QString::fromStdString(file).endsWith(".jpg"));
        failing.SetChannel(3, 1, std::move(snapshot));
        failing.OnInitDialog();
        ASSERT_TRUE(PumpUntil([&] { return m_boxes.texts.size() == 1; }));
        EXPECT_FALSE(failing.ControlsEnabled());
        EXPECT_EQ(failing.Picture()->GetImageWidth(), 0);
    }
    EXPECT_EQ(Control("live snapshotfail 0"), "ok");
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file.substr(0, file.size() - 4))));
}

// Calls each command of the interface as the tree menu would and checks the class of the dialog
// that opens. The calls block in a modal loop, so a timer looks at the dialog and closes it from
// inside that loop.
TEST_F(DeviceDialogsSimTest, TreeMenuCommandsOpenTheirDialogsThroughTheInterface)
{
    // The tree has device 3 selected.
    class SelectedRecorder : public IDeviceDialogsHost {
    public:
        // The pair has the same form as in AddDevices(): 3 for a single device, then its id.
        std::pair<int, int> DeviceTreeSelection() override { return {3, 3}; }
    } host;
    CDeviceDialogs owner(CClientModel::Process(), &host);
    IDeviceDialogs* dialogs = &owner;
    CVDvsDevice* recorder = CVMgrDevice::GetInstance()->FindDevice(3);
    ASSERT_NE(recorder, nullptr);
    std::string text;
    // The calls write their results through these variables. The lambdas refer to them, so they
    // have to outlive the loop below.
    std::string user = "admin", password = "1";
    int number = 0, other = 0;
    uint32_t mask = 0;
    bool apply = false;
    struct Case {
        const char* name;
        std::function<void()> call;
        std::function<bool(QWidget*)> opened;
    };
    // Makes a predicate that tells whether a widget is of a given class. The null pointer passed
    // in is never followed; it only carries the type for decltype.
    auto is = [](auto* typed) { return [](QWidget* w) { return dynamic_cast<decltype(typed)>(w) != nullptr; }; };
    const Case cases[] = {
        {"control password", [&] { dialogs->RunCtrlPassword(3, 1, &text); },
         [&](QWidget* w) {
             // The caption names the command (oil cut) and the device.
             return dynamic_cast<CDlgSendCtrlSet*>(w) &&
                    w->windowTitle() == LangText(16070) + "-" + QString::fromStdString(recorder->GetName());
         }},
        {"format disk", [&] { dialogs->RunFormatDisk("9003"); }, is((CDlgFormatDisk*)nullptr)},
        {"vehicle information", [&] { dialogs->RunModifyVehiInfo(recorder); }, is((CDlgModifyVehiInfo*)nullptr)},
        {"GPS interval", [&] { dialogs->RunGpsInterval(&number); }, is((CDlgDevGpsIntervalSet*)nullptr)},
        {"device login", [&] { dialogs->RunDevUserInfo(&user, &password, &apply); }, is((CDlgDevUserInfo*)nullptr)},
        {"SMS number", [&] { dialogs->RunDevSendMsgModNum(0, user, password); }, is((CDlgDevSendMsgModNum*)nullptr)},
        {"motion area", [&] { dialogs->RunMotionDetect(3, 0, std::string()); },
         is((CDlgDevChnMotionDetectConfig*)nullptr)},
        {"traffic settings", [&] { dialogs->RunDev3gConfig(recorder); }, is((CDlgDev3gConfig*)nullptr)},
        {"traffic table",
         [&] {
             dialogs->RunDev3gFlow({3, 5});
         },
         is((CDlgDev3gFlowStatistic*)nullptr)},
        {"position tracking", [&] { dialogs->RunJT808LocationTrack(&number, &other); },
         is((CDlgJT808LocationTrack*)nullptr)},
        {"alarm acknowledgement", [&] { dialogs->RunJT808HumanAckAlarm(1, &mask); },
         is((CDlgJt808HumanAckAlarm*)nullptr)},
        {"terminal control", [&] { dialogs->RunJT808DeviceControl(&number, &text); },
         is((CDlgJT808DeviceControl*)nullptr)},
        {"vehicle control", [&] { dialogs->RunJT808VehicleControl(&number); }, is((CDlgJT808VehicleControl*)nullptr)},
        {"call-back", [&] { dialogs->RunJT808CallBack(&number, &text); }, is((CDlgJT808TelephoneCallBack*)nullptr)},
        {"driver identity", [&] { dialogs->RunJT808DriverIdentity(1); }, is((CDlgJt808DriverIndentity*)nullptr)},
        {"areas", [&] { dialogs->RunJT808ZoneLine(1, false); }, is((CDlgJt808ZoneLine*)nullptr)},
        {"area delete", [&] { dialogs->RunJT808ZoneLine(1, true); }, is((CDlgJt808ZoneLineDelete*)nullptr)},
    };
    for (const Case& c : cases) {
        bool opened = false;
        QTimer closer;
        closer.setInterval(20);
        // Fires inside the dialog's own event loop. The result is kept once it is true, because a
        // further modal box of another class may follow before the call returns.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened = opened || c.opened(modal);
                // Ends the modal loop; without it the call below would never come back.
                modal->reject();
            }
        });
        // Started before the call, since the call does not return until its dialog is closed.
        closer.start();
        c.call();
        EXPECT_TRUE(opened) << c.name;
    }
}

TEST_F(DeviceDialogsSimTest, IntervalAndLoginDialogs)
{
    // The interval last accepted is shared by all dialogs of this class, so it is set to a known
    // value before the first one is made.
    CDlgDevGpsIntervalSet::Kept() = 0;
    CDlgDevGpsIntervalSet first;
    EXPECT_EQ(first.Edit()->text(), "0");
    // Just below the lower limit, just above the upper one, and empty. Each gives one message and
    // leaves the dialog open; 3600 itself is accepted.
    for (const char* refused : {"2", "3601", ""}) {
        m_boxes.texts.clear();
        first.Edit()->setText(refused);
        first.accept();
        EXPECT_EQ(m_boxes.texts.size(), 1u) << refused;
        EXPECT_NE(first.result(), QDialog::Accepted);
    }
    first.Edit()->setText("3600");
    first.accept();
    EXPECT_EQ(first.result(), QDialog::Accepted);
    CDlgDevGpsIntervalSet second;
    // The second dialog starts with the value the first one accepted, not with the class's start
    // value.
    EXPECT_EQ(second.Edit()->text(), "3600");

    CDlgDevUserInfo login(CClientModel::Process());
    // With no user stored, the dialog proposes "admin".
    login.SetDevUser(3, "", "");
    login.OnInitDialog();
    EXPECT_EQ(login.NameEdit()->text(), "admin");
    EXPECT_FALSE(login.SaveBox()->isChecked());
    // Seven characters, one more than allowed; the message ends with the limit, 6.
    login.NameEdit()->setText("abcdefg");
    login.PasswordEdit()->setText("1");
    m_boxes.texts.clear();
    login.accept();
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], LangText(39734) + " 6");
}

// Brings up each dialog in both languages with typical contents. The pictures are for people to
// look at, while Screenshot() also fails on texts that are cut or belong to neither the language
// nor the fleet.
TEST_F(DeviceDialogsSimTest, Screenshots)
{
    for (const char* language : {"english", "chinese"}) {
        UseLanguage(language);
        const QString suffix = QString("_") + language;
        CDlgDevInfo808 info(CClientModel::Process());
        info.m_idno = "9001";
        info.OnInitDialog();
        // The result is not asserted: without an answer the window is still captured, in whatever
        // state it is.
        PumpUntil([&] { return info.Status()->text() == LangText(39804); });
        Screenshot(info, "CDlgDevInfo808" + suffix);
        CDlgJt808DriverIndentity driver(CClientModel::Process());
        driver.SetDevice(1);
        driver.OnInitDialog();
        PumpUntil([&] { return !driver.FieldOf("name")->text().isEmpty(); });
        Screenshot(driver, "CDlgJt808DriverIndentity" + suffix);
        CDlgDevInfo status(CClientModel::Process());
        status.ShowDevice(3);
        PumpUntil([&] { return status.Status()->text() == LangText(39804); });
        Screenshot(status, "CDlgDevInfo" + suffix);
        CDlgJT808DeviceControl control;
        Screenshot(control, "CDlgJT808DeviceControl" + suffix);
        CDlgJT808VehicleControl vehicle;
        Screenshot(vehicle, "CDlgJT808VehicleControl" + suffix);
        CDlgJT808TelephoneCallBack call;
        Screenshot(call, "CDlgJT808TelephoneCallBack" + suffix);
        CDlgJT808LocationTrack track;
        Screenshot(track, "CDlgJT808LocationTrack" + suffix);
        CDlgJt808HumanAckAlarm ack;
        // All 32 bits are set, so the list shows every alarm this dialog can offer.
        ack.m_alarm = 0xFFFFFFFFu;
        ack.OnInitDialog();
        Screenshot(ack, "CDlgJt808HumanAckAlarm" + suffix);
        CDlgFormatDisk format(CClientModel::Process());
        format.m_idno = "9003";
        format.OnInitDialog();
        Screenshot(format, "CDlgFormatDisk" + suffix);
        CDlgDevSendMessage sms(CClientModel::Process());
        sms.SetDevUser(3, "admin", "1");
        sms.AddDevices(3, 3);
        Screenshot(sms, "CDlgDevSendMessage" + suffix);
        sms.OnCancel();
        CDlgDevSendMsgModNum num(CClientModel::Process());
        num.SetDevUser(3, "admin", "1");
        num.m_command = 0;
        num.OnInitDialog();
        Screenshot(num, "CDlgDevSendMsgModNum" + suffix);
        CDlgDevGpsIntervalSet interval;
        Screenshot(interval, "CDlgDevGpsIntervalSet" + suffix);
        CDlgDevUserInfo login(CClientModel::Process());
        login.SetDevUser(3, "admin", "1");
        // Shows the box for applying the login to other devices as well, so its text is checked
        // with the rest.
        login.SetShowApplyOthers(true);
        login.OnInitDialog();
        Screenshot(login, "CDlgDevUserInfo" + suffix);
        // The marks are loaded before the dialog is initialised, because its candidates come from
        // them.
        LoadMarks();
        CDlgJt808ZoneLine zones(CClientModel::Process());
        zones.AddDevice(1);
        zones.OnInitDialog();
        ChooseMark(zones, "Depot circle");
        Screenshot(zones, "CDlgJt808ZoneLine" + suffix);
        CDlgJt808ZoneLineDelete zoneDelete(CClientModel::Process());
        zoneDelete.AddDevice(1);
        zoneDelete.OnInitDialog();
        Screenshot(zoneDelete, "CDlgJt808ZoneLineDelete" + suffix);
        CDlgModifyVehiInfo vehicleInfo(CClientModel::Process());
        vehicleInfo.m_pDevice = CVMgrDevice::GetInstance()->FindDevice(3);
        vehicleInfo.OnInitDialog();
        Screenshot(vehicleInfo, "CDlgModifyVehiInfo" + suffix);
        CDlgDev3gConfig flow;
        flow.m_pDevice = CVMgrDevice::GetInstance()->FindDevice(3);
        flow.OnInitDialog();
        PumpUntil([&] { return flow.SettingsEnabled(); });
        Screenshot(flow, "CDlgDev3gConfig" + suffix);
        CDlg3gFlowManualAdjust adjust;
        Screenshot(adjust, "CDlg3gFlowManualAdjust" + suffix);
        CDlgDev3gFlowStatistic table(CClientModel::Process());
        CVMgrDevice::GetInstance()->GetAllDevices(&table.m_devices);
        table.OnInitDialog();
        PumpUntil([&] { return table.Pending() == 0; });
        Screenshot(table, "CDlgDev3gFlowStatistic" + suffix);
        CDlgDevChnMotionDetectConfig motion(CClientModel::Process());
        // The ready-made picture makes the screenshot independent of the simulator's camera.
        motion.SetChannel(3, 0, MakeChannelSnapshotStandIn("rec C - CH1"));
        motion.OnInitDialog();
        PumpUntil([&] { return motion.ControlsEnabled(); });
        Screenshot(motion, "CDlgDevChnMotionDetectConfig" + suffix);
        CDlgJT809Event jt809;
        std::vector<uint8_t> body(284, 0);
        // Thirteen characters without a terminator; the zero-filled body ends the text. The same
        // words are listed in FleetData(), or the text check would object to them.
        memcpy(body.data() + 29, "Please report", 13);
        jt809.AddMessage(MakeJT809Message(body.data(), 284).release());
        Screenshot(jt809, "CDlgJT809Event" + suffix);
    }
    // The loop ends in Chinese, so English is put back for whichever test comes after.
    UseLanguage("english");
}
