// The device tree's context menu as data: which commands, texts,
// separators and sub-menus an item offers, from the item's kind, the
// device's state and the menu switches of the user settings. A pure
// function, so the window only turns the plan into a menu.
#pragma once

#include "serverclient/include/VaderId.h"

#include <cstdint>
#include <string>
#include <vector>

class CUIConfig;

namespace devmenu {

// A device whose device type is this is a JT/T 808 terminal.
constexpr int kJT808DeviceType = 0x6201;
// The voice monitor's channel for a whole device.
constexpr int kDeviceVoiceChannel = 98;

enum class ItemKind { Root, Group, Device, Channel };

// What the menu depends on besides the settings.
struct MenuState {
    ItemKind kind = ItemKind::Root;
    int devType = 0;
    bool inRunningSubscription = false; // device: in the running-state subscription
    bool playing = false;               // device: any channel plays; channel: this one
    bool monitorChecked = false;        // device: its monitoring row is checked
    bool talking = false;               // the talk-back talks to this device
    bool listening = false;             // the voice monitor listens (98 for a device)
    bool recording = false;             // channel: recorded locally
    bool hasRecordFile = false;         // channel: a local recording file exists
    bool inMaintenance = false;         // device
    int mapType = 0;                    // the map pane's map type
};

struct MenuEntry {
    enum Kind { Command, Separator, SubMenu };
    Kind kind = Command;
    int command = 0;  // Command
    int textId = 0;   // Command, SubMenu (0 with a literal)
    std::string text; // a literal text ("TTS")
    bool checked = false;
    std::vector<MenuEntry> children; // SubMenu
};

using MenuPlan = std::vector<MenuEntry>;

MenuPlan PlanMenu(const MenuState& state, const CUIConfig& config);

// The commands of a plan at any depth, in order (tests, look-ups).
std::vector<int> PlanCommands(const MenuPlan& plan);

// ---- Request bodies ----------------------------------------------------------
// JT/T 808 message ids.
constexpr uint32_t kJT808PositionQuery = 0x8201;
constexpr uint32_t kJT808TrackControl = 0x8202;
constexpr uint32_t kJT808AlarmAck = 0x8203;
constexpr uint32_t kJT808TerminalControl = 0x8105;
constexpr uint32_t kJT808CallBack = 0x8400;
constexpr uint32_t kJT808VehicleControl = 0x8500;
constexpr size_t kJT808MaxBody = 1024;

// Big-endian bodies of the JT/T 808 requests.
std::string JT808TrackBody(int intervalSeconds, int validSeconds);
std::string JT808StopTrackBody();
std::string JT808AlarmAckBody(uint32_t acknowledged);
// A lead byte, then the text in the legacy code page with its NUL: the
// length counts encoded bytes.
std::string JT808LeadTextBody(uint8_t lead, const std::string& utf8);
// The zero-filled request with the message id, the body length and the
// body; false (nothing filled) when the body exceeds 1024 bytes.
bool MakeJT808Config(uint32_t messageId, const std::string& body, _tagJT808ConfigData* out);
// The control password in its 260-byte field: legacy bytes, cut on a
// character boundary, NUL-terminated.
void MakePasswordField(const std::string& utf8, char (&field)[260]);

} // namespace devmenu
