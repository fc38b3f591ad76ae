// The text and terminal parameter dialogs against the simulator over the
// real server client library.
#include "base/TickClock.h"
#include "client/controls/CMutiTreeCtrl.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/device/CDeviceCommandMenu.h"
#include "client/device/CDeviceDialogs.h"
#include "client/device/CDlgDev3gFlow.h"
#include "client/device/CDlgDevSms.h"
#include "client/device/CDlgEquipmentPromote.h"
#include "client/device/CDlgJT808Param.h"
#include "client/device/CDlgJT808ParamMultiDevice.h"
#include "client/device/CDlgJt808ZoneLine.h"
#include "client/device/CDlgParamerConf.h"
#include "client/device/CDlgParamerMutConf.h"
#include "client/device/CDlgPrarmerConfDevSel.h"
#include "client/device/CDlgTextCommand.h"
#include "client/device/CDlgUploadDevFile.h"
#include "client/device/JT808Command.h"
#include "client/device/KestralApi.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/IDeviceDialogsHost.h"
#include "client/tests/SimSessionSuite.h"
#include "platform/kestral/Kestral.h"
#include "protocol/PacketHeader.h"
#include "protocol/UpgradeImage.h"
#include "simserver/CSimDevices.h"
#include "termparam/include/Sollenta.h"
#include "testsupport/RecordingMessageBoxes.h"
#include "testsupport/WidgetTextCheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace {

SimCompany Fleet()
{
    SimCompany company;
    company.name = "zuq";
    company.users.push_back({"admin", "123456"});
    company.groups.push_back({1, "Fleet", -1});
    auto add = [&](int id, const char* name, const char* idno, int type) {
        SimDevice device;
        device.id = id;
        device.name = name;
        device.idNo = idno;
        device.group = 1;
        device.channels = 2;
        device.type = type;
        company.devices.push_back(device);
    };
    add(1, "term A", "9001", 0x6201);
    add(2, "term B", "9002", 0x6201);
    add(3, "rec C", "9003", 0x6001);
    add(4, "rec D", "9004", 0x6101);
    add(5, "term E", "9005", 0x6201);
    add(6, "rec F", "9006", 0x6001);
    add(7, "rec G", "9007", 0x6101);
    add(8, "粤B·00008 rec H", "9008", 0x6001);
    return company;
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char pair[3];
    for (uint8_t b : bytes) {
        snprintf(pair, sizeof(pair), "%02x", b);
        out += pair;
    }
    return out;
}

} // namespace

class DeviceCommandsTest : public SimSessionSuite {
protected:
    static void SetUpTestSuite()
    {
        MakeDataFolder();
        UseLanguage("english");
        StartSimulator(Fleet());
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(LogIn("zuq"));
        FillModelFromSimulator();
    }
    static void TearDownTestSuite() { StopSession(); }
    static void UseLanguage(const std::string& name)
    {
        theApp.ReleaseLanguage();
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + name);
        JT808CFG_SetLanguage(name.c_str());
    }
    void TearDown() override
    {
        for (const char* idno : {"9001", "9002", "9003", "9004", "9005", "9006", "9007", "9008"})
            for (const char* what : {"2", "17", "20", "0x8300", "0x8103", "0x8104", "setcfg", "upgrade"})
                Control(std::string("devresult ") + idno + " " + what + " off");
    }
    // The model's record of a device with another device type (as a list
    // from the server could bring).
    static void ChangeDeviceType(int deviceId, int type)
    {
        uint32_t count = 0;
        const std::vector<uint8_t> records = s_sim->Vehicles().DeviceRecords(&count);
        for (uint32_t i = 0; i < count; ++i) {
            _tagDeviceInfo info;
            memcpy(&info, records.data() + i * sizeof(info), sizeof(info));
            if (info.deviceId == deviceId) {
                info.deviceType = type;
                CVMgrDevice::GetInstance()->AddDevice(info);
            }
        }
    }
    // What read finds in the first modal dialog that open runs; the dialog
    // is then cancelled. Empty when no modal dialog came up.
    static std::set<int> ReadModal(const std::function<void()>& open,
                                   const std::function<std::set<int>(QDialog*)>& read)
    {
        std::set<int> found;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!modal)
                return;
            poll.stop();
            found = read(modal);
            if (modal->isVisible()) // a read that pressed OK keeps its answer
                modal->reject();
        });
        poll.start();
        open();
        return found;
    }
    // The devices (of the fleet's 1 to 8) the device picker that open runs
    // offers; nothing when another dialog or none comes up.
    static std::set<int> PickerOffers(const std::function<void()>& open)
    {
        return ReadModal(open, [](QDialog* modal) {
            std::set<int> offered;
            if (auto* picker = dynamic_cast<CDlgDevList*>(modal))
                for (int id = 1; id <= 8; ++id)
                    if (picker->FindDeviceItem(id))
                        offered.insert(id);
            return offered;
        });
    }
    static void Screenshot(QWidget& window, const QString& name)
    {
        QDir().mkpath(ZUQ_SCREENSHOT_DIR);
        window.show();
        QApplication::processEvents();
        EXPECT_TRUE(window.grab().save(QString(ZUQ_SCREENSHOT_DIR) + "/" + name + ".png"));
    }

    CRecordingMessageBoxes m_boxes;
    CScopedMessageBoxService m_service{&m_boxes};
};

TEST_F(DeviceCommandsTest, SpeechGoesAs0x8300ToATerminalAndAsSpeechToARecorder)
{
    CDlgCmdSend speech(CClientModel::Process(), 1);
    speech.AddDevices(3, 1);
    speech.AddDevices(3, 3);
    speech.AddDevices(3, 3);
    ASSERT_EQ(speech.Rows().RowCount(), 2);
    speech.TextEdit()->setText("mind the gap");
    speech.OnOK();
    EXPECT_TRUE(m_boxes.texts.empty());
    EXPECT_TRUE(WaitControl("devtexts 9001", "0x8300/8:mind the gap"));
    EXPECT_TRUE(WaitControl("devtexts 9003", "tts:mind the gap"));
    EXPECT_TRUE(speech.TextEdit()->text().isEmpty());
    EXPECT_TRUE(speech.History()->toPlainText().endsWith("\nmind the gap"));

    CDlgCmdSend text(CClientModel::Process(), 0);
    text.AddDevices(1, 0);
    text.TextEdit()->setText("depot");
    text.OnOK();
    EXPECT_TRUE(WaitControl("devtexts 9005", "0x8300/4:depot"));
    EXPECT_TRUE(WaitControl("devtexts 9004", "text:depot"));
    // The device list's commands all show, none in an overflow menu.
    text.show();
    QApplication::processEvents();
    const QToolBar* bar = text.findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    for (QAction* action : bar->actions())
        if (!action->isSeparator() && action->isVisible()) {
            EXPECT_TRUE(bar->widgetForAction(action) && bar->widgetForAction(action)->isVisible())
                << action->text().toStdString();
        }
    Screenshot(text, "CDlgCmdSend_english");
    text.OnCancel();
    EXPECT_EQ(text.Rows().RowCount(), 0);
    EXPECT_TRUE(text.History()->toPlainText().isEmpty());
    EXPECT_TRUE(text.isHidden());
}

TEST_F(DeviceCommandsTest, TextsAreCheckedBeforeAnythingIsSent)
{
    std::string chinese;
    for (int i = 0; i < 200; ++i)
        chinese += "注";
    struct Case {
        std::string text;
        bool rows;
        const char* message; // the start of the box's text; null: sent
    } cases[] = {
        {std::string(255, 'a'), true, nullptr},
        {std::string(256, 'a'), true, "The text is too long; the most bytes it may take: 255."},
        {chinese, true, "The text is too long"},
        {"", true, "Please enter a text."},
        {"hi", false, "Please add devices"},
    };
    for (const Case& c : cases) {
        m_boxes.texts.clear();
        CDlgCmdSend dialog(CClientModel::Process(), 0);
        if (c.rows)
            dialog.AddDevices(3, 3);
        dialog.TextEdit()->setText(QString::fromStdString(c.text));
        dialog.OnOK();
        if (!c.message) {
            EXPECT_TRUE(m_boxes.texts.empty());
            EXPECT_TRUE(dialog.TextEdit()->text().isEmpty());
            continue;
        }
        ASSERT_EQ(m_boxes.texts.size(), 1u) << c.text;
        EXPECT_TRUE(m_boxes.texts[0].startsWith(c.message)) << m_boxes.texts[0].toStdString();
        // Nothing is cut or sent: the text stays for the operator.
        EXPECT_EQ(dialog.TextEdit()->text().toStdString(), c.text);
    }
}

TEST_F(DeviceCommandsTest, JT808TextTakesItsFlagsAndSkipsRecorders)
{
    CDlgJT808SendTextInfo::ResetLastFlags();
    CDlgJT808SendTextInfo dialog(CClientModel::Process());
    dialog.m_nInitKind = 2;
    dialog.m_nInitId = 1;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Rows().RowCount(), 3); // the group's terminals only
    dialog.TextEdit()->setText("urgent only");
    dialog.FlagBox(jt808::kTextUrgent)->setChecked(true);
    dialog.OnOK();
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "Please choose where the text is shown or spoken.");
    EXPECT_EQ(CDlgJT808SendTextInfo::LastFlags(), 0);

    dialog.FlagBox(jt808::kTextDisplay)->setChecked(true);
    dialog.FlagBox(jt808::kTextAdvertising)->setChecked(true);
    dialog.OnOK();
    EXPECT_EQ(CDlgJT808SendTextInfo::LastFlags(), 21);
    EXPECT_TRUE(WaitControl("devtexts 9002", "0x8300/21:urgent only"));
    EXPECT_TRUE(WaitControl("cmdlog", "9005:0x8300"));
    EXPECT_EQ(Control("devtexts 9003").find("urgent only"), std::string::npos); // a recorder is skipped
    Screenshot(dialog, "CDlgJT808SendTextInfo_english");

    CDlgJT808SendTextInfo next(CClientModel::Process());
    next.OnInitDialog();
    EXPECT_TRUE(next.FlagBox(jt808::kTextUrgent)->isChecked());
    EXPECT_TRUE(next.FlagBox(jt808::kTextAdvertising)->isChecked());
    EXPECT_FALSE(next.FlagBox(jt808::kTextSpeech)->isChecked());
}

TEST_F(DeviceCommandsTest, FailuresBecomeHistoryLines)
{
    Control("devresult 9001 0x8300 5");
    Control("devresult 9003 2 5");
    CDlgCmdSend dialog(CClientModel::Process(), 0);
    dialog.AddDevices(3, 1);
    dialog.AddDevices(3, 3);
    dialog.TextEdit()->setText("late bus");
    dialog.OnOK();
    // The server's result byte 5 is the library's code 6. The terminal's
    // text without its flags byte; the recorder's as sent.
    const QString code = QString::fromStdString(GetErrorCodeText(6));
    ASSERT_TRUE(PumpUntil([&] {
        const QString history = dialog.History()->toPlainText();
        return history.contains("term A: (late bus) failed. " + code) &&
               history.contains("rec C: (late bus) failed. " + code);
    })) << dialog.History()->toPlainText().toStdString();
}

TEST_F(DeviceCommandsTest, TheHistoryIsEmptiedPastFiveHundredLines)
{
    CDlgCmdSend dialog(CClientModel::Process(), 0);
    while (dialog.History()->blockCount() <= CDlgTextCommand::kMaxHistoryLines)
        dialog.AppendHistory("line");
    dialog.AppendHistory("fresh");
    EXPECT_EQ(dialog.History()->blockCount(), 2);
    EXPECT_TRUE(dialog.History()->toPlainText().endsWith("\nfresh"));
}

TEST_F(DeviceCommandsTest, ARepliesForAClosedDialogIsReleasedOnce)
{
    Control("devresult 9001 0x8300 silent");
    {
        auto dialog = std::make_unique<CDlgCmdSend>(CClientModel::Process(), 0);
        dialog->AddDevices(3, 1);
        dialog->AddDevices(3, 3);
        dialog->TextEdit()->setText("gone");
        dialog->OnOK();
    }
    // The recorder's reply comes to a dialog that is gone; the library gets
    // it back (ASan would see a leak or a second release).
    EXPECT_TRUE(WaitControl("devtexts 9003", "text:gone"));
    PumpUntil([] { return false; }, 300);
    Control("devresult 9001 0x8300 off");
}

// ---- Terminal parameters ------------------------------------------------------------

namespace {

// A parameter block's items by id (value bytes), for comparing blocks
// whatever their order; empty for bytes that are no block.
std::map<uint32_t, std::vector<uint8_t>> Items(const std::vector<uint8_t>& block)
{
    std::map<uint32_t, std::vector<uint8_t>> items;
    size_t at = 1;
    for (unsigned i = 0; !block.empty() && i < block[0]; ++i) {
        if (block.size() < at + 5 || block.size() < at + 5 + block[at + 4])
            return {};
        const uint32_t id =
            uint32_t{block[at]} << 24 | uint32_t{block[at + 1]} << 16 | uint32_t{block[at + 2]} << 8 | block[at + 3];
        items.emplace(id, std::vector<uint8_t>(block.begin() + static_cast<long>(at + 5),
                                               block.begin() + static_cast<long>(at + 5 + block[at + 4])));
        at += 5 + block[at + 4];
    }
    return items;
}

// The block a terminal holds, from the control channel's "ok HEX".
std::vector<uint8_t> HeldBlock(const std::string& answer)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 3; i + 1 < answer.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(answer.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::vector<uint8_t> Saved()
{
    std::vector<uint8_t> block(1000, 0);
    int written = 0;
    if (!JT808CFG_ActivePage() || !JT808CFG_SaveConfig(reinterpret_cast<char*>(block.data()), 1000, &written))
        return {};
    block.resize(static_cast<size_t>(written));
    return block;
}

} // namespace

TEST_F(DeviceCommandsTest, ParametersAreReadEditedSetAndReadAgain)
{
    const std::string file = s_dir->path().toStdString() + "/heartbeat.808";
    // A block with a heartbeat of 45 s.
    std::ofstream(file, std::ios::binary) << std::string("\x01\x00\x00\x00\x01\x04\x00\x00\x00\x2d", 10);
    std::vector<uint8_t> sent;
    {
        CDlgJT808Param dialog(CClientModel::Process());
        dialog.m_nDevId = 1;
        dialog.OnInitDialog();
        ASSERT_TRUE(PumpUntil([&] { return dialog.PageWindow() != nullptr; }));
        Screenshot(dialog, "CDlgJT808Param_english");
        m_boxes.openFile = QString::fromStdString(file);
        dialog.OnLoad();
        EXPECT_TRUE(m_boxes.texts.empty());
        sent = Saved();
        ASSERT_FALSE(sent.empty());
        dialog.OnSet();
        EXPECT_FALSE(dialog.PageWindow()->isEnabled()); // until the reply
        ASSERT_TRUE(PumpUntil([&] { return dialog.Status()->text() == "The parameters were set."; }));
        EXPECT_TRUE(dialog.PageWindow() == nullptr || dialog.PageWindow()->isEnabled());
    }
    // The terminal applies the items sent; its other items stay.
    const auto held = Items(HeldBlock(Control("devparams 9001")));
    for (const auto& [id, value] : Items(sent))
        EXPECT_EQ(held.at(id), value) << id;
    CDlgJT808Param again(CClientModel::Process());
    again.m_nDevId = 1;
    again.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return again.PageWindow() != nullptr; }));
    const auto shown = Items(Saved());
    for (const auto& [id, value] : held)
        EXPECT_EQ(shown.at(id), value) << id;
}

TEST_F(DeviceCommandsTest, ExportAndLoadKeepThePagesOnBadFiles)
{
    CDlgJT808Param dialog(CClientModel::Process());
    dialog.m_nDevId = 2;
    dialog.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return dialog.PageWindow() != nullptr; }));
    QWidget* pages = dialog.PageWindow();
    const std::vector<uint8_t> shown = Saved();
    const QString dir = s_dir->path();
    struct Export {
        QString chosen;
        QString written; // empty: the write fails with a message
    } exports[] = {
        {dir + "/Term_B", dir + "/Term_B.808"},
        {dir + "/Term_B2.808", dir + "/Term_B2.808"},
        {dir + "/no such folder/x", QString()},
    };
    for (const Export& e : exports) {
        m_boxes.texts.clear();
        m_boxes.saveFile = e.chosen;
        dialog.OnExport();
        if (e.written.isEmpty()) {
            ASSERT_EQ(m_boxes.texts.size(), 1u);
            EXPECT_TRUE(m_boxes.texts[0].startsWith("The file could not be written"));
            continue;
        }
        // The operator is told where the file went.
        EXPECT_EQ(m_boxes.texts, std::vector<QString>{"The parameters were written to:\n" + e.written});
        std::ifstream in(e.written.toStdString(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin(), bytes.end())), Hex(shown)) << e.chosen.toStdString();
    }
    struct Load {
        std::string bytes;
        bool taken;
    } loads[] = {
        {"", false},
        {std::string(1024, '\0'), false},
        {std::string("\x05\x00\x00", 3), false}, // does not decode
        {std::string("\x01\x00\x00\x00\x01\x04\x00\x00\x00\x3c", 10), true},
    };
    for (const Load& l : loads) {
        m_boxes.texts.clear();
        const std::string path = dir.toStdString() + "/load.808";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << l.bytes;
        m_boxes.openFile = QString::fromStdString(path);
        dialog.OnLoad();
        EXPECT_EQ(m_boxes.texts.empty(), l.taken) << l.bytes.size();
        EXPECT_EQ(dialog.PageWindow(), pages); // the pages stay
    }
}

TEST_F(DeviceCommandsTest, AFailedQueryClosesAndAShortReplyLeavesNoPages)
{
    for (const char* behaviour : {"7", "short"}) {
        m_boxes.texts.clear();
        Control(std::string("devresult 9005 0x8104 ") + behaviour);
        CDlgJT808Param dialog(CClientModel::Process());
        dialog.m_nDevId = 5;
        dialog.OnInitDialog();
        dialog.show();
        ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); })) << behaviour;
        EXPECT_EQ(dialog.PageWindow(), nullptr);
    }
}

TEST_F(DeviceCommandsTest, SeveralTerminalsOneMissingAndTheParamDialogStillSets)
{
    CDlgJT808Param dialog(CClientModel::Process());
    dialog.m_nDevId = 1;
    dialog.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return dialog.PageWindow() != nullptr; }));
    const std::vector<uint8_t> block = Saved();
    std::vector<QString> results;
    dialog.SetMultiDeviceRunner([&](CDlgJT808ParamMultiDevice& multi) {
        multi.OnInitDialog();
        // Three terminals; the second leaves the model before the run.
        for (int id : {2, 5})
            multi.AddDevice(id);
        multi.OnDevicesSelected(); // as the picker's OK
        ASSERT_EQ(multi.List()->topLevelItemCount(), 3);
        Screenshot(multi, "CDlgJT808ParamMultiDevice_english");
        FillModelFromSimulator({2});
        multi.OnConfigure();
        ASSERT_TRUE(PumpUntil([&] { return !multi.IsRunning(); }));
        for (int row = 0; row < 3; ++row)
            results.push_back(multi.List()->topLevelItem(row)->text(1));
        FillModelFromSimulator();
        multi.reject();
    });
    dialog.OnSendToSeveral();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], "The parameters were set.");
    EXPECT_EQ(results[1].toStdString(), GetErrorCodeText(18));
    EXPECT_EQ(results[2], ""); // not sent
    EXPECT_EQ(Items(HeldBlock(Control("devparams 9001"))), Items(block));
    // The pages belong to this dialog: Set still works.
    dialog.OnSet();
    EXPECT_TRUE(PumpUntil([&] { return dialog.Status()->text() == "The parameters were set."; }));
}

// The send to several lists the terminals checked in its picker beside
// those it was opened with, each once; a pick of listed ones adds nothing.
TEST_F(DeviceCommandsTest, TheSendToSeveralListsTheTerminalsPickedForIt)
{
    CDlgJT808ParamMultiDevice multi(CClientModel::Process());
    multi.AddDevice(1);
    multi.OnInitDialog();
    ASSERT_EQ(multi.List()->topLevelItemCount(), 1);
    auto rows = [&] {
        std::vector<int> ids;
        for (int row = 0; row < multi.List()->topLevelItemCount(); ++row)
            ids.push_back(multi.List()->topLevelItem(row)->data(0, Qt::UserRole).toInt());
        return ids;
    };
    for (const std::vector<int>& picked : {std::vector<int>{1, 5}, std::vector<int>{5}}) {
        bool offered = false;
        ReadModal([&] { multi.OnSelectDevices(); },
                  [&](QDialog* modal) {
                      auto* picker = dynamic_cast<CDlgPrarmerConfDevSel*>(modal);
                      if (!picker)
                          return std::set<int>{};
                      for (int id : picked)
                          if (QTreeWidgetItem* item = picker->FindDeviceItem(id)) {
                              picker->Tree()->SetStateImage(item, CMutiTreeCtrl::kChecked);
                              offered = true;
                          }
                      picker->OnOK();
                      return std::set<int>{};
                  });
        ASSERT_TRUE(offered);
        EXPECT_EQ(rows(), (std::vector<int>{1, 5}));
    }
}

namespace {

// Types a terminal's own vehicle items into the Transport page of its
// parameter dialog and checks that page.
void TypeOwnItems(CDlgJT808Param& dialog, int number, const std::string& plate, int colour)
{
    QWidget* transport = dialog.PageWindow()->findChild<QWidget*>("Transport");
    ASSERT_TRUE(transport);
    transport->findChild<QLineEdit*>("1145")->setText(QString::number(256 + number));
    transport->findChild<QLineEdit*>("1147")->setText(QString::number(number));
    transport->findChild<QLineEdit*>("1149")->setText(QString::number(number));
    transport->findChild<QLineEdit*>("1151")->setText(QString::fromStdString(plate));
    auto* colours = transport->findChild<QComboBox*>("1153");
    colours->setCurrentIndex(colours->findData(colour));
    auto* tree = dialog.PageWindow()->findChild<QTreeWidget*>("1001");
    ASSERT_TRUE(tree);
    tree->topLevelItem(9)->setCheckState(0, Qt::Checked);
}

} // namespace

// Send to several never carries the items of one terminal's own vehicle
// (odometer, province, city, plate, plate colour): every terminal keeps
// its own. An offline terminal is refused by the server: its row shows the
// refusal and its parameters stay.
TEST_F(DeviceCommandsTest, SendToSeveralKeepsEachTerminalsOwnItems)
{
    auto item = [](uint32_t id, std::vector<uint8_t> value) {
        std::vector<uint8_t> out{0, 0, static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id),
                                 static_cast<uint8_t>(value.size())};
        out.insert(out.end(), value.begin(), value.end());
        return out;
    };
    auto text = [](const std::string& t) {
        std::vector<uint8_t> out(t.begin(), t.end());
        out.push_back(0);
        return out;
    };
    auto terminalBlock = [&](uint8_t heartbeat, const std::string& plate, uint8_t colour) {
        std::vector<uint8_t> block{6};
        for (const auto& one :
             {item(0x0001, {0, 0, 0, heartbeat}), item(0x0080, {0, 0, 1, heartbeat}), item(0x0081, {0, heartbeat}),
              item(0x0082, {0, heartbeat}), item(0x0083, text(plate)), item(0x0084, {colour})})
            block.insert(block.end(), one.begin(), one.end());
        return block;
    };
    const std::string file = s_dir->path().toStdString() + "/own.808";
    auto setFromFile = [&](int id, const std::vector<uint8_t>& block) {
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
        auto dialog = std::make_unique<CDlgJT808Param>(CClientModel::Process());
        dialog->m_nDevId = id;
        dialog->OnInitDialog();
        EXPECT_TRUE(PumpUntil([&] { return dialog->PageWindow() != nullptr; }));
        m_boxes.openFile = QString::fromStdString(file);
        dialog->OnLoad();
        return dialog;
    };
    // Terminals B and E hold plates of their own, typed on their own pages
    // (a loaded file never carries a terminal's own items).
    for (auto [id, plate] : {std::pair{2, "B-2"}, std::pair{5, "E-5"}}) {
        auto dialog = setFromFile(id, terminalBlock(static_cast<uint8_t>(40 + id), plate, static_cast<uint8_t>(id)));
        TypeOwnItems(*dialog, 40 + id, plate, id == 2 ? 2 : 4);
        dialog->OnSet();
        ASSERT_TRUE(PumpUntil([&] { return dialog->Status()->text() == "The parameters were set."; }));
    }
    const auto heldB = Items(HeldBlock(Control("devparams 9002")));
    const std::string heldE = Control("devparams 9005");
    ASSERT_EQ(heldB.at(0x0083), text("B-2"));
    Control("online 9005 off");

    auto source = setFromFile(1, terminalBlock(77, "A-1", 1));
    std::vector<QString> results;
    QString kept;
    std::map<uint32_t, std::vector<uint8_t>> sent;
    source->SetMultiDeviceRunner([&](CDlgJT808ParamMultiDevice& multi) {
        multi.OnInitDialog();
        for (int id : {2, 5})
            multi.AddDevice(id);
        multi.OnDevicesSelected(); // as the picker's OK
        kept = multi.findChild<QLabel*>("kept")->text();
        const _tagJT808ConfigData& record = multi.Record();
        sent = Items(std::vector<uint8_t>(record.body, record.body + record.bodyLength));
        multi.OnConfigure();
        ASSERT_TRUE(PumpUntil([&] { return !multi.IsRunning(); }));
        for (int row = 0; row < multi.List()->topLevelItemCount(); ++row)
            results.push_back(multi.List()->topLevelItem(row)->text(1));
        multi.reject();
    });
    source->OnSendToSeveral();
    Control("online 9005 on");
    EXPECT_TRUE(kept.contains("plate number")) << kept.toStdString();
    // The heartbeat goes, no item of the terminal's own vehicle.
    EXPECT_EQ(sent.at(0x0001), (std::vector<uint8_t>{0, 0, 0, 77}));
    for (uint32_t own : {0x0080u, 0x0081u, 0x0082u, 0x0083u, 0x0084u})
        EXPECT_EQ(sent.count(own), 0u) << own;
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0], "The parameters were set.");
    EXPECT_EQ(results[1], "The parameters were set.");
    // The offline terminal's row says so, in the operator's words.
    ASSERT_EQ(MapServerResult(CSimDevices::kOfflineResult), 17);
    EXPECT_EQ(results[2], "The device is offline: nothing was sent.");
    // B took the heartbeat and kept its own vehicle's items; E kept all.
    const auto heldAfter = Items(HeldBlock(Control("devparams 9002")));
    EXPECT_EQ(heldAfter.at(0x0001), (std::vector<uint8_t>{0, 0, 0, 77}));
    for (uint32_t own : {0x0080u, 0x0081u, 0x0082u, 0x0083u, 0x0084u})
        EXPECT_EQ(heldAfter.at(own), heldB.at(own)) << own;
    EXPECT_EQ(Control("devparams 9005"), heldE);
}

TEST_F(DeviceCommandsTest, ChineseScreenshots)
{
    UseLanguage("chinese");
    CDlgCmdSend text(CClientModel::Process(), 0);
    text.AddDevices(1, 0);
    Screenshot(text, "CDlgCmdSend_chinese");
    CDlgJT808SendTextInfo info(CClientModel::Process());
    info.OnInitDialog();
    Screenshot(info, "CDlgJT808SendTextInfo_chinese");
    CDlgJT808ParamMultiDevice multi(CClientModel::Process());
    multi.AddDevice(1);
    multi.OnInitDialog();
    Screenshot(multi, "CDlgJT808ParamMultiDevice_chinese");
    {
        CDlgJT808Param param(CClientModel::Process());
        param.m_nDevId = 1;
        param.OnInitDialog();
        ASSERT_TRUE(PumpUntil([&] { return param.PageWindow() != nullptr; }));
        Screenshot(param, "CDlgJT808Param_chinese");
    }
    UseLanguage("english");
}

// ---- Recorder configuration ----------------------------------------------------------

namespace {

QLineEdit* PageEdit(QWidget* pages, const char* name)
{
    return pages ? pages->findChild<QLineEdit*>(name) : nullptr;
}

} // namespace

// Every page of a terminal's parameters shows whole in the dialog, in both
// languages: the pages are never squeezed into a frame narrower than they
// need (which cut their right side off), the tree's names and the alarm
// list's titles are whole, and every caption is a text of the languages.
TEST_F(DeviceCommandsTest, TheTerminalParameterPagesShowWholeInBothLanguages)
{
    for (const char* language : {"english", "chinese"}) {
        SCOPED_TRACE(language);
        ASSERT_EQ(JT808CFG_SetLanguage(language), 1);
        theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/" + language);
        CLanguageTextSet texts(theApp.GetProgramFolder() + "Language/" + language);
        texts.AddFolder(theApp.GetProgramFolder() + "808Config/Language/" + language);
        CDlgJT808Param dialog(CClientModel::Process());
        dialog.m_nDevId = 1;
        dialog.OnInitDialog();
        dialog.show();
        ASSERT_TRUE(PumpUntil([&] { return dialog.PageWindow() != nullptr; }));
        QApplication::processEvents();
        auto* tree = dialog.PageWindow()->findChild<QTreeWidget*>(QStringLiteral("1001"));
        ASSERT_TRUE(tree);
        ASSERT_EQ(tree->topLevelItemCount(), 11);
        const QStringList data = {QString::fromStdString(CVMgrDevice::GetInstance()->FindDevice(1)->GetName()),
                                  QStringLiteral("cmnet")};
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            tree->setCurrentItem(tree->topLevelItem(i));
            QApplication::processEvents();
            SCOPED_TRACE(tree->topLevelItem(i)->text(0).toStdString());
            EXPECT_THAT_WINDOW_TEXTS(dialog, texts, data);
        }
        Screenshot(dialog, QStringLiteral("CDlgJT808Param_pages_%1").arg(language));
        dialog.hide();
    }
    JT808CFG_SetLanguage("english");
    theApp.LoadLanguage(theApp.GetProgramFolder() + "Language/english");
}

TEST_F(DeviceCommandsTest, TheRecorderPagesNameEverySectionAndKeyInTheLanguage)
{
    // The recorders' own keys (IdNo, Apn, OverSpeed, ...) never show: each
    // tab and label is a text of the pages' language files.
    for (const char* language : {"english", "chinese"}) {
        SCOPED_TRACE(language);
        MDVR_SetLanguage(language);
        CLanguageTextSet texts(theApp.GetProgramFolder() + "MdvrConfig/Language/" + language);
        ASSERT_FALSE(texts.Empty());
        CDlgParamerConf dialog(CClientModel::Process());
        dialog.m_nDevId = 3;
        dialog.OnInitDialog();
        ASSERT_TRUE(PumpUntil([&] { return dialog.PageWindow() != nullptr; }));
        auto* tabs = qobject_cast<QTabWidget*>(dialog.PageWindow());
        ASSERT_TRUE(tabs);
        ASSERT_EQ(tabs->count(), 4);
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i) {
            captions << tabs->tabText(i);
            for (QFormLayout* form : tabs->widget(i)->findChildren<QFormLayout*>()) {
                for (int row = 0; row < form->rowCount(); ++row) {
                    if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole))
                        captions << qobject_cast<QLabel*>(item->widget())->text();
                }
            }
        }
        EXPECT_EQ(captions.size(), 4 + 11);
        // The raw names never show; in English five of them are the words
        // of the language too (Device, Network, Alarm, Resolution, Channels).
        QStringList raw{"IdNo",   "Firmware", "Record", "Quality",   "Audio",
                        "Server", "Port",     "Apn",    "OverSpeed", "Motion"};
        if (std::string(language) == "chinese")
            raw << "Device"
                << "Network"
                << "Alarm"
                << "Resolution"
                << "Channels";
        for (const QString& key : raw)
            EXPECT_FALSE(captions.contains(key)) << key.toStdString();
        const std::vector<QString>& known = texts.Texts();
        for (const QString& caption : captions)
            EXPECT_NE(std::find(known.begin(), known.end(), caption), known.end()) << caption.toStdString();
    }
    MDVR_SetLanguage("english");
}

TEST_F(DeviceCommandsTest, ARecorderConfigurationIsEditedUploadedAndSet)
{
    std::string downloaded, outgoing;
    {
        CDlgParamerConf dialog(CClientModel::Process());
        dialog.m_nDevId = 3;
        dialog.OnInitDialog();
        EXPECT_FALSE(dialog.ButtonsEnabled());
        ASSERT_TRUE(PumpUntil([&] { return dialog.PageWindow() != nullptr; }));
        EXPECT_TRUE(dialog.ButtonsEnabled());
        downloaded = dialog.DownloadPath();
        outgoing = dialog.OutgoingPath();
        EXPECT_NE(downloaded.find("zuqclientbmp"), std::string::npos);
        Screenshot(dialog, "CDlgParamerConf_english");
        // Nothing changed: nothing is sent.
        EXPECT_EQ(dialog.Hint()->text().toStdString(), "Nothing was changed.");
        dialog.OnConfigure();
        ASSERT_EQ(m_boxes.texts.size(), 1u);
        EXPECT_EQ(m_boxes.texts[0], "Nothing was changed.");
        EXPECT_FALSE(dialog.IsUploading());
        m_boxes.texts.clear();
        QLineEdit* quality = PageEdit(dialog.PageWindow(), "Record.Quality");
        ASSERT_TRUE(quality);
        quality->setText("6");
        dialog.OnConfigure();
        EXPECT_TRUE(dialog.IsUploading());
        EXPECT_FALSE(dialog.ButtonsEnabled());
        ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
        EXPECT_EQ(m_boxes.texts[0].toStdString(), "The parameters were set.");
        EXPECT_EQ(dialog.Status()->text().toStdString(), "The configuration was set.");
        // Never "Nothing was changed." beside it.
        EXPECT_TRUE(dialog.Hint()->text().isEmpty());
    }
    EXPECT_NE(Control("devconfig 9003").find("Quality=6"), std::string::npos);
    // Both temporary files are gone with the dialog.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(downloaded)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(outgoing)));
}

TEST_F(DeviceCommandsTest, AStoppedSetResumesWithoutASecondUpload)
{
    CDlgParamerConf dialog(CClientModel::Process());
    dialog.m_nDevId = 4;
    dialog.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return dialog.PageWindow() != nullptr; }));
    PageEdit(dialog.PageWindow(), "Alarm.OverSpeed")->setText("90");
    Control("devresult 9004 setcfg silent");
    const size_t uploads = s_sim->DataServer().Uploads().size();
    dialog.OnConfigure();
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsSetting(); }));
    EXPECT_EQ(s_sim->DataServer().Uploads().size(), uploads + 1);
    dialog.OnConfigure(); // stop
    EXPECT_FALSE(dialog.IsSetting());
    EXPECT_EQ(dialog.Status()->text(), "Setting stopped.");
    Control("devresult 9004 setcfg off");
    dialog.OnConfigure(); // resume: the set again, the same upload
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
    EXPECT_EQ(m_boxes.texts[0], "The parameters were set.");
    EXPECT_EQ(s_sim->DataServer().Uploads().size(), uploads + 1);
    EXPECT_NE(Control("devconfig 9004").find("OverSpeed=90"), std::string::npos);
}

TEST_F(DeviceCommandsTest, ClosingMidSessionAsksAndStopsEverything)
{
    CDlgParamerConf dialog(CClientModel::Process());
    dialog.m_nDevId = 6;
    dialog.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return dialog.PageWindow() != nullptr; }));
    PageEdit(dialog.PageWindow(), "Record.Audio")->setText("0");
    Control("devresult 9006 setcfg silent");
    dialog.OnConfigure();
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsSetting(); }));
    const std::string outgoing = dialog.OutgoingPath();
    m_boxes.answer = IDCANCEL;
    EXPECT_FALSE(dialog.OnClose());
    EXPECT_TRUE(dialog.IsSetting());
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "The configuration is being set. Stop it?");
    m_boxes.answer = IDOK;
    EXPECT_TRUE(dialog.OnClose());
    EXPECT_FALSE(dialog.IsSetting());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(outgoing)));
}

TEST_F(DeviceCommandsTest, AConfigurationGoesToFiveRecordersAndAFailureIsRetriedAlone)
{
    CDlgParamerConf single(CClientModel::Process());
    single.m_nDevId = 7;
    single.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return single.PageWindow() != nullptr; }));
    PageEdit(single.PageWindow(), "Network.Apn")->setText("fleetnet");
    std::list<int> targets{3, 4, 6, 7, 8};
    CDlgParamerMutConf several(CClientModel::Process());
    several.SetDeviceList(&targets);
    several.SetConfigFiles(single.OutgoingPath());
    several.OnInitDialog();
    ASSERT_EQ(several.List()->topLevelItemCount(), 5);
    // Every vehicle's name shows whole beside its icon, a Chinese plate too.
    for (int row = 0; row < 5; ++row) {
        const QString name = several.List()->topLevelItem(row)->text(CDlgParamerMutConf::kName);
        EXPECT_GT(several.List()->columnWidth(CDlgParamerMutConf::kName),
                  several.List()->fontMetrics().horizontalAdvance(name) +
                      several.List()->style()->pixelMetric(QStyle::PM_SmallIconSize))
            << name.toStdString();
    }
    EXPECT_EQ(several.Mode(), -1); // changes exist: the operator chooses
    several.OnConfigure();
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "Please choose what to send.");
    m_boxes.texts.clear();
    several.ModeButton(0)->setChecked(true);
    several.OnMode(0);
    Control("devresult 9006 setcfg 5");
    several.OnConfigure();
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
    Screenshot(several, "CDlgParamerMutConf_english");
    auto results = [&] {
        std::vector<QString> out;
        for (int r = 0; r < 5; ++r)
            out.push_back(several.List()->topLevelItem(r)->text(CDlgParamerMutConf::kResult));
        return out;
    };
    EXPECT_EQ(results(), (std::vector<QString>{"SUCCESS", "SUCCESS", "", "SUCCESS", "SUCCESS"}));
    EXPECT_EQ(several.UploadCount(), 1);
    for (const char* idno : {"9003", "9004", "9007", "9008"})
        EXPECT_NE(Control(std::string("devconfig ") + idno).find("Apn=fleetnet"), std::string::npos) << idno;
    EXPECT_EQ(Control("devconfig 9006").find("Apn=fleetnet"), std::string::npos);
    // Again: only the failed row, from the same upload.
    Control("devresult 9006 setcfg off");
    m_boxes.texts.clear();
    several.OnConfigure();
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
    EXPECT_EQ(results(), std::vector<QString>(5, "SUCCESS"));
    EXPECT_EQ(several.UploadCount(), 1);
    EXPECT_NE(Control("devconfig 9006").find("Apn=fleetnet"), std::string::npos);
    // Code 2 stops the whole pass and leaves the dialog idle.
    several.ModeButton(1)->setChecked(true);
    several.OnMode(1);
    Control("devresult 9003 setcfg 1"); // the server byte of code 2
    m_boxes.texts.clear();
    several.OnConfigure();
    ASSERT_TRUE(PumpUntil([&] { return several.Status()->text() == "The configuration could not be set."; }));
    EXPECT_FALSE(several.IsSetting());
    EXPECT_EQ(several.ConfigureButton()->text(), "Configure");
    Control("devresult 9003 setcfg off");
}

// Save to several never writes one recorder's own keys (device number,
// firmware version, channels) into the others, in either mode, even when
// they were changed in the pages; the dialog names them. The server
// refuses the offline recorder: its row stays a failure row and the closing
// message says how many took the configuration.
TEST_F(DeviceCommandsTest, SaveToSeveralKeepsEachRecordersOwnKeysAndFailsTheOfflineOne)
{
    Control("online 9006 off");
    ASSERT_EQ(MapServerResult(CSimDevices::kOfflineResult), 17);
    const std::string offlineText = "The device is offline: nothing was sent.";
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const std::string apn = "batch" + std::to_string(mode);
        const std::string offlineBefore = Control("devconfig 9006");
        CDlgParamerConf single(CClientModel::Process());
        single.m_nDevId = 7;
        single.OnInitDialog();
        ASSERT_TRUE(PumpUntil([&] { return single.PageWindow() != nullptr; }));
        PageEdit(single.PageWindow(), "Network.Apn")->setText(QString::fromStdString(apn));
        PageEdit(single.PageWindow(), "Device.IdNo")->setText("20705");
        PageEdit(single.PageWindow(), "Device.Firmware")->setText("V9.9");
        PageEdit(single.PageWindow(), "Record.Channels")->setText("8");
        std::list<int> targets{3, 6};
        CDlgParamerMutConf several(CClientModel::Process());
        several.SetDeviceList(&targets);
        several.SetConfigFiles(single.OutgoingPath());
        several.OnInitDialog();
        for (const char* name : {"Device number", "Firmware version", "Channels"})
            EXPECT_TRUE(several.KeptLine()->text().contains(name)) << name;
        several.ModeButton(mode)->setChecked(true);
        several.OnMode(mode);
        m_boxes.texts.clear();
        several.OnConfigure();
        ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
        EXPECT_EQ(m_boxes.texts[0], "1 of 2 devices took the configuration; the rows of the others say why.");
        EXPECT_EQ(several.Status()->text(), m_boxes.texts[0]);
        QTreeWidgetItem* online = several.List()->topLevelItem(0);
        QTreeWidgetItem* offline = several.List()->topLevelItem(1);
        EXPECT_EQ(online->text(CDlgParamerMutConf::kResult), "SUCCESS");
        EXPECT_EQ(offline->text(CDlgParamerMutConf::kResult), "");
        EXPECT_EQ(offline->text(CDlgParamerMutConf::kProgress), "");
        EXPECT_EQ(offline->text(CDlgParamerMutConf::kState).toStdString(), offlineText);
        const std::string taken = Control("devconfig 9003");
        EXPECT_NE(taken.find("Apn=" + apn), std::string::npos) << taken;
        for (const char* own : {"IdNo=9003", "Firmware=V", "Channels=2"})
            EXPECT_NE(taken.find(own), std::string::npos) << own << " in " << taken;
        for (const char* foreign : {"20705", "V9.9", "Channels=8", "IdNo=9007"})
            EXPECT_EQ(taken.find(foreign), std::string::npos) << foreign << " in " << taken;
        EXPECT_EQ(Control("devconfig 9006"), offlineBefore);
        Screenshot(several, "CDlgParamerMutConf_offline_english");
        several.OnClose();
    }
    Control("online 9006 on");
    // Only a recorder's own keys changed: nothing is sent.
    CDlgParamerConf single(CClientModel::Process());
    single.m_nDevId = 7;
    single.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return single.PageWindow() != nullptr; }));
    PageEdit(single.PageWindow(), "Device.IdNo")->setText("20705");
    std::list<int> targets{3};
    CDlgParamerMutConf several(CClientModel::Process());
    several.SetDeviceList(&targets);
    several.SetConfigFiles(single.OutgoingPath());
    several.OnInitDialog();
    several.ModeButton(0)->setChecked(true);
    several.OnMode(0);
    m_boxes.texts.clear();
    several.OnConfigure();
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0],
              "Only fields that each device keeps for itself were changed: there is nothing to send.");
    EXPECT_EQ(several.UploadCount(), 0);
    EXPECT_FALSE(several.IsUploading());
}

// An imported configuration of another recorder never carries that
// recorder's identity: the single-device road keeps this recorder's own
// keys (device number, firmware version, channels); the other settings of
// the file are set. The import and export dialogs open where the last one
// was left.
TEST_F(DeviceCommandsTest, AnImportedConfigurationKeepsThisRecordersOwnKeys)
{
    const QString file = s_dir->path() + "/exported/rec-c.conf";
    QDir().mkpath(s_dir->path() + "/exported");
    {
        CDlgParamerConf source(CClientModel::Process());
        source.m_nDevId = 3;
        source.OnInitDialog();
        ASSERT_TRUE(PumpUntil([&] { return source.PageWindow() != nullptr; }));
        m_boxes.saveFile = file;
        m_boxes.texts.clear();
        source.OnExport();
        ASSERT_TRUE(QFile::exists(file));
        // The operator is told where the file went.
        EXPECT_EQ(m_boxes.texts, std::vector<QString>{"The configuration was written to:\n" + file});
        source.OnClose();
    }
    // The file as another recorder's facts would have it, and a setting.
    std::string text;
    {
        std::ifstream in(file.toStdString());
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_NE(text.find("IdNo=9003"), std::string::npos) << text;
    for (auto [from, to] : {std::pair{"Quality=4", "Quality=3"}, std::pair{"Channels=2", "Channels=8"}}) {
        ASSERT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), strlen(from), to);
    }
    text.replace(text.find("Firmware="), strlen("Firmware="), "Firmware=V7.7-");
    std::ofstream(file.toStdString(), std::ios::trunc) << text;

    const std::string before = Control("devconfig 9004");
    CDlgParamerConf dialog(CClientModel::Process());
    dialog.m_nDevId = 4;
    dialog.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return dialog.PageWindow() != nullptr; }));
    m_boxes.startFolders.clear();
    m_boxes.openFile = file;
    dialog.OnImport();
    ASSERT_EQ(m_boxes.startFolders.size(), 1u);
    EXPECT_EQ(m_boxes.startFolders[0], s_dir->path() + "/exported"); // the export's folder
    // The pages show this recorder's own keys, read-only, and the file's settings.
    QLineEdit* idno = PageEdit(dialog.PageWindow(), "Device.IdNo");
    ASSERT_TRUE(idno);
    EXPECT_EQ(idno->text(), "9004");
    EXPECT_TRUE(idno->isReadOnly());
    // It looks read-only too: the window's colour, not an edit's white.
    EXPECT_EQ(idno->palette().color(QPalette::Base), idno->palette().color(QPalette::Window));
    QLineEdit* quality = PageEdit(dialog.PageWindow(), "Record.Quality");
    EXPECT_NE(quality->palette().color(QPalette::Base), quality->palette().color(QPalette::Window));
    EXPECT_EQ(PageEdit(dialog.PageWindow(), "Record.Channels")->text(), "2");
    EXPECT_EQ(PageEdit(dialog.PageWindow(), "Record.Quality")->text(), "3");
    EXPECT_TRUE(dialog.Hint()->text().contains("Device number")) << dialog.Hint()->text().toStdString();
    // Nothing is sent before Configure, and the hint says so.
    EXPECT_TRUE(dialog.Hint()->text().startsWith("Configure sends the imported configuration"))
        << dialog.Hint()->text().toStdString();
    m_boxes.texts.clear();
    dialog.OnConfigure();
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
    EXPECT_EQ(m_boxes.texts[0], "The parameters were set.");
    const std::string after = Control("devconfig 9004");
    EXPECT_NE(after.find("Quality=3"), std::string::npos) << after;
    for (const char* own : {"IdNo=9004", "Channels=2"})
        EXPECT_NE(after.find(own), std::string::npos) << own << " in " << after;
    for (const char* foreign : {"9003", "V7.7", "Channels=8"})
        EXPECT_EQ(after.find(foreign), std::string::npos) << foreign << " in " << after;
    EXPECT_NE(before.find("Firmware="), std::string::npos);
    const auto firmware = [](const std::string& config) {
        const size_t at = config.find("Firmware=");
        return config.substr(at, config.find(' ', at) - at);
    };
    EXPECT_EQ(firmware(after), firmware(before));
}

// The hint under the recorder pages follows the edits: "Nothing was
// changed." only while every value is as first shown.
TEST_F(DeviceCommandsTest, TheRecorderHintFollowsTheEdits)
{
    CDlgParamerConf dialog(CClientModel::Process());
    dialog.m_nDevId = 8;
    dialog.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return dialog.PageWindow() != nullptr; }));
    EXPECT_EQ(dialog.Hint()->text(), "Nothing was changed.");
    QLineEdit* apn = PageEdit(dialog.PageWindow(), "Network.Apn");
    const QString shown = apn->text();
    apn->setText("elsewhere");
    EXPECT_NE(dialog.Hint()->text(), "Nothing was changed.");
    EXPECT_TRUE(dialog.Hint()->text().startsWith("Only the changed parameters are sent"));
    apn->setText(shown);
    EXPECT_EQ(dialog.Hint()->text(), "Nothing was changed.");
    // A cancelled import changes nothing.
    m_boxes.openFile.clear();
    dialog.OnImport();
    EXPECT_EQ(dialog.Hint()->text(), "Nothing was changed.");
}

// Every value of the recorder pages is checked before anything is written:
// a clear message names the value and what it may hold, and nothing is
// uploaded.
TEST_F(DeviceCommandsTest, BadRecorderValuesAreRefusedWithAMessage)
{
    CDlgParamerConf dialog(CClientModel::Process());
    dialog.m_nDevId = 8;
    dialog.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return dialog.PageWindow() != nullptr; }));
    const struct {
        const char* edit;
        std::string value;
        const char* message; // "" when accepted
    } cases[] = {
        {"Record.Resolution", "", "Recording > Resolution: This value may not be empty."},
        {"Record.Resolution", "1234567890123456", "Recording > Resolution: At most 15 bytes."},
        {"Record.Quality", "0", "Recording > Picture quality: Enter a number from 1 to 10."},
        {"Record.Quality", "11", "Recording > Picture quality: Enter a number from 1 to 10."},
        {"Record.Quality", "4x", "Recording > Picture quality: Enter a number from 1 to 10."},
        {"Record.Audio", "2", "Recording > Record sound: Enter a number from 0 to 1."},
        {"Network.Server", " ", "Network > Server address: This value may not be empty."},
        {"Network.Server", std::string(256, 'h'), "Network > Server address: At most 255 bytes."},
        {"Network.Port", "0", "Network > Server port: Enter a number from 1 to 65535."},
        {"Network.Port", "65536", "Network > Server port: Enter a number from 1 to 65535."},
        {"Network.Apn", std::string(64, 'a'), "Network > Access point name (APN): At most 63 bytes."},
        {"Alarm.OverSpeed", "256", "Alarm > Speed limit (km/h): Enter a number from 0 to 255."},
        {"Alarm.OverSpeed", "-1", "Alarm > Speed limit (km/h): Enter a number from 0 to 255."},
        {"Alarm.Motion", "3", "Alarm > Motion detection: Enter a number from 0 to 1."},
        {"Network.Apn", "", ""},
        {"Network.Port", "65535", ""},
    };
    const size_t uploads = s_sim->DataServer().Uploads().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit + ("=" + c.value));
        QLineEdit* edit = PageEdit(dialog.PageWindow(), c.edit);
        ASSERT_TRUE(edit);
        const QString shown = edit->text();
        edit->setText(QString::fromStdString(c.value));
        m_boxes.texts.clear();
        Control("devresult 9008 setcfg silent");
        dialog.OnConfigure();
        if (*c.message) {
            ASSERT_EQ(m_boxes.texts.size(), 1u);
            EXPECT_EQ(m_boxes.texts[0].toStdString(), std::string("This value cannot be taken:\n") + c.message);
            EXPECT_FALSE(dialog.IsUploading());
            EXPECT_EQ(s_sim->DataServer().Uploads().size(), uploads);
        } else {
            EXPECT_TRUE(m_boxes.texts.empty() || m_boxes.texts[0] == "Nothing was changed.");
            if (dialog.IsUploading() || dialog.IsSetting())
                dialog.OnConfigure(); // stop
        }
        edit->setText(shown);
    }
    Control("devresult 9008 setcfg off");
    // Save to several names a refused value before any device is chosen.
    PageEdit(dialog.PageWindow(), "Network.Port")->setText("0");
    bool picked = false;
    dialog.SetSeveralRunner([&](const std::string&, const std::string&) { picked = true; });
    m_boxes.texts.clear();
    dialog.OnSaveToSeveral();
    EXPECT_FALSE(picked);
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_TRUE(m_boxes.texts[0].contains("Server port")) << m_boxes.texts[0].toStdString();
}

// The batch lists offer only devices of the source's kind: recorders for
// a recorder configuration, JT/T 808 terminals for a terminal block.
TEST_F(DeviceCommandsTest, BatchListsOfferOnlyDevicesOfTheSourcesKind)
{
    const std::set<int> terminals{1, 2, 5}, recorders{3, 4, 6, 7, 8};
    for (DeviceKind kind : {DeviceKind::Recorder, DeviceKind::Terminal}) {
        const std::set<int>& wanted = kind == DeviceKind::Terminal ? terminals : recorders;
        std::list<int> chosen;
        CDlgPrarmerConfDevSel picker(CClientModel::Process().devices);
        picker.SetKind(kind);
        picker.SetCallerList(&chosen);
        picker.UseCopyOfLive();
        picker.OnInitDialog();
        for (int id = 1; id <= 8; ++id)
            EXPECT_EQ(picker.FindDeviceItem(id) != nullptr, wanted.count(id) == 1) << id;
        // Everything ticked: only the kind is chosen.
        for (QTreeWidgetItemIterator it(picker.Tree()); *it; ++it)
            picker.Tree()->SetStateImage(*it, CMutiTreeCtrl::kChecked);
        picker.OnOK();
        EXPECT_EQ(std::set<int>(chosen.begin(), chosen.end()), wanted);
    }
    // The dialogs take no device of the other kind either.
    std::list<int> targets{3, 1, 4};
    CDlgParamerMutConf several(CClientModel::Process());
    several.SetDeviceList(&targets);
    several.OnInitDialog();
    EXPECT_EQ(several.List()->topLevelItemCount(), 2);
    several.OnClose();
    CDlgJT808ParamMultiDevice multi(CClientModel::Process());
    for (int id : {1, 3, 2})
        multi.AddDevice(id);
    multi.OnInitDialog();
    EXPECT_EQ(multi.List()->topLevelItemCount(), 2);
}

// The devices ticked in a list dialog's picker join its list when OK is
// pressed, each once; a cancelled picker, or one with nothing ticked, adds
// nothing.
TEST_F(DeviceCommandsTest, DevicesTickedInAListDialogsPickerJoinItsList)
{
    // Runs open; in the picker it brings up, ticks ids and presses OK (ok)
    // or Cancel.
    auto pick = [](const std::function<void()>& open, const std::vector<int>& ids, bool ok) {
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* picker = dynamic_cast<CDlgDevList*>(QApplication::activeModalWidget());
            if (!picker)
                return;
            poll.stop();
            for (int id : ids) {
                QTreeWidgetItem* item = picker->FindDeviceItem(id);
                ASSERT_NE(item, nullptr) << id;
                picker->Tree()->SetStateImage(item, CMutiTreeCtrl::kChecked);
            }
            ok ? picker->OnOK() : picker->OnCancel();
        });
        poll.start();
        open();
    };
    auto idsOf = [](QTreeWidget* list) {
        std::multiset<int> ids;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            ids.insert(list->topLevelItem(row)->data(0, Qt::UserRole).toInt());
        return ids;
    };
    // Each dialog lists one device, then picks: what it lists afterwards.
    using Listed = std::function<std::multiset<int>(const std::vector<int>& ids, bool ok)>;
    const struct Case {
        const char* name;
        Listed listed;
        int first;
        std::vector<int> ticked;
    } cases[] = {
        {"terminal text",
         [&](const std::vector<int>& ids, bool ok) {
             CDlgJT808SendTextInfo dialog(CClientModel::Process());
             dialog.AddDevice(1);
             pick([&] { dialog.OnSelectDevices(); }, ids, ok);
             std::multiset<int> listed;
             for (int row = 0; row < dialog.Rows().RowCount(); ++row)
                 listed.insert(dialog.Rows().DeviceOfRow(row));
             return listed;
         },
         1,
         {1, 2, 5}},
        {"recorder configuration to several",
         [&](const std::vector<int>& ids, bool ok) {
             std::list<int> targets{3};
             CDlgParamerMutConf several(CClientModel::Process());
             several.SetDeviceList(&targets);
             several.OnInitDialog();
             pick([&] { several.OnSelectDevices(); }, ids, ok);
             const std::multiset<int> listed = idsOf(several.List());
             several.OnClose();
             return listed;
         },
         3,
         {3, 4, 6}},
        {"files",
         [&](const std::vector<int>& ids, bool ok) {
             CDlgUploadDevFile upload(CClientModel::Process(), 1);
             upload.AddDevices(3, 3);
             pick([&] { upload.OnSelectDevices(); }, ids, ok);
             return idsOf(upload.Devices());
         },
         3,
         {3, 4, 6}},
    };
    for (const Case& c : cases) {
        const std::multiset<int> first{c.first};
        EXPECT_EQ(c.listed(c.ticked, true), std::multiset<int>(c.ticked.begin(), c.ticked.end())) << c.name;
        EXPECT_EQ(c.listed(c.ticked, false), first) << c.name << ": cancelled";
        EXPECT_EQ(c.listed({}, true), first) << c.name << ": nothing ticked";
    }
}

// A device of the other kind that gets into a batch anyway (its type
// changed after it was listed) is refused, never reported as a success;
// the summary counts it; an offline terminal's row says it is offline.
TEST_F(DeviceCommandsTest, ABatchRefusesADeviceOfTheOtherKindAndCountsIt)
{
    // The model's record of a device with another device type (as a list
    // from the server could bring).
    auto ChangeDeviceType = [](int deviceId, int type) {
        uint32_t count = 0;
        const std::vector<uint8_t> records = s_sim->Vehicles().DeviceRecords(&count);
        for (uint32_t i = 0; i < count; ++i) {
            _tagDeviceInfo info;
            memcpy(&info, records.data() + i * sizeof(info), sizeof(info));
            if (info.deviceId == deviceId) {
                info.deviceType = type;
                CVMgrDevice::GetInstance()->AddDevice(info);
            }
        }
    };
    CDlgJT808ParamMultiDevice multi(CClientModel::Process());
    for (int id : {1, 2, 5})
        multi.AddDevice(id);
    multi.OnInitDialog();
    ASSERT_EQ(multi.List()->topLevelItemCount(), 3);
    std::vector<uint8_t> block{1, 0, 0, 0, 1, 4, 0, 0, 0, 50};
    ASSERT_TRUE(multi.SetParamBlock(block.data(), static_cast<int>(block.size())));
    ChangeDeviceType(2, 0x6001);
    Control("online 9005 off");
    const std::string heldB = Control("devparams 9002");
    multi.OnConfigure();
    ASSERT_TRUE(PumpUntil([&] { return !multi.IsRunning(); }));
    Control("online 9005 on");
    FillModelFromSimulator();
    EXPECT_EQ(multi.List()->topLevelItem(0)->text(1), "The parameters were set.");
    EXPECT_EQ(multi.List()->topLevelItem(1)->text(1),
              "Not a JT/T 808 terminal: terminal parameters are never sent to it.");
    EXPECT_EQ(multi.List()->topLevelItem(2)->text(1), "The device is offline: nothing was sent.");
    EXPECT_EQ(multi.Status()->text(), "1 of 3 terminals took the parameters; the rows of the others say why.");
    EXPECT_EQ(Control("devparams 9002"), heldB);

    // A recorder batch: a row whose device became a terminal is refused.
    CDlgParamerConf single(CClientModel::Process());
    single.m_nDevId = 3;
    single.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return single.PageWindow() != nullptr; }));
    PageEdit(single.PageWindow(), "Network.Apn")->setText("kinds");
    std::list<int> targets{3, 4};
    CDlgParamerMutConf several(CClientModel::Process());
    several.SetDeviceList(&targets);
    several.SetConfigFiles(single.OutgoingPath());
    several.OnInitDialog();
    ASSERT_EQ(several.List()->topLevelItemCount(), 2);
    ChangeDeviceType(4, 0x6201);
    several.ModeButton(0)->setChecked(true);
    several.OnMode(0);
    m_boxes.texts.clear();
    several.OnConfigure();
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
    FillModelFromSimulator();
    EXPECT_EQ(m_boxes.texts[0], "1 of 2 devices took the configuration; the rows of the others say why.");
    EXPECT_EQ(several.List()->topLevelItem(1)->text(CDlgParamerMutConf::kState),
              "Not a recorder: a recorder configuration is never sent to it.");
    EXPECT_EQ(several.List()->topLevelItem(1)->text(CDlgParamerMutConf::kResult), "");
    EXPECT_EQ(Control("devconfig 9004").find("Apn=kinds"), std::string::npos);
    several.OnClose();
}

// A loaded "*.808" file of another terminal never replaces this
// terminal's own items (its vehicle's odometer, registration, plate and
// plate colour); its other items are set.
TEST_F(DeviceCommandsTest, ALoadedFileKeepsThisTerminalsOwnItems)
{
    {
        CDlgJT808Param dialog(CClientModel::Process());
        dialog.m_nDevId = 2;
        dialog.OnInitDialog();
        ASSERT_TRUE(PumpUntil([&] { return dialog.PageWindow() != nullptr; }));
        TypeOwnItems(dialog, 12, "B-own", 3);
        dialog.OnSet();
        ASSERT_TRUE(PumpUntil([&] { return dialog.Status()->text() == "The parameters were set."; }));
    }
    const auto before = Items(HeldBlock(Control("devparams 9002")));
    ASSERT_EQ(before.at(0x0083), (std::vector<uint8_t>{'B', '-', 'o', 'w', 'n', 0}));
    // Another terminal's file: heartbeat 61 and its own plate "X-9".
    const std::string file = s_dir->path().toStdString() + "/other.808";
    const std::string bytes("\x03"
                            "\x00\x00\x00\x01\x04\x00\x00\x00\x3d"
                            "\x00\x00\x00\x83\x04X-9\x00"
                            "\x00\x00\x00\x84\x01\x01",
                            1 + 9 + 9 + 6);
    std::ofstream(file, std::ios::binary) << bytes;
    CDlgJT808Param dialog(CClientModel::Process());
    dialog.m_nDevId = 2;
    dialog.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return dialog.PageWindow() != nullptr; }));
    m_boxes.texts.clear();
    m_boxes.openFile = QString::fromStdString(file);
    dialog.OnLoad();
    EXPECT_TRUE(m_boxes.texts.empty());
    EXPECT_EQ(dialog.PageWindow()->findChild<QWidget*>("Transport")->findChild<QLineEdit*>("1151")->text(), "B-own");
    dialog.OnSet();
    ASSERT_TRUE(PumpUntil([&] { return dialog.Status()->text() == "The parameters were set."; }));
    const auto after = Items(HeldBlock(Control("devparams 9002")));
    EXPECT_EQ(after.at(0x0001), (std::vector<uint8_t>{0, 0, 0, 61}));
    for (uint32_t own : {0x0080u, 0x0081u, 0x0082u, 0x0083u, 0x0084u})
        EXPECT_EQ(after.at(own), before.at(own)) << own;
}

// A terminal block carries only what the terminal reported or the
// operator changed: rows it did not report show empty and go nowhere, a
// changed row goes with the rest as read, and a page whose rows are all
// empty adds nothing when checked.
TEST_F(DeviceCommandsTest, TheBlockCarriesOnlyReportedAndChangedItems)
{
    const auto before = Items(HeldBlock(Control("devparams 9005")));
    ASSERT_EQ(before.count(0x0027), 0u); // never reported: sleeping interval
    CDlgJT808Param dialog(CClientModel::Process());
    dialog.m_nDevId = 5;
    dialog.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return dialog.PageWindow() != nullptr; }));
    QWidget* report = dialog.PageWindow()->findChild<QWidget*>("Report");
    EXPECT_EQ(report->findChild<QLineEdit*>("1053")->text(), "");
    EXPECT_EQ(report->findChild<QLineEdit*>("1059")->text(), "");
    QWidget* net = dialog.PageWindow()->findChild<QWidget*>("Net");
    net->findChild<QLineEdit*>("1027")->setText("33");
    // The Image page checked without a value chosen: nothing of it goes.
    dialog.PageWindow()->findChild<QTreeWidget*>("1001")->topLevelItem(8)->setCheckState(0, Qt::Checked);
    auto wanted = before;
    wanted[0x0001] = {0, 0, 0, 33};
    EXPECT_EQ(Items(Saved()), wanted);
    std::vector<std::vector<uint8_t>> sentToSeveral;
    dialog.SetMultiDeviceRunner([&](CDlgJT808ParamMultiDevice& multi) {
        const _tagJT808ConfigData& record = multi.Record();
        sentToSeveral.emplace_back(record.body, record.body + record.bodyLength);
    });
    dialog.OnSendToSeveral();
    ASSERT_EQ(sentToSeveral.size(), 1u);
    for (const auto& [id, value] : Items(sentToSeveral[0]))
        EXPECT_EQ(wanted.at(id), value) << id;
    dialog.OnSet();
    ASSERT_TRUE(PumpUntil([&] { return dialog.Status()->text() == "The parameters were set."; }));
    EXPECT_EQ(Items(HeldBlock(Control("devparams 9005"))), wanted);
}

// A value the terminal pages refuse gets a message naming its row and what
// it may hold; nothing is sent or written.
TEST_F(DeviceCommandsTest, BadTerminalValuesAreRefusedWithAMessage)
{
    const std::string held = Control("devparams 9001");
    CDlgJT808Param dialog(CClientModel::Process());
    dialog.m_nDevId = 1;
    dialog.OnInitDialog();
    ASSERT_TRUE(PumpUntil([&] { return dialog.PageWindow() != nullptr; }));
    QLineEdit* port = dialog.PageWindow()->findChild<QWidget*>("Server")->findChild<QLineEdit*>("1048");
    port->setText("70000");
    m_boxes.texts.clear();
    dialog.OnSet();
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "This value cannot be taken: TCP port: Allowed values: 1 to 65535");
    m_boxes.texts.clear();
    m_boxes.saveFile = s_dir->path() + "/refused.808";
    dialog.OnExport();
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_FALSE(QFile::exists(s_dir->path() + "/refused.808"));
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(Control("devparams 9001"), held);
    port->setText("6609");
    m_boxes.texts.clear();
    dialog.OnSet();
    EXPECT_TRUE(m_boxes.texts.empty());
    ASSERT_TRUE(PumpUntil([&] { return dialog.Status()->text() == "The parameters were set."; }));
}

// ---- Uploads and firmware upgrade ----------------------------------------------------------

TEST_F(DeviceCommandsTest, FilesGoToEveryDeviceFiveSecondsApartAndAStopCancelsTheGap)
{
    CFakeClock clock(1000);
    CScopedClock scoped(&clock);
    const QString folder = s_dir->path() + "/maps";
    QDir().mkpath(folder + "/city");
    for (const char* name : {"/city/a.map", "/index.txt"})
        std::ofstream((folder + name).toStdString()) << name;
    CDlgUploadDevFile dialog(CClientModel::Process(), 1);
    dialog.m_nInitKind = 3;
    dialog.m_nInitId = 3;
    dialog.OnInitDialog();
    dialog.AddDevices(3, 6);
    dialog.OnPickFolder(folder);
    ASSERT_EQ(dialog.FileRecords().size(), 2u);
    dialog.OnStart();
    // Both files go up, the first goes to the first device at once, the
    // second after 5 s.
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsWaitingGap(); }));
    EXPECT_TRUE(dialog.IsRunning());
    clock.Advance(4999);
    dialog.PollTimers();
    EXPECT_TRUE(dialog.IsWaitingGap());
    clock.Advance(1);
    dialog.PollTimers();
    EXPECT_FALSE(dialog.IsWaitingGap());
    // The second device's first file follows at once; a stop in its gap
    // cancels the run.
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsWaitingGap() && dialog.Devices()->IsDone(0); }));
    m_boxes.answer = IDOK;
    dialog.OnStart();
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_EQ(Control("devfiles 9003"), "ok version=V1.0.0 files=/random/maps/city/a.map:11,/random/maps/index.txt:10");
    EXPECT_EQ(Control("devfiles 9006"), "ok version=V1.0.0 files=/random/maps/city/a.map:11");
    // Again: the first device is done and skipped.
    m_boxes.texts.clear();
    dialog.OnStart();
    ASSERT_TRUE(PumpUntil([&] { return dialog.IsWaitingGap(); }));
    clock.Advance(5000);
    dialog.PollTimers();
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
    EXPECT_EQ(m_boxes.texts.back(), "Finished.");
    EXPECT_EQ(Control("devfiles 9006"), "ok version=V1.0.0 files=/random/maps/city/a.map:11,/random/maps/index.txt:10");
    Screenshot(dialog, "CDlgUploadDevFile_english");
}

TEST_F(DeviceCommandsTest, PosUpgradeAlarmsReachOnlyAnOpenModeTwoDialog)
{
    CDeviceDialogs dialogs(CClientModel::Process());
    auto alarm = [](const char* idno, uint16_t sub) {
        _IDNAlarmInfo record{};
        strcpy(record.idNo, idno);
        record.alarmType = 112;
        record.subValue = sub;
        return record;
    };
    EXPECT_FALSE(dialogs.IsUploadDialogOpen());
    {
        CDlgUploadDevFile files(CClientModel::Process(), 1);
        files.OnInitDialog();
        EXPECT_FALSE(dialogs.IsUploadDialogOpen()); // mode 1 takes no alarms
    }
    CDlgUploadDevFile pos(CClientModel::Process(), 2);
    pos.m_nInitKind = 2;
    pos.m_nInitId = 1;
    pos.OnInitDialog();
    ASSERT_TRUE(dialogs.IsUploadDialogOpen());
    const _IDNAlarmInfo started = alarm("9003", 55), unknown = alarm("9003", 59), done = alarm("9004", 56);
    dialogs.OnUploadAlarmInfo(&started);
    dialogs.OnUploadAlarmInfo(&unknown);
    dialogs.OnUploadAlarmInfo(&done);
    // The group's recorders only: 9003 and 9004 are its first two rows.
    EXPECT_EQ(pos.Devices()->Row(0)->text(CDeviceBatchList::kState), "POS terminal: upgrade started");
    EXPECT_EQ(pos.Devices()->Row(1)->text(CDeviceBatchList::kState), "POS terminal: upgrade succeeded");
    // Every vehicle's name shows whole beside its icon.
    for (int row = 0; row < pos.Devices()->topLevelItemCount(); ++row) {
        const QString name = pos.Devices()->topLevelItem(row)->text(CDeviceBatchList::kName);
        EXPECT_GT(pos.Devices()->columnWidth(CDeviceBatchList::kName),
                  pos.Devices()->fontMetrics().horizontalAdvance(name) +
                      pos.Devices()->style()->pixelMetric(QStyle::PM_SmallIconSize))
            << name.toStdString();
    }
    Screenshot(pos, "CDlgUploadDevFile_pos_english");
    pos.OnClose();
    EXPECT_FALSE(dialogs.IsUploadDialogOpen());
}

TEST_F(DeviceCommandsTest, FirmwareGoesToDevicesOfTheImagesModel)
{
    const std::string image = s_dir->path().toStdString() + "/hi3512-zuqmdvr.crc";
    {
        const std::vector<uint8_t> bytes = BuildUpgradeImage("V2.1", std::vector<uint8_t>(5000, 0x5a));
        std::ofstream(image, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CDlgEquipmentPromote dialog(CClientModel::Process());
    dialog.AddDevices(2, 1); // no image yet: every recorder, no terminal
    EXPECT_EQ(dialog.List()->RowCount(), 5);
    EXPECT_TRUE(m_boxes.texts.empty());
    dialog.OnBrowse(QString::fromStdString(image));
    EXPECT_EQ(dialog.ModelType(), 0x6001);
    // The devices of other models leave in one box, a line each.
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0].count('\n'), 1);
    EXPECT_EQ(dialog.List()->RowCount(), 3);
    // Each line a sentence: the device, its model apart in brackets, and why.
    for (const QString& line : m_boxes.texts[0].split('\n'))
        EXPECT_TRUE(line.endsWith(" (MDVR 3515) is of another model and was not added.")) << line.toStdString();
    m_boxes.texts.clear();
    dialog.AddDevices(1, 0); // the other recorders again: refused together, listed ones named
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0].count('\n'), 4);
    EXPECT_EQ(dialog.List()->RowCount(), 3);
    m_boxes.texts.clear();
    dialog.OnUpgrade();
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
    EXPECT_EQ(m_boxes.texts[0], "Every device has been upgraded.");
    for (int row = 0; row < 3; ++row)
        EXPECT_TRUE(dialog.List()->IsDone(row));
    EXPECT_EQ(Control("devfiles 9006").rfind("ok version=V2.1 files=", 0), 0u);
    Screenshot(dialog, "CDlgEquipmentPromote_english");
    // Every row done: the run ends after the upload at once.
    m_boxes.texts.clear();
    const size_t opens = s_sim->DataServer().Opens().size();
    dialog.OnUpgrade();
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
    EXPECT_EQ(m_boxes.texts[0], "Every device has been upgraded.");
    EXPECT_EQ(s_sim->DataServer().Opens().size(), opens + 1); // the upload alone
}

// An image of a model the dialog does not know says so in its model line,
// in each language with its own label, and keeps no model to upgrade.
TEST_F(DeviceCommandsTest, AnImageOfAnUnknownModelReadsModelUnknown)
{
    const std::string image = s_dir->path().toStdString() + "/other-board.crc";
    {
        const std::vector<uint8_t> bytes = BuildUpgradeImage("V7.0", std::vector<uint8_t>(300, 0x33));
        std::ofstream(image, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::pair<const char*, const char*> cases[] = {{"english", "Model: Unknown"}, {"chinese", "型号：未知"}};
    for (const auto& [language, line] : cases) {
        UseLanguage(language);
        m_boxes.texts.clear();
        CDlgEquipmentPromote dialog(CClientModel::Process());
        dialog.OnBrowse(QString::fromStdString(image));
        EXPECT_EQ(dialog.ModelType(), -1) << language;
        EXPECT_EQ(dialog.Info()->text(), QString::fromUtf8(line)) << language;
        EXPECT_EQ(m_boxes.texts.size(), 1u) << "the accepted names are told once";
    }
    UseLanguage("english");
}

// The upload and upgrade runs skip only a device that reports positions
// (its record names no video channel); an offline recorder is tried like
// any other.
TEST_F(DeviceCommandsTest, BatchRunsSkipPositionOnlyDevicesButNotOfflineRecorders)
{
    CVMgrDevice* model = CVMgrDevice::GetInstance();
    FillModelFromSimulator();
    model->FindDevice(6)->SetOnline(0);
    ASSERT_FALSE(model->FindDevice(6)->IsOnline());
    const QString skipped = QString::fromStdString(GetLangText(10544));

    // Both dialogs list device 8 while it is a recorder; it reports only
    // positions by the time of the runs (the lists offer no such device).
    const std::string image = s_dir->path().toStdString() + "/dvr-V12-offline.crc";
    {
        const std::vector<uint8_t> bytes = BuildUpgradeImage("V3.0", std::vector<uint8_t>(3000, 0x33));
        std::ofstream(image, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CDlgEquipmentPromote promote(CClientModel::Process());
    promote.OnBrowse(QString::fromStdString(image));
    ASSERT_EQ(promote.ModelType(), 0x6001);
    promote.AddDevices(3, 6);
    promote.AddDevices(3, 8);
    ASSERT_EQ(promote.List()->RowCount(), 2);
    CDlgUploadDevFile upload(CClientModel::Process(), 1);
    upload.m_nInitKind = 3;
    upload.m_nInitId = 6;
    upload.OnInitDialog();
    upload.AddDevices(3, 8);
    {
        uint32_t count = 0;
        const std::vector<uint8_t> records = s_sim->Vehicles().DeviceRecords(&count);
        for (uint32_t i = 0; i < count; ++i) {
            _tagDeviceInfo info;
            memcpy(&info, records.data() + i * sizeof(info), sizeof(info));
            if (info.deviceId == 8) {
                info.channelCount = 0;
                model->AddDevice(info);
            }
        }
    }
    ASSERT_TRUE(model->FindDevice(8) && model->FindDevice(8)->IsPositionOnly());
    ASSERT_FALSE(model->FindDevice(6)->IsOnline());
    m_boxes.texts.clear();
    promote.OnUpgrade();
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
    EXPECT_EQ(m_boxes.texts[0], "Every device has been upgraded.");
    EXPECT_TRUE(promote.List()->IsDone(0));
    EXPECT_EQ(Control("devfiles 9006").rfind("ok version=V3.0 ", 0), 0u);
    EXPECT_FALSE(promote.List()->IsDone(1));
    EXPECT_EQ(promote.List()->Row(1)->text(CDeviceBatchList::kState), skipped);
    EXPECT_EQ(Control("devfiles 9008").find("V3.0"), std::string::npos);

    const QString folder = s_dir->path() + "/offline";
    QDir().mkpath(folder);
    std::ofstream((folder + "/note.txt").toStdString()) << "note";
    upload.OnPickFolder(folder);
    m_boxes.texts.clear();
    upload.OnStart();
    EXPECT_TRUE(upload.IsRunning());
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
    EXPECT_EQ(m_boxes.texts[0], "Finished.");
    EXPECT_FALSE(upload.IsRunning());
    EXPECT_TRUE(upload.Devices()->IsDone(0));
    EXPECT_NE(Control("devfiles 9006").find("/random/offline/note.txt:4"), std::string::npos);
    EXPECT_FALSE(upload.Devices()->IsDone(1));
    EXPECT_EQ(upload.Devices()->Row(1)->text(CDeviceBatchList::kState), skipped);
    EXPECT_EQ(Control("devfiles 9008").find("note.txt"), std::string::npos);
    FillModelFromSimulator();
}

// The server refuses a file and a firmware upgrade for an offline device:
// nothing reaches it, its row says it is offline, and the closing message
// says how many devices took the order and how many were offline; back
// online, the next run sends only to it. In both languages.
TEST_F(DeviceCommandsTest, AnOfflineDeviceGetsNoFileAndNoFirmwareAndItsRowSaysSo)
{
    struct Online {
        ~Online() { Control("online 9006 on"); }
    } online;
    for (const char* language : {"english", "chinese"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        const QString offlineText =
            QString::fromStdString(GetErrorCodeText(MapServerResult(CSimDevices::kOfflineResult)));
        Control("online 9006 off");

        // Files: rec C takes the file, rec F is offline.
        const QString folder = s_dir->path() + "/away-" + language;
        QDir().mkpath(folder);
        std::ofstream((folder + "/plan.txt").toStdString()) << "plan";
        CDlgUploadDevFile upload(CClientModel::Process(), 1);
        upload.m_nInitKind = 3;
        upload.m_nInitId = 3;
        upload.OnInitDialog();
        upload.AddDevices(3, 6);
        upload.OnPickFolder(folder);
        m_boxes.texts.clear();
        upload.OnStart();
        ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
        // The one device not done was offline: no other rows to point to.
        EXPECT_EQ(m_boxes.texts[0], LangText(91248).arg(1).arg(2).arg(1));
        if (language[0] == 'e') {
            EXPECT_EQ(m_boxes.texts[0], "1 of 2 devices took the files; 1 offline, which got nothing.");
        }
        EXPECT_EQ(upload.Status()->text(), m_boxes.texts[0]);
        EXPECT_TRUE(upload.Devices()->IsDone(0));
        EXPECT_FALSE(upload.Devices()->IsDone(1));
        EXPECT_EQ(upload.Devices()->Row(1)->text(CDeviceBatchList::kState), offlineText);
        EXPECT_TRUE(upload.Devices()->Row(1)->text(CDeviceBatchList::kProgress).isEmpty());
        const std::string device = "/random/away-" + std::string(language) + "/plan.txt";
        EXPECT_NE(Control("devfiles 9003").find(device), std::string::npos);
        EXPECT_EQ(Control("devfiles 9006").find(device), std::string::npos);

        // Firmware: the same.
        const std::string version = std::string("V5.") + (language[0] == 'e' ? "1" : "2");
        const std::string image = s_dir->path().toStdString() + "/dvr-V12-away-" + language + ".crc";
        {
            const std::vector<uint8_t> bytes = BuildUpgradeImage(version, std::vector<uint8_t>(2000, 0x35));
            std::ofstream(image, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        CDlgEquipmentPromote promote(CClientModel::Process());
        promote.OnBrowse(QString::fromStdString(image));
        ASSERT_EQ(promote.ModelType(), 0x6001);
        promote.AddDevices(3, 3);
        promote.AddDevices(3, 6);
        ASSERT_EQ(promote.List()->RowCount(), 2);
        m_boxes.texts.clear();
        promote.OnUpgrade();
        ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
        EXPECT_EQ(m_boxes.texts[0], LangText(91249).arg(1).arg(2).arg(1));
        EXPECT_EQ(promote.Status()->text(), m_boxes.texts[0]);
        EXPECT_TRUE(promote.List()->IsDone(0));
        EXPECT_FALSE(promote.List()->IsDone(1));
        EXPECT_EQ(promote.List()->Row(1)->text(CDeviceBatchList::kState), offlineText);
        EXPECT_TRUE(promote.List()->Row(1)->text(CDeviceBatchList::kProgress).isEmpty());
        EXPECT_EQ(Control("devfiles 9003").rfind("ok version=" + version + " ", 0), 0u);
        EXPECT_EQ(Control("devfiles 9006").find(version), std::string::npos);

        // Back online: the next run upgrades only rec F, and all is done.
        Control("online 9006 on");
        m_boxes.texts.clear();
        promote.OnUpgrade();
        ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
        EXPECT_EQ(m_boxes.texts[0], LangText(39938));
        EXPECT_EQ(Control("devfiles 9006").rfind("ok version=" + version + " ", 0), 0u);
        Screenshot(upload, QString("CDlgUploadDevFile_offline_") + language);
    }
    UseLanguage("english");
    // The rows of offline devices read so.
    EXPECT_EQ(LangText(10541), "The device is offline: the server did not pass the order on (error 17).");
}

// Files named in Chinese, with blanks and at length reach the device under
// their own names; each file row then says how many devices took it.
TEST_F(DeviceCommandsTest, ChineseBlankAndLongFileNamesReachTheDevice)
{
    CFakeClock clock(1000);
    CScopedClock scoped(&clock);
    const QString folder = s_dir->path() + "/参数 文件";
    QDir().mkpath(folder);
    std::string longName;
    for (int i = 0; i < 38; ++i)
        longName += "长";
    longName += ".conf"; // the device path's whole 99 legacy bytes
    const std::vector<std::string> names = {"参数五.conf", "my maps.txt", longName};
    for (const std::string& name : names)
        std::ofstream((folder + "/").toStdString() + name) << name;
    CDlgUploadDevFile dialog(CClientModel::Process(), 1);
    dialog.m_nInitKind = 3;
    dialog.m_nInitId = 3;
    dialog.OnInitDialog();
    dialog.OnPickFolder(folder);
    ASSERT_EQ(dialog.FileRecords().size(), 3u);
    m_boxes.texts.clear();
    dialog.OnStart();
    ASSERT_TRUE(PumpUntil([&] {
        if (dialog.IsWaitingGap()) {
            clock.Advance(CDlgUploadDevFile::kGapMs);
            dialog.PollTimers();
        }
        return !m_boxes.texts.empty();
    }));
    EXPECT_EQ(m_boxes.texts[0], "Finished.");
    const std::string files = Control("devfiles 9003");
    for (const std::string& name : names)
        EXPECT_NE(files.find("/random/参数 文件/" + name + ":" + std::to_string(name.size())), std::string::npos)
            << files;
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(dialog.Files()->topLevelItem(row)->text(CDlgUploadDevFile::kFileState),
                  LangText(91243).arg(1).arg(1));
        EXPECT_EQ(dialog.Files()->topLevelItem(row)->text(CDlgUploadDevFile::kFileProgress), "100%");
    }
    EXPECT_EQ(dialog.Devices()->Row(0)->text(CDeviceBatchList::kState), "Took the files");
}

// A name the server's code page cannot carry is refused when it is chosen,
// with a message naming the file and the character, in both languages;
// nothing waits for an upload that cannot be.
TEST_F(DeviceCommandsTest, ANameTheCodePageCannotCarryIsRefusedAtOnce)
{
    const QString folder = s_dir->path() + "/车队";
    QDir().mkpath(folder);
    std::ofstream((folder + "/地图🚌.txt").toStdString()) << "map";
    std::ofstream((folder + "/kv5.conf").toStdString()) << "kv5";
    for (const char* language : {"english", "chinese"}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        m_boxes.texts.clear();
        CDlgUploadDevFile upload(CClientModel::Process(), 1);
        upload.m_nInitKind = 3;
        upload.m_nInitId = 3;
        upload.OnInitDialog();
        upload.OnPickFolder(folder);
        EXPECT_TRUE(upload.FileRecords().empty());
        ASSERT_EQ(m_boxes.texts.size(), 1u);
        EXPECT_TRUE(m_boxes.texts[0].startsWith(LangText(91240)));
        EXPECT_TRUE(m_boxes.texts[0].endsWith("车队/地图🚌.txt: 🚌 (U+1F68C)")) << m_boxes.texts[0].toStdString();
        m_boxes.texts.clear();
        upload.OnStart(); // nothing chosen: asks for a file, starts nothing
        EXPECT_FALSE(upload.IsRunning());

        CDlgUploadDevFile pos(CClientModel::Process(), 2);
        pos.OnInitDialog();
        m_boxes.texts.clear();
        pos.OnPickFile(folder + "/地图🚌.txt");
        EXPECT_TRUE(pos.FileRecords().empty());
        ASSERT_EQ(m_boxes.texts.size(), 1u);
        EXPECT_TRUE(m_boxes.texts[0].startsWith(LangText(91240)));
    }
    UseLanguage("english");
    EXPECT_EQ(Control("devfiles 9003").find("地图"), std::string::npos);
}

// The rows and the summary of a run agree: a file on the server is not
// "uploaded" to devices that did not take it, the summary points to no
// other rows when the only ones not done were offline, the headings name
// the progress and a stop asks about what runs.
TEST_F(DeviceCommandsTest, UploadRowsHeadingsAndSummaryAgree)
{
    struct Online {
        ~Online() { Control("online 9006 on"); }
    } online;
    Control("online 9006 off");
    const QString folder = s_dir->path() + "/one";
    QDir().mkpath(folder);
    std::ofstream((folder + "/kv5.conf").toStdString()) << "kv5";
    CDlgUploadDevFile upload(CClientModel::Process(), 1);
    upload.m_nInitKind = 3;
    upload.m_nInitId = 6;
    upload.OnInitDialog();
    EXPECT_EQ(upload.Devices()->headerItem()->text(CDeviceBatchList::kProgress), "Progress");
    EXPECT_EQ(upload.Files()->headerItem()->text(CDlgUploadDevFile::kFileProgress), "Progress");
    upload.OnPickFolder(folder);
    m_boxes.texts.clear();
    upload.OnStart();
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
    EXPECT_EQ(m_boxes.texts[0], "0 of 1 devices took the files; 1 offline, which got nothing.");
    QTreeWidgetItem* file = upload.Files()->topLevelItem(0);
    EXPECT_EQ(file->text(CDlgUploadDevFile::kFileState), "On the server; 0 of 1 devices took it");
    EXPECT_FALSE(upload.Devices()->IsDone(0));

    // A stop while the file goes on to a device names that, not an upgrade.
    Control("online 9006 on");
    Control("devresult 9006 upgrade silent");
    m_boxes.texts.clear();
    upload.OnStart();
    ASSERT_TRUE(
        PumpUntil([&] { return upload.Devices()->Row(0)->text(CDeviceBatchList::kState) == "Sending file 1"; }));
    m_boxes.answer = IDOK;
    upload.OnStart();
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "Files are being sent to the devices. Stop it?");
    EXPECT_FALSE(upload.IsRunning());

    // Firmware: the same summary for an offline device.
    Control("online 9006 off");
    const std::string image = s_dir->path().toStdString() + "/dvr-V12-one.crc";
    {
        const std::vector<uint8_t> bytes = BuildUpgradeImage("V6.1", std::vector<uint8_t>(2000, 0x36));
        std::ofstream(image, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CDlgEquipmentPromote promote(CClientModel::Process());
    EXPECT_EQ(promote.List()->headerItem()->text(CDeviceBatchList::kProgress), "Progress");
    promote.OnBrowse(QString::fromStdString(image));
    promote.AddDevices(3, 6);
    m_boxes.texts.clear();
    promote.OnUpgrade();
    ASSERT_TRUE(PumpUntil([&] { return !m_boxes.texts.empty(); }));
    EXPECT_EQ(m_boxes.texts[0], "0 of 1 devices were upgraded; 1 offline, which got nothing.");
}

// A file gone since it was chosen ends the run at once with a message that
// names it, for the files and for a firmware image alike.
TEST_F(DeviceCommandsTest, AFileGoneSinceItWasChosenEndsTheRunAtOnce)
{
    const QString folder = s_dir->path() + "/gone";
    QDir().mkpath(folder);
    const std::string path = (folder + "/参数五.conf").toStdString();
    std::ofstream(path) << "kv5";
    CDlgUploadDevFile upload(CClientModel::Process(), 1);
    upload.m_nInitKind = 3;
    upload.m_nInitId = 3;
    upload.OnInitDialog();
    upload.OnPickFolder(folder);
    ASSERT_EQ(upload.FileRecords().size(), 1u);
    std::filesystem::remove(path);
    m_boxes.texts.clear();
    upload.OnStart();
    EXPECT_FALSE(upload.IsRunning());
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "Failed:the file could not be opened: " + QString::fromStdString(path));
    EXPECT_EQ(upload.Status()->text(), m_boxes.texts[0]);

    QDir().mkpath(s_dir->path() + "/固件 文件夹");
    const std::string image = s_dir->path().toStdString() + "/固件 文件夹/dvr-V12-gone.crc";
    {
        const std::vector<uint8_t> bytes = BuildUpgradeImage("V6.2", std::vector<uint8_t>(2000, 0x37));
        std::ofstream(image, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CDlgEquipmentPromote promote(CClientModel::Process());
    promote.OnBrowse(QString::fromStdString(image));
    ASSERT_EQ(promote.ModelType(), 0x6001); // a Chinese path is read
    promote.AddDevices(3, 3);
    std::filesystem::remove(image);
    m_boxes.texts.clear();
    promote.OnUpgrade();
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "Failed:the file could not be opened: " + QString::fromStdString(image));
    EXPECT_EQ(promote.Status()->text(), m_boxes.texts[0]);
}

TEST_F(DeviceCommandsTest, RecorderAndUpgradeWindowsInBothLanguages)
{
    for (const char* language : {"english", "chinese"}) {
        UseLanguage(language);
        const QString suffix = QString("_") + language;
        {
            CVMgrDevice copy;
            CVMgrDevice::GetInstance()->CopyTo(&copy);
            std::list<int> ids;
            CDlgPrarmerConfDevSel picker(CClientModel::Process().devices);
            picker.SetCallerList(&ids);
            picker.SetDevManager(&copy);
            picker.OnInitDialog();
            Screenshot(picker, "CDlgPrarmerConfDevSel" + suffix);
            picker.OnCancel();
        }
        CDlgParamerConf conf(CClientModel::Process());
        conf.m_nDevId = 8;
        conf.OnInitDialog();
        ASSERT_TRUE(PumpUntil([&] { return conf.PageWindow() != nullptr; }));
        Screenshot(conf, "CDlgParamerConf" + suffix);
        std::list<int> targets{3, 8};
        CDlgParamerMutConf several(CClientModel::Process());
        several.SetDeviceList(&targets);
        several.SetConfigFiles(conf.OutgoingPath());
        several.OnInitDialog();
        Screenshot(several, "CDlgParamerMutConf" + suffix);
        several.OnClose();
        CDlgUploadDevFile upload(CClientModel::Process(), 1);
        upload.m_nInitKind = 2;
        upload.m_nInitId = 1;
        upload.OnInitDialog();
        Screenshot(upload, "CDlgUploadDevFile" + suffix);
        upload.OnClose();
        CDlgEquipmentPromote promote(CClientModel::Process());
        promote.AddDevices(3, 3);
        Screenshot(promote, "CDlgEquipmentPromote" + suffix);
        EXPECT_FALSE(promote.windowTitle().isEmpty());
    }
    UseLanguage("english");
}

// The JT/T 808 text goes to terminals only: a mixed group, a recorder chosen
// alone and the dialog's picker list no recorder; a listed terminal whose
// record says recorder by the time of the send gets nothing and a history
// line that says why, and a text no device took stays in its edit.
TEST_F(DeviceCommandsTest, TheTerminalTextListsOnlyTerminalsAndSaysWhyARecorderGetsNothing)
{
    // The dialog starts from the flags of the last send; this test chooses its own.
    CDlgJT808SendTextInfo::ResetLastFlags();
    CDlgJT808SendTextInfo dialog(CClientModel::Process());
    dialog.m_nInitKind = 3;
    dialog.m_nInitId = 3; // a recorder alone
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.Rows().RowCount(), 0);
    dialog.AddDevices(1, 0); // the whole fleet, as a drop of the root gives it
    std::set<int> listed;
    for (int row = 0; row < dialog.Rows().RowCount(); ++row)
        listed.insert(dialog.Rows().DeviceOfRow(row));
    EXPECT_EQ(listed, (std::set<int>{1, 2, 5}));
    EXPECT_EQ(PickerOffers([&] { dialog.OnSelectDevices(); }), (std::set<int>{1, 2, 5}));

    const std::string before = Control("devtexts 9002");
    ChangeDeviceType(2, 0x6001);
    dialog.TextEdit()->setText("kinds");
    dialog.FlagBox(jt808::kTextDisplay)->setChecked(true);
    dialog.OnOK();
    EXPECT_TRUE(WaitControl("devtexts 9001", "0x8300/4:kinds"));
    EXPECT_TRUE(WaitControl("devtexts 9005", "0x8300/4:kinds"));
    const QString history = dialog.History()->toPlainText();
    EXPECT_TRUE(history.contains("term B is not a JT/T 808 terminal: nothing is sent to it.")) << history.toStdString();
    EXPECT_TRUE(history.endsWith("\nkinds"));
    EXPECT_EQ(Control("devtexts 9002"), before);

    // Only the changed device left: nothing shows as sent.
    dialog.OnDeleteAll();
    dialog.AddDevice(1);
    ChangeDeviceType(1, 0x6101);
    dialog.TextEdit()->setText("nobody");
    dialog.OnOK();
    EXPECT_FALSE(dialog.History()->toPlainText().contains("\nnobody"));
    EXPECT_TRUE(dialog.History()->toPlainText().endsWith("term A is not a JT/T 808 terminal: nothing is sent to it."));
    EXPECT_EQ(dialog.TextEdit()->text(), "nobody");
    FillModelFromSimulator();
    const std::string log = Control("cmdlog");
    EXPECT_EQ(log.find("9001:0x8300", log.rfind("9005:0x8300")), std::string::npos);
}

// The JT/T 808 text opened on a selection that holds no terminal says why
// its list is empty, in the history and in each language; one opened on a
// terminal lists it and says nothing.
TEST_F(DeviceCommandsTest, TheTerminalTextOpenedOnNoTerminalSaysWhyItsListIsEmpty)
{
    struct Case {
        const char* language;
        int kind, id;
        const char* line; // empty: the history stays empty
    };
    const Case cases[] = {
        {"english", 3, 3, "rec C is not a JT/T 808 terminal: nothing is sent to it."},
        {"english", 2, 99,
         "The selection in the device tree holds no JT/T 808 terminal: this text goes to terminals only."},
        {"english", 3, 1, ""},
        {"chinese", 3, 3, "rec C不是JT/T 808终端，不向其发送任何内容。"},
        {"chinese", 2, 99, "设备树中所选的不含JT/T 808终端：此文字只发送给终端。"},
    };
    for (const Case& c : cases) {
        UseLanguage(c.language);
        CDlgJT808SendTextInfo dialog(CClientModel::Process());
        dialog.m_nInitKind = c.kind;
        dialog.m_nInitId = c.id;
        dialog.OnInitDialog();
        const QString history = dialog.History()->toPlainText();
        const QString line = QString::fromUtf8(c.line);
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.kind) + "/" + std::to_string(c.id));
        if (line.isEmpty()) {
            EXPECT_EQ(dialog.Rows().RowCount(), 1);
            EXPECT_TRUE(history.isEmpty()) << history.toStdString();
        } else {
            EXPECT_EQ(dialog.Rows().RowCount(), 0);
            EXPECT_TRUE(history.endsWith("\n" + line)) << history.toStdString();
            EXPECT_EQ(history.count('\n'), 1) << "one entry: the time and the line";
        }
        EXPECT_TRUE(m_boxes.texts.empty()) << "no box waits for the operator";
    }
    UseLanguage("english");
}

// Every list and picker of a command offers only the devices that can take
// its order: terminals for the JT/T 808 messages, recorders for files,
// firmware, SMS, traffic, disk and motion; the Devices menu's picker asks
// again when the tree's device cannot take the command.
TEST_F(DeviceCommandsTest, EveryCommandPickerOffersOnlyTheDevicesThatTakeItsOrder)
{
    const std::set<int> terminals{1, 2, 5}, recorders{3, 4, 6, 7, 8};
    auto idsOf = [](QTreeWidget* list) {
        std::set<int> ids;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            ids.insert(list->topLevelItem(row)->data(0, Qt::UserRole).toInt());
        return ids;
    };
    struct Selection : IDeviceDialogsHost {
        std::pair<int, int> selected{0, 0};
        std::pair<int, int> DeviceTreeSelection() override { return selected; }
    } tree;
    CDeviceDialogs dialogs(CClientModel::Process(), &tree);
    QMainWindow window;
    dialogs.SetParent(&window);
    CDeviceCommandMenu* menu = CDeviceCommandMenu::Install(&window, &dialogs);
    ASSERT_NE(menu, nullptr);
    // The Devices menu's one-device command with the tree's device of the
    // other kind.
    auto menuPicker = [&](devmenu::Command command, int treeDevice) {
        tree.selected = {3, treeDevice};
        return PickerOffers([&] { menu->Trigger(command); });
    };

    struct Case {
        const char* name;
        std::function<std::set<int>()> listed;
        std::set<int> wanted;
    } cases[] = {
        {"areas: rows",
         [&] {
             CDlgJt808ZoneLineDelete zones(CClientModel::Process());
             for (int id = 1; id <= 8; ++id)
                 zones.AddDevice(id);
             zones.OnInitDialog();
             return idsOf(zones.Devices());
         },
         terminals},
        {"areas: picker",
         [&] {
             CDlgJt808ZoneLine zones(CClientModel::Process());
             return PickerOffers([&] { zones.OnSelectDevices(); });
         },
         terminals},
        {"files: rows",
         [&] {
             CDlgUploadDevFile upload(CClientModel::Process(), 1);
             upload.AddDevices(1, 0);
             return idsOf(upload.Devices());
         },
         recorders},
        {"files: picker",
         [&] {
             CDlgUploadDevFile upload(CClientModel::Process(), 1);
             return PickerOffers([&] { upload.OnSelectDevices(); });
         },
         recorders},
        {"firmware: rows",
         [&] {
             CDlgEquipmentPromote promote(CClientModel::Process());
             promote.AddDevices(2, 1);
             return idsOf(promote.List());
         },
         recorders},
        {"SMS: rows",
         [&] {
             DevLoginMemory memory{true, "op", "1234"};
             CDlgDevSendMessage sms(CClientModel::Process());
             sms.SetLoginMemory(&memory);
             sms.AddDevices(1, 0);
             return idsOf(sms.List());
         },
         recorders},
        {"traffic: rows",
         [&] {
             return ReadModal(
                 [&] {
                     dialogs.RunDev3gFlow({1, 2, 3, 4, 5, 6, 7, 8});
                 },
                 [](QDialog* modal) {
                     std::set<int> shown;
                     if (auto* table = dynamic_cast<CDlgDev3gFlowStatistic*>(modal))
                         for (const auto& [id, info] : table->m_devices)
                             shown.insert(id);
                     return shown;
                 });
         },
         recorders},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.listed(), c.wanted) << c.name;
    using devmenu::Command;
    for (Command command :
         {Command::ZoneLine, Command::ZoneLineDelete, Command::DriverIdentity, Command::TerminalControl,
          Command::VehicleControl, Command::CallBack, Command::LocationTrack, Command::AckAlarm})
        EXPECT_EQ(menuPicker(command, 3), terminals) << static_cast<int>(command);
    for (Command command : {Command::FormatDisk, Command::FlowConfig, Command::Motion, Command::SmsModNum})
        EXPECT_EQ(menuPicker(command, 1), recorders) << static_cast<int>(command);
    // A command for any device keeps the tree's device: no picker.
    EXPECT_EQ(menuPicker(Command::ModifyVehiInfo, 3), std::set<int>{});

    // A firmware order for one device of the other kind says why; one the
    // menu is handed directly too, and nothing is run.
    m_boxes.texts.clear();
    CDlgEquipmentPromote promote(CClientModel::Process());
    promote.AddDevices(3, 1);
    ASSERT_EQ(m_boxes.texts.size(), 1u);
    EXPECT_EQ(m_boxes.texts[0], "term A is not a recorder: nothing is sent to it.");
    menu->Run(Command::FormatDisk, 3, 2);
    menu->Run(Command::CallBack, 3, 4);
    ASSERT_EQ(m_boxes.texts.size(), 3u);
    EXPECT_EQ(m_boxes.texts[1], "term B is not a recorder: nothing is sent to it.");
    EXPECT_EQ(m_boxes.texts[2], "rec D is not a JT/T 808 terminal: nothing is sent to it.");
    dialogs.SetParent(nullptr);
}
