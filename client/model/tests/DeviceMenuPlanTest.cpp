/*
 * Plans the right-click menu of a tree item from its state and a configuration, and compares the
 * commands, in order, with the ones expected. The same suite checks the bytes of JT/T 808 message
 * bodies and the length limits of two fixed buffers. A second suite fills the process-wide device
 * model with a few devices and reads back group rates, damaged rows and disk alarm texts. That
 * suite shares one set of language texts and empties the model before and after a test.
 */
#include "client/model/DeviceMenuPlan.h"

#include "base/CodePage.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/tests/TestLanguage.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/DevInfoRows.h"
#include "client/model/DeviceMenuCommands.h"
#include "client/model/tests/TestRecords.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using namespace devcmd;

using devmenu::ItemKind;
using devmenu::MenuState;
using devmenu::PlanCommands;
using devmenu::PlanMenu;

// Looks anywhere in the list, for the checks that a command is absent whatever its place.
bool Has(const std::vector<int>& commands, int command)
{
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// Only the switches listed here become 1. Others, such as map_hide_all or the two behind the
// vehicle summary, keep their defaults, and the tests set them on copies.
CUIConfig AllOn()
{
    CUIConfig c;
    // The loop writes through pointers to the members, so a new switch has to be added to this
    // list before the "all switched on" rows can show its item.
    for (int* key : {&c.UI_DevTreeControl_MenuSendTTS,
                     &c.UI_DevTreeControl_MenuSendText,
                     &c.UI_DevTreeControl_MenuOIL_Stop,
                     &c.UI_DevTreeControl_MenuPower_Stop,
                     &c.UI_DevTreeControl_MenuOIL,
                     &c.UI_DevTreeControl_MenuPower,
                     &c.UI_DevTreeControl_MenuReboot,
                     &c.UI_DevTreeControl_MenuFactory,
                     &c.UI_DevTreeControl_MenuPromote,
                     &c.UI_DevTreeControl_MenuConfig,
                     &c.UI_DevTreeControl_MenuGpsInterval,
                     &c.UI_DevTreeControl_MenuFram,
                     &c.UI_DevTreeControl_MenuInfo,
                     &c.UI_DevTreeControl_MenuChMotionConfig,
                     &c.UI_DevTreeControl_MenuOIL_IntellStop,
                     &c.UI_DevTreeControl_MenuPower_IntellStop,
                     &c.UI_DevTreeControl_MenuFormatDisk,
                     &c.UI_DevTreeControl_MenuFormatDisk1,
                     &c.UI_DevTreeControl_MenuFormatDisk2,
                     &c.UI_DevTreeControl_MenuTransitFile,
                     &c.UI_DevTreeControl_MenuModifyVehiInfo,
                     &c.UI_DevTreeControl_MenuGroupOnlineStaInfo,
                     &c.UI_DevTreeControl_MenuDevMaintenanceManage,
                     &c.UI_DevTreeControl_MenuDevTreePolling,
                     &c.UI_DevTreeControl_MenuItemUserDef,
                     &c.UI_JiaXiao_Open,
                     &c.position_focus_support})
        *key = 1;
    return c;
}

TEST(DeviceMenuPlan, ItemKindsAndSwitches)
{
    const CUIConfig on = AllOn();
    // The loop below compares the address of this object, not its content, to tell the rows that
    // are checked whole. Another configuration with equal values would not count as this one.
    CUIConfig off;
    // Copied from the full set, so an item that disappears does so because of map_hide_all alone.
    CUIConfig hideMap = on;
    hideMap.map_hide_all = 1;
    // Both flags are set together, and the summary command is expected just in the row that also
    // has map type 1.
    CUIConfig summary = on;
    summary.label_client_control = 1;
    summary.map_show_vehicle_simple_data = 1;

    // Each state below is copied from a plainer one and changes few fields, so a failing row
    // points at those fields.
    MenuState device;
    device.kind = ItemKind::Device;
    MenuState subscribed = device;
    subscribed.inRunningSubscription = true;
    subscribed.monitorChecked = true;
    MenuState busy = device;
    // Playing, talking and listening each turn a start command into its stop command. The
    // maintenance flag adds nothing here, since the row runs with every switch off.
    busy.playing = busy.talking = busy.listening = busy.inMaintenance = true;
    MenuState jt808 = device;
    jt808.devType = devmenu::kJT808DeviceType;
    MenuState channel;
    channel.kind = ItemKind::Channel;
    MenuState recording = channel;
    recording.recording = recording.hasRecordFile = recording.playing = true;
    MenuState group;
    group.kind = ItemKind::Group;
    MenuState mapGroup = group;
    mapGroup.mapType = 1;

    struct Case {
        const char* what;
        MenuState state;
        const CUIConfig* config;
        // The expected commands in menu order. For some device rows this is just the beginning of
        // the menu, as the loop decides.
        std::vector<int> commands;
    } cases[] = {
        {"device, nothing switched on", device, &off, {kPlay, kMonitor, kShowOnMap, kTalk, kListen}},
        {"device, all switched on",
         device,
         &on,
         {kPlay,
          kMonitor,
          kShowOnMap,
          kTalk,
          kListen,
          kUserProgram,
          kSendText,
          kSendSpeech,
          kOilCutOff,
          kIntelligentOilCutOff,
          kOilRestore,
          kPowerCutOff,
          kIntelligentPowerCutOff,
          kPowerRestore,
          kFormatDisk,
          kFormatDisk1,
          kFormatDisk2,
          kReboot,
          kFactoryReset,
          kDevInfo,
          kModifyVehicle,
          kPromote,
          kUploadFile,
          kTerminalUpgrade,
          kParamConfig,
          kSmsReboot,
          kSmsServerAddress,
          kSmsNetworkSwitch,
          kSmsCentreNumber,
          kSmsAlarmNumber,
          kGpsInterval,
          kSuspendOperation}},
        {"subscribed device", subscribed, &on, {kPlay, kStopMonitoring, kHideFromMap, kPositionFocus}},
        {"subscribed device without map items", subscribed, &hideMap, {kPlay, kTalk}},
        {"unsubscribed device without map items", device, &hideMap, {kPlay, kTalk}},
        {"busy device", busy, &off, {kStop, kMonitor, kShowOnMap, kStopTalk, kStopListen}},
        {"JT/T 808 terminal", jt808, &on, {kPlay,           kMonitor,         kShowOnMap,     kTalk,
                                           kListen,         kUserProgram,     kJT808Position, kJT808Track,
                                           kJT808StopTrack, kJT808AlarmAck,   kJT808Text,     kJT808Control,
                                           kJT808Vehicle,   kJT808CallBack,   kJT808Driver,   kJT808Zones,
                                           kJT808Lines,     kDevInfo,         kModifyVehicle, kParamConfig,
                                           kGpsInterval,    kSuspendOperation}},
        {"channel", channel, &on, {kPlay, kListen, kUserProgram, kRecordStart, kMotionDetect}},
        {"recorded channel", recording, &off, {kStop, kListen, kRecordStop, kRecordFile}},
        {"group",
         group,
         &on,
         {kAddToMonitoring, kMonitor, kStopMonitoring, kShowOnMap, kHideFromMap, kTreePolling, kSendText, kSendSpeech,
          kGroupStatistics}},
        {"group without map items", group, &hideMap, {kTreePolling, kSendText, kSendSpeech, kGroupStatistics}},
        {"group on a map of type 1",
         mapGroup,
         &summary,
         {kAddToMonitoring, kMonitor, kStopMonitoring, kShowOnMap, kHideFromMap, kTreePolling, kSendText, kSendSpeech,
          kGroupStatistics, kVehicleSummary}},
    };
    for (const Case& c : cases) {
        const std::vector<int> commands = PlanCommands(PlanMenu(c.state, *c.config));
        // A device row with at most five commands and a configuration other than `off` is a
        // prefix. That covers the subscribed and hideMap rows with 4, 2 and 2 commands, while the
        // full device row with 32 and the terminal row with 22 are compared whole. The size is
        // asserted first because the iterator range would otherwise run past the end.
        if (c.commands.size() <= 5 && c.state.kind == ItemKind::Device && c.config != &off) {
            // Only the head of the menu is checked.
            ASSERT_GE(commands.size(), c.commands.size()) << c.what;
            EXPECT_EQ(std::vector<int>(commands.begin(), commands.begin() + c.commands.size()), c.commands) << c.what;
        } else {
            EXPECT_EQ(commands, c.commands) << c.what;
        }
    }
    // With map_hide_all a device outside the subscription has no monitoring
    // items at all.
    for (const CUIConfig* config : {&hideMap}) {
        // The table row for this pair looks at the first two commands only, so a monitoring item
        // further down would pass there. Here the whole list is searched.
        const auto commands = PlanCommands(PlanMenu(device, *config));
        for (int monitoring : {kMonitor, kStopMonitoring, kShowOnMap, kHideFromMap, kPositionFocus})
            EXPECT_FALSE(Has(commands, monitoring)) << monitoring;
    }
    // A JT/T 808 terminal never gets the other devices' commands.
    const auto terminal = PlanCommands(PlanMenu(jt808, on));
    // The exact row in the table implies this already. The separate list still fails if someone
    // widens that row with a command from the other devices.
    for (int other : {kOilCutOff, kOilRestore, kPowerCutOff, kPowerRestore, kFormatDisk, kFormatDisk1, kFormatDisk2,
                      kReboot, kFactoryReset, kSmsReboot, kSmsServerAddress, kSmsNetworkSwitch, kSmsCentreNumber,
                      kSmsAlarmNumber, kSendSpeech, kSendText, kPromote, kUploadFile, kTerminalUpgrade})
        EXPECT_FALSE(Has(terminal, other)) << other;
    // The summary item is checked as its setting is.
    const devmenu::MenuPlan plan = PlanMenu(mapGroup, summary);
    // back() works because the summary is the group's last item. An item planned after it would
    // make this line read the wrong entry.
    EXPECT_TRUE(plan.back().checked);
    // Sub-menus and separators of a device.
    const devmenu::MenuPlan devicePlan = PlanMenu(device, on);
    // Indexes into the plan count separators, which the command list leaves out: entry 3 is a
    // separator, while command 3 of the same menu is kTalk.
    EXPECT_EQ(devicePlan.back().kind, devmenu::MenuEntry::SubMenu);
    EXPECT_EQ(devicePlan.back().textId, 80126);
    EXPECT_EQ(devicePlan[1].textId, 16064);
    EXPECT_EQ(devicePlan[3].kind, devmenu::MenuEntry::Separator);
    // Every item is named by a language text (no fixed word left in either
    // language), and the position-interval item as the window it opens.
    for (const devmenu::MenuPlan& menu : {devicePlan, PlanMenu(group, on), PlanMenu(jt808, on)})
        for (const devmenu::MenuEntry& entry : menu) {
            // A separator has neither a command nor a text to check.
            if (entry.kind == devmenu::MenuEntry::Separator)
                continue;
            EXPECT_NE(0, entry.textId) << entry.command;
            EXPECT_TRUE(entry.text.empty()) << entry.command << " " << entry.text;
            // The two ids are compared only where the item occurs. That it occurs at all is proved
            // by the table rows above.
            if (entry.command == kSendSpeech) {
                EXPECT_EQ(80225, entry.textId) << "send speech";
            }
            if (entry.command == kGpsInterval) {
                EXPECT_EQ(83410, entry.textId) << "the title of the position interval window";
            }
        }
}

TEST(DeviceMenuPlan, JT808BodiesAndTheControlPassword)
{
    // Texts are converted to the legacy code page, so it has to be set before the bodies are made.
    // The expected bytes d6 d0 ce c4 are GBK.
    ASSERT_TRUE(SetLegacyCodePage("GBK"));
    // Two bytes for 30 (00 1e), then four for 3600 (00 00 0e 10), high byte first. The length is
    // given to std::string because the literal contains NUL bytes.
    EXPECT_EQ(devmenu::JT808TrackBody(30, 3600), std::string("\x00\x1e\x00\x00\x0e\x10", 6));
    EXPECT_EQ(devmenu::JT808StopTrackBody(), std::string(2, '\0'));
    EXPECT_EQ(devmenu::JT808AlarmAckBody(0x01020304), std::string("\x00\x00\x01\x02\x03\x04", 6));
    // A Chinese text: its legacy bytes and the NUL count.
    const std::string body = devmenu::JT808LeadTextBody(1, "\xe4\xb8\xad\xe6\x96\x87"); // two characters
    EXPECT_EQ(body, std::string("\x01\xd6\xd0\xce\xc4\x00", 6));
    _tagJT808ConfigData data;
    // The body is one lead byte, four text bytes and the NUL, 6 in all, and it must arrive byte
    // for byte with that length.
    ASSERT_TRUE(devmenu::MakeJT808Config(0x8105, body, &data));
    EXPECT_EQ(data.messageId, 0x8105u);
    EXPECT_EQ(data.bodyLength, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.body), 6), body);
    EXPECT_EQ(data.body[6], 0);
    EXPECT_TRUE(devmenu::MakeJT808Config(0x8400, std::string(1024, 'x'), &data));
    // A marker unlike 0x8400, so a refused call that had already written the message id would be
    // noticed.
    data.messageId = 7;
    EXPECT_FALSE(devmenu::MakeJT808Config(0x8400, std::string(1025, 'x'), &data)) << "beyond 1024 bytes";
    EXPECT_EQ(data.messageId, 7u) << "nothing filled";

    char field[260];
    std::string password;
    // Each character takes three bytes in UTF-8 but two in GBK, so 130 of them need exactly the
    // 260 bytes of the field and leave no room for the NUL.
    for (int i = 0; i < 130; ++i)
        password += "\xe4\xb8\xad"; // 260 legacy bytes
    devmenu::MakePasswordField(password, field);
    // With one byte kept for the NUL, 259 remain. That would split the last character, so 129
    // characters or 258 bytes stay.
    EXPECT_EQ(strlen(field), 258u) << "cut on a character boundary, NUL kept";
}

class DevInfoRowsTest : public ::testing::Test {
protected:
    // Every text id reads "T<id>".
    static void SetUpTestSuite()
    {
        // The process id keeps test processes running at the same time from writing into each
        // other's folder.
        const std::string folder = ::testing::TempDir() + "devinfo_lang_" + std::to_string(getpid());
        std::filesystem::create_directories(folder);
        std::ofstream out(folder + "/texts.txt");
        for (int id : {80118, 80095, 80288, 80290, 63012, 63014, 80291, 80293, 80033, 80035, 20012, 80105, 80106, 80133,
                       80107, 80108, 80109, 80137})
            out << id << "=T" << id << "\n";
        // Closing flushes the texts to disk before CTestLanguage is given the folder.
        out.close();
        s_texts = new CTestLanguage(folder);
    }
    static void TearDownTestSuite()
    {
        delete s_texts;
        s_texts = nullptr;
    }
    // Created once for the suite and deleted after its last test, so the tests must not change it.
    static inline CTestLanguage* s_texts = nullptr;
    void SetUp() override
    {
        m_model = CVMgrDevice::GetInstance();
        // The singleton lives on between tests, so settings and devices are both reset here.
        m_model->SetSettings({});
        m_model->ClearAll();
    }
    void TearDown() override { m_model->ClearAll(); }
    // Names and numbers follow from the id: device 6 is "bus 6" with number 9006. The returned
    // object belongs to the model and is not to be used after ClearAll.
    CVDvsDevice* Add(int id, int group, int online)
    {
        m_model->AddDevice(MakeDevice(id, "bus " + std::to_string(id), std::to_string(9000 + id), group, online, 4));
        return m_model->FindDevice(id);
    }
    // Replaces the whole service record. Fields not set here are zero.
    static void Service(CVDvsDevice* device, int damage, int seconds, bool maintenance)
    {
        _tagVehicleOnline record{};
        record.damageState = damage;
        record.duration = seconds;
        record.maintenance = maintenance ? 1 : 0;
        device->SetServiceRecord(record);
    }
    CVMgrDevice* m_model = nullptr;
};

TEST_F(DevInfoRowsTest, GroupRatesDamagedDaysAndDiskAlarmTexts)
{
    // Every device in maintenance, and an empty group: both rates 100.
    Service(Add(1, 5, 0), 2, 10, true);
    Service(Add(2, 5, 1), 1, 0, true);
    // Both rates are 100 when no device is in service, so one cannot be computed as 100 minus the
    // other.
    devinfo::GroupSummary all = devinfo::SummarizeGroup(*m_model, 5);
    EXPECT_EQ(all.maintenance, 2);
    EXPECT_DOUBLE_EQ(all.intactRate, 100);
    EXPECT_DOUBLE_EQ(all.damagedRate, 100);
    EXPECT_NE(all.countsText.find(":100.00% /"), std::string::npos) << all.countsText;
    EXPECT_DOUBLE_EQ(devinfo::SummarizeGroup(*m_model, 77).damagedRate, 100);

    // One second short of two days shows 1; state 3 its own text; online
    // damaged devices are listed too, maintained ones not.
    Service(Add(3, 6, 0), 2, 2 * 86400 - 1, false);
    Service(Add(4, 6, 1), 3, 0, false);
    Service(Add(5, 6, 0), 1, 0, false);
    // Device 3 has been damaged for 172799 seconds, which is 1 whole day of 86400. Device 5 has
    // damage state 1 and is left out, so two rows remain.
    const auto rows = devinfo::DamagedRows(*m_model, 6);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].columns, (std::vector<std::string>{"1", "bus 3", "", "T80118 1"}));
    EXPECT_EQ(rows[1].columns[3], "T80095");
    // Group -1 takes in every group, and devices 3 and 4 are still the only ones listed.
    EXPECT_EQ(devinfo::DamagedRows(*m_model, -1).size(), 2u) << "device 1 is in maintenance";

    // A status time and status word 1 of 0, every class shown: 80288 then 63012.
    CVDvsDevice* disk = Add(6, 7, 1);
    // Word 0 raises two alarms because bits 8 and 30 mean an alarm when they are clear. The number
    // has to be 9006 to match device 6.
    disk->ApplyStatus(MakeStatus("9006", PackTime(2026, 5, 1, 8, 0, 0), 0), false, false);
    EXPECT_EQ(devinfo::DiskAlarmText(*disk, {}), "T80288T63012");
    const auto diskRows = devinfo::DiskAlarmRows(*m_model, 7, {});
    ASSERT_EQ(diskRows.size(), 1u);
    EXPECT_EQ(diskRows[0].columns[3], "T20012") << "online";
    // The status word of this device is also 0. Without the check of the time it would read as two
    // alarms.
    EXPECT_EQ(devinfo::DiskAlarmText(*Add(8, 7, 1), {}), "") << "no status time";
}

} // namespace
