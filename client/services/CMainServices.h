// The windows of later subsystems that the main window and the device tree
// pane call, behind the small interfaces those subsystems implement. Every
// window slot starts with its null object (MainServicesNull.h), which does
// nothing visible and releases what it is handed, so the roads run the same
// code with and without a window behind them; a slot set to null is given
// its null object again when the main window takes the services. The panes
// the work area only places and the command dialogs have a visible null
// form instead: an empty frame keeping the pane's place, a disabled command.
//
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/services/IAlarmAckDialog.h"
#include "client/services/IAlarmListModel.h"
#include "client/services/IAlarmPane.h"
#include "client/services/IAlarmSound.h"
#include "client/services/IAlarmVideo.h"
#include "client/services/IArmActionStore.h"
#include "client/services/ICommandDialog.h"
#include "client/services/IDevInfoPane.h"
#include "client/services/IDeviceDialogs.h"
#include "client/services/IEventPane.h"
#include "client/services/ILoginDialogs.h"
#include "client/services/IMapPane.h"
#include "client/services/IMapWindows.h"
#include "client/services/IMonitorListModel.h"
#include "client/services/IPaneWindow.h"
#include "client/services/IPreviewPane.h"
#include "client/services/IPreviewSelection.h"
#include "client/services/IStatisticWindow.h"
#include "client/services/ITrackPane.h"
#include "client/services/IVoiceDialog.h"
#include "client/services/MainServicesNull.h"

#include <functional>
#include <map>
#include <vector>

struct CMainServices {
    IEventPane* eventPane = NullServices::EventPane();
    // The login's alarm and monitoring lists (the login session's models),
    // which the event pane shows and the commands and menus act on.
    IAlarmListModel* alarmList = NullServices::AlarmList();
    IMonitorListModel* monitorList = NullServices::MonitorList();
    IAlarmPane* alarmPane = NullServices::AlarmPane();
    IPreviewPane* preview = NullServices::Preview();
    IMapPane* map = NullServices::Map();
    IAlarmVideo* alarmVideo = NullServices::AlarmVideo();
    IAlarmSound* sound = NullServices::Sound();
    IArmActionStore* armActions = NullServices::ArmActions();
    IDeviceDialogs* deviceDialogs = NullServices::DeviceDialogs();
    IVoiceDialog* voice = NullServices::Voice();
    IStatisticWindow* statistics = NullServices::Statistics();
    // The map windows the event pane feeds; null while there are none.
    IPositionFocus* positionFocus = nullptr;
    IMapSelectVehicle* mapSelectVehicle = nullptr;
    // The statistics window's vehicle map (a map pane of its own); null
    // while there is none.
    IMapPane* statisticsMap = nullptr;
    // Panes the work area and the main window only place; a missing one is
    // an empty frame keeping its place (its null form).
    IPaneWindow* channelGroups = nullptr; // navigation page 1
    IPaneWindow* mapMarks = nullptr;      // navigation page 2
    IPaneWindow* cameraPane = nullptr;    // below the navigation pages
    IPaneWindow* broadcastPane = nullptr; // created with the navigation pane, not placed
    IPaneWindow* trackReplay = nullptr;   // panel 1
    ITrackPane* trackPane = nullptr;      // the settings sheet's mileage unit
    IPaneWindow* recordSearch = nullptr;  // panel 2
    // The dialogs the main window's commands open, by command id; a command
    // without one is disabled (its null form), as is the view manager's.
    std::map<int, ICommandDialog*> commandDialogs;
    IPagedDialog* viewManager = nullptr; // command 32826 opens page 0
    IPagedDialog* userLog = NullServices::UserLog();
    ISnapshotService* snapshots = NullServices::Snapshots();
    // The track replay pane, the record search and the device information
    // pane follow the tree's selection.
    std::vector<ISelectionFollower*> selectionFollowers;
    // The device information pane the event pane feeds (null: none).
    IDevInfoPane* devInfoPane = nullptr;
    // The re-login dialog and the login dialog in its re-login mode, which
    // the main window runs when the link is lost.
    ILoginDialogs* loginDialogs = NullServices::LoginDialogs();
    // The tick of the operator's last key or mouse-button release, as the
    // application keeps it. Unset: the main window keeps its own.
    std::function<DWORD()> lastActivityTick;

    // Gives every empty slot its null object.
    CMainServices& FillNullSlots()
    {
        FillSlot(&eventPane, NullServices::EventPane());
        FillSlot(&alarmList, NullServices::AlarmList());
        FillSlot(&monitorList, NullServices::MonitorList());
        FillSlot(&alarmPane, NullServices::AlarmPane());
        FillSlot(&preview, NullServices::Preview());
        FillSlot(&map, NullServices::Map());
        FillSlot(&alarmVideo, NullServices::AlarmVideo());
        FillSlot(&sound, NullServices::Sound());
        FillSlot(&armActions, NullServices::ArmActions());
        FillSlot(&deviceDialogs, NullServices::DeviceDialogs());
        FillSlot(&voice, NullServices::Voice());
        FillSlot(&statistics, NullServices::Statistics());
        FillSlot(&userLog, NullServices::UserLog());
        FillSlot(&snapshots, NullServices::Snapshots());
        FillSlot(&loginDialogs, NullServices::LoginDialogs());
        return *this;
    }
    // True while no event pane keeps the vehicles (the tree then shows a new
    // status itself).
    bool HasEventPane() const { return eventPane && eventPane != NullServices::EventPane(); }

private:
    template <class T>
    static void FillSlot(T** slot, T* null)
    {
        if (!*slot)
            *slot = null;
    }
};
