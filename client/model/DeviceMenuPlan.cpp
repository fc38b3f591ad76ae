/*
 * Plans the context menu of a tree row as plain data and builds the byte bodies of JT/T 808
 * messages. PlanMenu chooses a planner by the row's kind; each planner appends entries in display
 * order, reading the row's state and the configuration without changing either. PlanCommands
 * flattens a finished plan to its command ids. Separately, the body functions return byte strings
 * in the form that MakeJT808Config copies into a fixed-size record.
 */
#include "client/model/DeviceMenuPlan.h"

#include "base/CodePage.h"
#include "client/core/CUIConfig.h"
#include "client/model/DeviceMenuCommands.h"

#include <cstring>

namespace devmenu {
namespace {

// Leaves kind at MenuEntry's default, which has to be Command for Collect to pick up the id.
MenuEntry Cmd(int command, int textId)
{
    MenuEntry e;
    e.command = command;
    e.textId = textId;
    return e;
}

MenuEntry Sep()
{
    MenuEntry e;
    e.kind = MenuEntry::Separator;
    return e;
}

// The submenu's own entry gets no command id; only its children carry them.
MenuEntry Sub(int textId, std::vector<MenuEntry> children)
{
    MenuEntry e;
    e.kind = MenuEntry::SubMenu;
    e.textId = textId;
    e.children = std::move(children);
    return e;
}

void PlanDevice(const MenuState& s, const CUIConfig& c, MenuPlan* plan)
{
    const bool jt808 = s.devType == kJT808DeviceType;
    plan->push_back(s.playing ? Cmd(devcmd::kStop, 80113) : Cmd(devcmd::kPlay, 80112));
    // A subscribed device with the map hidden still gets the separator, while an unsubscribed one
    // gets nothing here. With the map shown, an idle unsubscribed device starts with kPlay,
    // kMonitor, kShowOnMap and a separator.
    if (s.inRunningSubscription) {
        if (!c.map_hide_all) {
            plan->push_back(Cmd(devcmd::kStopMonitoring, 16065));
            plan->push_back(s.monitorChecked ? Cmd(devcmd::kHideFromMap, 80123) : Cmd(devcmd::kShowOnMap, 80122));
            if (c.position_focus_support)
                plan->push_back(Cmd(devcmd::kPositionFocus, 84200));
        }
        plan->push_back(Sep());
    } else if (!c.map_hide_all) {
        plan->push_back(Cmd(devcmd::kMonitor, 16064));
        plan->push_back(Cmd(devcmd::kShowOnMap, 80122));
        plan->push_back(Sep());
    }
    // Talking and listening are separate states, each swapping its start command for its stop
    // command, so both stop commands can appear together.
    plan->push_back(s.talking ? Cmd(devcmd::kStopTalk, 16016) : Cmd(devcmd::kTalk, 16015));
    plan->push_back(s.listening ? Cmd(devcmd::kStopListen, 16067) : Cmd(devcmd::kListen, 16066));
    if (c.UI_DevTreeControl_MenuItemUserDef) {
        plan->push_back(Sep());
        plan->push_back(Cmd(devcmd::kUserProgram, 99001));
    }
    plan->push_back(Sep());
    // The device type selects one of two command sets. The first is filtered item by item through
    // the configuration; the JT/T 808 set is added whole, whatever those switches say.
    if (!jt808) {
        if (c.UI_DevTreeControl_MenuSendText)
            plan->push_back(Cmd(devcmd::kSendText, 16076));
        if (c.UI_DevTreeControl_MenuSendTTS)
            plan->push_back(Cmd(devcmd::kSendSpeech, 80225));
        if (c.UI_DevTreeControl_MenuOIL) {
            if (c.UI_DevTreeControl_MenuOIL_Stop)
                plan->push_back(Cmd(devcmd::kOilCutOff, 16070));
            if (c.UI_DevTreeControl_MenuOIL_IntellStop)
                plan->push_back(Cmd(devcmd::kIntelligentOilCutOff, 80329));
            // Restoring depends on the outer switch alone, so it is offered even with both ways of
            // cutting off switched off. The power block follows the same pattern.
            plan->push_back(Cmd(devcmd::kOilRestore, 16071));
        }
        if (c.UI_DevTreeControl_MenuPower) {
            if (c.UI_DevTreeControl_MenuPower_Stop)
                plan->push_back(Cmd(devcmd::kPowerCutOff, 16072));
            if (c.UI_DevTreeControl_MenuPower_IntellStop)
                plan->push_back(Cmd(devcmd::kIntelligentPowerCutOff, 80330));
            plan->push_back(Cmd(devcmd::kPowerRestore, 16073));
        }
        if (c.UI_DevTreeControl_MenuFormatDisk)
            plan->push_back(Cmd(devcmd::kFormatDisk, 80175));
        if (c.UI_DevTreeControl_MenuFormatDisk1)
            plan->push_back(Cmd(devcmd::kFormatDisk1, 80186));
        if (c.UI_DevTreeControl_MenuFormatDisk2)
            plan->push_back(Cmd(devcmd::kFormatDisk2, 80187));
        if (c.UI_DevTreeControl_MenuReboot)
            plan->push_back(Cmd(devcmd::kReboot, 16074));
        if (c.UI_DevTreeControl_MenuFactory)
            plan->push_back(Cmd(devcmd::kFactoryReset, 16075));
    } else {
        plan->push_back(Cmd(devcmd::kJT808Position, 80358));
        plan->push_back(Sub(80359, {Cmd(devcmd::kJT808Track, 80360), Cmd(devcmd::kJT808StopTrack, 80361)}));
        plan->push_back(Cmd(devcmd::kJT808AlarmAck, 80362));
        plan->push_back(Cmd(devcmd::kJT808Text, 80363));
        plan->push_back(Cmd(devcmd::kJT808Control, 80414));
        plan->push_back(Cmd(devcmd::kJT808Vehicle, 80438));
        plan->push_back(Cmd(devcmd::kJT808CallBack, 80441));
        plan->push_back(Cmd(devcmd::kJT808Driver, 82910));
        plan->push_back(Sub(82900, {Cmd(devcmd::kJT808Zones, 82902), Cmd(devcmd::kJT808Lines, 82901)}));
    }
    if (c.UI_DevTreeControl_MenuInfo)
        plan->push_back(Cmd(devcmd::kDevInfo, 16078));
    if (c.UI_DevTreeControl_MenuModifyVehiInfo)
        plan->push_back(Cmd(devcmd::kModifyVehicle, 80162));
    if (!jt808) {
        // The separator belongs to the upgrade item: with that switched off, the file upload
        // follows the entries above directly.
        if (c.UI_DevTreeControl_MenuPromote) {
            plan->push_back(Sep());
            plan->push_back(Cmd(devcmd::kPromote, 16079));
        }
        if (c.UI_DevTreeControl_MenuTransitFile)
            plan->push_back(Cmd(devcmd::kUploadFile, 80192));
        if (c.UI_JiaXiao_Open)
            plan->push_back(Cmd(devcmd::kTerminalUpgrade, 80249));
    }
    if (c.UI_DevTreeControl_MenuConfig)
        plan->push_back(Cmd(devcmd::kParamConfig, 16080));
    // The first child shares text 16074 with kReboot but carries another command, so entries must
    // be told apart by command, not by text.
    if (!jt808 && c.UI_DevTreeControl_MenuFram)
        plan->push_back(Sub(61002, {Cmd(devcmd::kSmsReboot, 16074), Cmd(devcmd::kSmsServerAddress, 61013),
                                    Cmd(devcmd::kSmsNetworkSwitch, 61014), Cmd(devcmd::kSmsCentreNumber, 61011),
                                    Cmd(devcmd::kSmsAlarmNumber, 61012)}));
    // The item is named as the window it opens (the text the menu was
    // given, 64007, is the recording notice's "Size").
    if (c.UI_DevTreeControl_MenuGpsInterval)
        plan->push_back(Cmd(devcmd::kGpsInterval, 83410));
    // The submenu has one child, chosen by the maintenance state.
    if (c.UI_DevTreeControl_MenuDevMaintenanceManage)
        plan->push_back(Sub(
            80126, {s.inMaintenance ? Cmd(devcmd::kResumeOperation, 80128) : Cmd(devcmd::kSuspendOperation, 80127)}));
}

void PlanChannel(const MenuState& s, const CUIConfig& c, MenuPlan* plan)
{
    // Texts differ from those of a device, but the command ids are the same, so whoever handles
    // kPlay or kStop must know which kind of row was clicked.
    plan->push_back(s.playing ? Cmd(devcmd::kStop, 80111) : Cmd(devcmd::kPlay, 80110));
    plan->push_back(s.listening ? Cmd(devcmd::kStopListen, 16067) : Cmd(devcmd::kListen, 16066));
    if (c.UI_DevTreeControl_MenuItemUserDef) {
        plan->push_back(Sep());
        plan->push_back(Cmd(devcmd::kUserProgram, 99001));
    }
    plan->push_back(s.recording ? Cmd(devcmd::kRecordStop, 16069) : Cmd(devcmd::kRecordStart, 16068));
    // The file item depends on a file being there, not on recording, so it can stand beside either
    // the start or the stop command.
    if (s.hasRecordFile)
        plan->push_back(Cmd(devcmd::kRecordFile, 16077));
    if (c.UI_DevTreeControl_MenuChMotionConfig)
        plan->push_back(Cmd(devcmd::kMotionDetect, 67000));
}

// Of the state only the map type is read. Monitoring and map commands therefore appear as both
// halves of a pair, unlike a device's, which follow its current state.
void PlanGroup(const MenuState& s, const CUIConfig& c, MenuPlan* plan)
{
    if (!c.map_hide_all) {
        for (const MenuEntry& e :
             {Cmd(devcmd::kAddToMonitoring, 80075), Cmd(devcmd::kMonitor, 80073), Cmd(devcmd::kStopMonitoring, 80074),
              Sep(), Cmd(devcmd::kShowOnMap, 80120), Cmd(devcmd::kHideFromMap, 80121), Sep()})
            plan->push_back(e);
    }
    if (c.UI_DevTreeControl_MenuDevTreePolling) {
        plan->push_back(Cmd(devcmd::kTreePolling, 16009));
        plan->push_back(Sep());
    }
    if (c.UI_DevTreeControl_MenuSendText)
        plan->push_back(Cmd(devcmd::kSendText, 16076));
    if (c.UI_DevTreeControl_MenuSendTTS)
        plan->push_back(Cmd(devcmd::kSendSpeech, 80225));
    if (c.UI_DevTreeControl_MenuGroupOnlineStaInfo) {
        plan->push_back(Sep());
        plan->push_back(Cmd(devcmd::kGroupStatistics, 80159));
    }
    // Needs both label drawing by the client and map type 1; the check mark mirrors the setting at
    // the time the plan is made.
    if (c.label_client_control && s.mapType == 1) {
        MenuEntry summary = Cmd(devcmd::kVehicleSummary, 84600);
        summary.checked = c.map_show_vehicle_simple_data != 0;
        plan->push_back(summary);
    }
}

// Goes depth first, so a submenu's commands land where the submenu stands: the JT/T 808 block
// yields 33033, 33035, 33036, 33038 and so on. Separators add nothing.
void Collect(const MenuPlan& plan, std::vector<int>* out)
{
    for (const MenuEntry& e : plan) {
        if (e.kind == MenuEntry::Command)
            out->push_back(e.command);
        else if (e.kind == MenuEntry::SubMenu)
            Collect(e.children, out);
    }
}

} // namespace

MenuPlan PlanMenu(const MenuState& state, const CUIConfig& config)
{
    // A kind outside the four cases leaves the plan empty.
    MenuPlan plan;
    switch (state.kind) {
    case ItemKind::Device:
        PlanDevice(state, config, &plan);
        break;
    case ItemKind::Channel:
        PlanChannel(state, config, &plan);
        break;
    case ItemKind::Group:
    case ItemKind::Root:
        PlanGroup(state, config, &plan);
        break;
    }
    return plan;
}

// Ids come in display order and repeats would be kept; an empty plan gives an empty list.
std::vector<int> PlanCommands(const MenuPlan& plan)
{
    std::vector<int> out;
    Collect(plan, &out);
    return out;
}

namespace {
// Writes the highest of the requested bytes first, as JT/T 808 numbers are big-endian. Bytes must
// be at most 4, since shifting a 32-bit value by 32 or more is undefined; bits above the requested
// width are dropped.
void AppendBe(std::string* out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
} // namespace

// Six bytes: an interval of 10 with a validity of 3600 gives 00 0A 00 00 0E 10. The interval has
// to fit 16 bits, 0 to 65535.
std::string JT808TrackBody(int intervalSeconds, int validSeconds)
{
    std::string body;
    AppendBe(&body, static_cast<uint32_t>(intervalSeconds), 2);
    AppendBe(&body, static_cast<uint32_t>(validSeconds), 4);
    return body;
}

std::string JT808StopTrackBody()
{
    // A zero interval ends tracking in JT/T 808, and the validity field is then left out, hence
    // two bytes instead of six.
    return std::string(2, '\0');
}

std::string JT808AlarmAckBody(uint32_t acknowledged)
{
    std::string body;
    AppendBe(&body, 0, 2); // the alarm message's sequence number: 0, every pending alarm
    AppendBe(&body, acknowledged, 4);
    return body;
}

// The text is converted to the ANSI code page before it is appended, so the body's length follows
// the converted bytes, not the UTF-8 ones. An empty text still gives two bytes, the lead and the
// closing zero.
std::string JT808LeadTextBody(uint8_t lead, const std::string& utf8)
{
    std::string body(1, static_cast<char>(lead));
    body += Utf8ToAnsi(utf8);
    body.push_back('\0');
    return body;
}

bool MakeJT808Config(uint32_t messageId, const std::string& body, _tagJT808ConfigData* out)
{
    // Checked before anything is written, so a refused call leaves the record as it was. A body of
    // exactly kJT808MaxBody bytes is accepted.
    if (!out || body.size() > kJT808MaxBody)
        return false;
    // Clears the whole record so that no bytes of an earlier, longer message remain behind the new
    // body.
    std::memset(out, 0, sizeof(*out));
    out->messageId = messageId;
    // Bodies may hold zero bytes, as the stop-track body does, so the length is stored and the
    // copy goes by size rather than by a terminator.
    out->bodyLength = static_cast<uint32_t>(body.size());
    std::memcpy(out->body, body.data(), body.size());
    return true;
}

// Taking the array by reference keeps its size in the type: a buffer of another length does not
// compile.
void MakePasswordField(const std::string& utf8, char (&field)[260])
{
    SetAnsiField(field, utf8);
}

} // namespace devmenu
