// The windows of later subsystems that the main window and the device tree
// pane call, behind the small interfaces those subsystems implement. Every
// pointer may be null: the call is then skipped, and what the callee would
// have owned is freed by the caller (a pooled line goes back to its pool,
// an alarm record is deleted).
//
// User-interface thread only.
#pragma once

#include "alarm/IAlarmAckDialog.h"
#include "alarm/IAlarmPane.h"
#include "alarm/IAlarmSound.h"
#include "alarm/IAlarmVideo.h"
#include "alarm/IArmActionStore.h"
#include "alarm/IEventPane.h"
#include "device/IDeviceDialogs.h"
#include "map/IMapPane.h"
#include "statistics/IStatisticWindow.h"
#include "video/IPreviewPane.h"
#include "video/IPreviewSelection.h"
#include "video/IVoiceDialog.h"
#include "ICommandDialog.h"
#include "IPaneWindow.h"
#include "WinTypes.h"

#include <functional>
#include <map>
#include <vector>

// What the re-login road ended with.
enum class ReloginOutcome {
    LoggedIn,   // the re-login dialog logged in again (same user)
    SwitchUser, // the operator chose to switch user (the login dialog runs next)
    Cancelled,  // the operator left: the client closes
};

struct CMainServices {
    IEventPane* eventPane = nullptr;
    IAlarmPane* alarmPane = nullptr;
    IPreviewPane* preview = nullptr;
    IMapPane* map = nullptr;
    IAlarmVideo* alarmVideo = nullptr;
    IAlarmSound* sound = nullptr;
    IArmActionStore* armActions = nullptr;
    IDeviceDialogs* deviceDialogs = nullptr;
    IVoiceDialog* voice = nullptr;
    IStatisticWindow* statistics = nullptr;
    // Panes the work area and the main window only place; a missing one is
    // an empty frame keeping its place.
    IPaneWindow* channelGroups = nullptr; // navigation page 1
    IPaneWindow* mapMarks = nullptr;      // navigation page 2
    IPaneWindow* cameraPane = nullptr;    // below the navigation pages
    IPaneWindow* broadcastPane = nullptr; // created with the navigation pane, not placed
    IPaneWindow* trackReplay = nullptr;   // panel 1
    IPaneWindow* recordSearch = nullptr;  // panel 2
    // The dialogs the main window's commands open, by command id.
    std::map<int, ICommandDialog*> commandDialogs;
    IPagedDialog* viewManager = nullptr; // command 32826 opens page 0
    IPagedDialog* userLog = nullptr;
    ISnapshotService* snapshots = nullptr;
    // The track replay pane, the record search and the device information
    // pane follow the tree's selection.
    std::vector<ISelectionFollower*> selectionFollowers;
    // Runs the re-login dialog modally (the client's start supplies it).
    std::function<ReloginOutcome()> runRelogin;
    // Runs the login dialog in its re-login mode; true when it logged in.
    std::function<bool()> runLoginAgain;
    // The tick of the operator's last key or mouse-button release, as the
    // application keeps it. Unset: the main window keeps its own.
    std::function<DWORD()> lastActivityTick;
};
