// What the map shows of a vehicle's status block: the icon state of its
// marker, the two summary texts of a client-drawn label, the marker's
// tooltip (HTML for the browser maps, plain lines for map kind 1) and the
// two status-text builders the tooltip uses.
//
// Pure functions of their arguments (the text settings among them:
// CStatusTextSettings) and the language texts; what they need of a device
// comes in a VehicleTextDevice, so they sit below the device model. Texts
// are UTF-8. User-interface thread.
#pragma once

#include "client/core/records/DeviceRecords.h"
#include "client/session/SessionSettings.h"

#include <string>

// The device fields the texts show.
struct VehicleTextDevice {
    int online = 0; // 0 offline
    std::string name;
    std::string sim;
    std::string driver;
    std::string phone;
    bool mapSelected = false;
    // The type text of the device's newest pending alarm; hasPendingAlarm
    // false when it has none.
    bool hasPendingAlarm = false;
    std::string lastAlarmTypeText;
};

// Icon states of a marker.
enum VehicleIconState {
    kIconNormal = 0,
    kIconOffline = 1,
    kIconBit13 = 2,
    kIconAbnormal = 3,
    kIconMoving = 100, // simple mode only
};

// mapKind: the main map pane's map kind (1: the client draws the labels).
int GetVehicleIconState(const VehicleTextDevice& device, const _IDNGpsStatus& status, int mapKind,
                        const CStatusTextSettings& settings);

// The long text only for a vehicle selected on the map (else empty); the
// short text " " unless the settings ask for the simple summary.
void FormatVehicleSummary(const std::string& longitude, const std::string& latitude, const _IDNGpsStatus& status,
                          const VehicleTextDevice& device, std::string* shortText, std::string* longText,
                          const CStatusTextSettings& settings);

// The tooltip of a marker. Texts that come from the server (company, line,
// driver, phone) are escaped in the HTML form.
std::string FormatVehicleTipHtml(const std::string& company, const std::string& line, const std::string& deviceTime,
                                 const std::string& longitude, const std::string& latitude, const std::string& speed,
                                 const _IDNGpsStatus& status, const VehicleTextDevice& device, int mapKind,
                                 const CStatusTextSettings& settings);

// The alarm part of the status: text 1 (device part missing), text 2
// (storage faults), text 3 (bit 14).
void StatusAlarmTexts(std::string* text1, std::string* text2, std::string* text3, const _IDNGpsStatus& status,
                      const CStatusTextSettings& settings);
// The device part: AAC text, text 2 (bit 7), text 3 (bits 10-12), storage
// text.
void StatusDeviceTexts(std::string* aacText, std::string* text2, std::string* text3, std::string* storageText,
                       const _IDNGpsStatus& status, const CStatusTextSettings& settings);

// Markup-safe form of a text (&, <, >, " and ').
std::string EscapeHtmlText(const std::string& text);
