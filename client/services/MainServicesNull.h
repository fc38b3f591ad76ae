// The null services of the main window: one object per slot of
// CMainServices that does nothing visible, as an audio output that plays to
// nowhere. What a call hands over is still taken and released as the real
// window would (a pooled line goes back to its pool, a heap block is
// freed), so the roads run the same code with and without the window behind
// them.
//
// The objects keep no state; user-interface thread, like the windows they
// stand for.
#pragma once

class IAccountPicker;
class IAlarmListModel;
class IAlarmPane;
class IAlarmSound;
class IAlarmVideo;
class IArmActionStore;
class IDeviceDialogs;
class IEventPane;
class ILoginDialogs;
class IMapPane;
class IMonitorListModel;
class IPagedDialog;
class IPreviewPane;
class IReloginHost;
class ISnapshotService;
class IStatisticWindow;
class IVoiceDialog;

namespace NullServices {
IEventPane* EventPane();
// The login's lists while no session hands its own: they keep nothing.
IAlarmListModel* AlarmList();
IMonitorListModel* MonitorList();
IAlarmPane* AlarmPane();
IPreviewPane* Preview();
IMapPane* Map();
IAlarmVideo* AlarmVideo();
IAlarmSound* Sound();
IArmActionStore* ArmActions();
IDeviceDialogs* DeviceDialogs();
IVoiceDialog* Voice();
IStatisticWindow* Statistics();
IPagedDialog* UserLog();
ISnapshotService* Snapshots();
// The login windows: the re-login road cancels, the re-login dialog's
// lines go back to their pool, the account button picks nothing.
ILoginDialogs* LoginDialogs();
IReloginHost* ReloginHost();
IAccountPicker* AccountPicker();
} // namespace NullServices
