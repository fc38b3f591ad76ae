#include "client/services/MainServicesNull.h"

#include "client/core/CObjPool.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/IAccountPicker.h"
#include "client/services/IAlarmListModel.h"
#include "client/services/IAlarmPane.h"
#include "client/services/IAlarmSound.h"
#include "client/services/IAlarmVideo.h"
#include "client/services/IArmActionStore.h"
#include "client/services/ICommandDialog.h"
#include "client/services/IDeviceDialogs.h"
#include "client/services/IEventPane.h"
#include "client/services/ILoginDialogs.h"
#include "client/services/IMapPane.h"
#include "client/services/IMonitorListModel.h"
#include "client/services/IPreviewPane.h"
#include "client/services/IReloginHost.h"
#include "client/services/IStatisticWindow.h"
#include "client/services/IVoiceDialog.h"

#include <cstring>

namespace {

class CEventPaneNull final : public IEventPane {
public:
    // The pane owns the line from this call on, so with no list to show it the line goes straight
    // back to the event-line pool.
    void AddSystemEvent(_tagEventInfo* line) override { EventInfoPool().PutObj(line); }
    void AddMessageRow(const _IDNAlarmInfo*) override {}
};

// Refusing the alarm leaves its ownership with the caller, so this list never holds one and never
// has one pending.
class CAlarmListNull final : public IAlarmListModel {
public:
    bool AddAlarm(_IDNAlarmInfo*) override { return false; } // the caller frees it
    void RemoveAlarm(const void*) override {}
    bool HasPendingAlarms() override { return false; }
};

// A list that stays empty: adds are accepted but store nothing, and the row count remains 0.
// Methods not overridden fall back to the interface, so SelectMonitorVehicleAt ends in the empty
// SelectMonitorVehicle and IsMonitorChecked answers false.
class CMonitorListNull final : public IMonitorListModel {
public:
    void UpdateVehicleMarker(const _IDNAlarmExtInfo*, int, CVDvsDevice*) override {}
    // Running records come from a pool and the list must give them back; an empty body would lose
    // one record per call.
    void OnVehicleRunning(_IDNVehicleRunning* record) override { PutVehicleRunningObj(record); }
    // Returns 1 because 0 would tell the caller that the running subscription is full.
    int AddMonitorVehicle(CVDvsDevice*, bool, bool) override { return 1; }
    // Here 0 has another meaning than in AddMonitorVehicle: the model does not hold the device.
    int AddMonitorVehicleById(int) override { return 0; }
    void AddOnlineToMonitor() override {}
    void SelectMonitorVehicle(int, bool) override {}
    void RefreshMonitorVehicle(CVDvsDevice*, int) override {}
    void DropMonitorVehicle(CVDvsDevice*, bool) override {}
    int GetMonitorRowCount() override { return 0; }
    int GetMonitorRowDeviceId(int) override { return 0; }
    void RemoveMonitorRow(int) override {}
    void AddGroupToMonitor(int, bool) override {}
    void AddAllToMonitor(bool) override {}
    void RemoveGroupFromMonitor(int, bool) override {}
    void RemoveAllFromMonitor(bool) override {}
};

class CAlarmPaneNull final : public IAlarmPane {
public:
    void OnAlarmRecord(int, CVDvsDevice*) override {}
    void AddDeviceNode(CVDvsDevice*, bool) override {}
};

// GetPage here and the inherited GetCurrentPage and Window return null, so callers must still
// check those results although the pane itself is never null.
class CPreviewPaneNull final : public IPreviewPane {
public:
    IPreviewPage* GetPage(int) override { return nullptr; }
    std::string GetSelectedCellTitle() override { return {}; }
    void UpdateSplitButtonsAll() override {}
    void SetDeviceCellTitle(CVDvsDevice*, const std::string&) override {}
    void RevalidateCells() override {}
    bool PlayInFreeCell(int, int, bool) override { return false; } // no free cell
    void StopChannelAll(int, int) override {}
    bool IsChannelPlaying(int, int, int) override { return false; }
};

class CMapPaneNull final : public IMapPane {
public:
    // The output strings are left unwritten, so a caller may read them only after true.
    bool GetMapCenter(std::string*, std::string*) override { return false; } // never ready
    bool GetMapZoom(std::string*) override { return false; }
    int GetMapType() override { return 0; }
};

class CAlarmVideoNull final : public IAlarmVideo {
public:
    void ShowAlarmVideo(CVDvsDevice*, int, int) override {}
};

// Plays to nowhere: a play is taken and never ends, so it is never repeated.
class CAlarmSoundNull final : public IAlarmSound {
public:
    bool Play(const std::string&, NotifyFn) override { return true; }
    void Stop() override {}
    void CloseDevice() override {}
};

// Holds no device records; the default record links nothing (disabled).
class CArmActionStoreNull final : public IArmActionStore {
public:
    void Load() override {}
    void GetAction(int, _tagArmAction* out) override
    {
        // A null out is tolerated. The byte-wise clear suits only a plain record; a member with a
        // constructor, such as std::string, would be corrupted by it.
        if (out)
            std::memset(out, 0, sizeof(*out));
    }
};

class CDeviceDialogsNull final : public IDeviceDialogs {
public:
    // The message is owned here and freed with delete, not returned to a pool, so it must come
    // from new and the caller must not touch it afterwards.
    void AddJT809Message(_tagJT809Message* message) override { delete message; }
    bool IsUploadDialogOpen() override { return false; }
    void OnUploadAlarmInfo(const _IDNAlarmInfo*) override {}
};

// No voice session ever runs: there is nothing to stop or to keep.
class CVoiceDialogNull final : public IVoiceDialog {
public:
    void ShowPane(VoiceKind) override {}
    void PrepareSwitch(VoiceKind) override {}
    // True lets the caller go on; false would mean that the operator chose to keep a talk-back.
    bool StopTalkAndMonitor() override { return true; }
    void StopVoice(VoiceKind) override {}
    void AddTarget(VoiceKind, int, int) override {}
    void AddBroadcastTargets(int, int) override {}
    void RemoveTarget(VoiceKind, int, int) override {}
};

class CPagedDialogNull final : public IPagedDialog {
public:
    void Run(QWidget*, int) override {}
};

class CSnapshotServiceNull final : public ISnapshotService {
public:
    void Capture(QWidget*, int, int) override {}
};

class CStatisticWindowNull final : public IStatisticWindow {
public:
    // There is no window to place, so the caller must check for null before moving or showing it.
    QWidget* Window() override { return nullptr; }
    void OnEventPaneShown(bool) override {}
};

class CLoginDialogsNull final : public ILoginDialogs {
public:
    ReloginOutcome RunRelogin() override { return ReloginOutcome::Cancelled; }
    bool RunLoginAgain() override { return false; }
};

class CReloginHostNull final : public IReloginHost {
public:
    void AddSystemEvent(_tagEventInfo* line) override { EventInfoPool().PutObj(line); }
    void BeforeSwitchUser() override {}
};

class CAccountPickerNull final : public IAccountPicker {
public:
    // Reports no choice and leaves the account record as the caller passed it.
    bool PickAccount(QWidget*, LoginAccount*) override { return false; }
};

} // namespace

namespace NullServices {

// The object is built on the first call and lives until the program exits, and later calls return
// the same address. Callers borrow the pointer and must not delete it. The accessors below work
// the same way.
IEventPane* EventPane()
{
    static CEventPaneNull pane;
    return &pane;
}

IAlarmListModel* AlarmList()
{
    static CAlarmListNull list;
    return &list;
}

IMonitorListModel* MonitorList()
{
    static CMonitorListNull list;
    return &list;
}

IAlarmPane* AlarmPane()
{
    static CAlarmPaneNull pane;
    return &pane;
}

IPreviewPane* Preview()
{
    static CPreviewPaneNull pane;
    return &pane;
}

IMapPane* Map()
{
    static CMapPaneNull pane;
    return &pane;
}

IAlarmVideo* AlarmVideo()
{
    static CAlarmVideoNull video;
    return &video;
}

IAlarmSound* Sound()
{
    static CAlarmSoundNull sound;
    return &sound;
}

IArmActionStore* ArmActions()
{
    static CArmActionStoreNull store;
    return &store;
}

IDeviceDialogs* DeviceDialogs()
{
    static CDeviceDialogsNull dialogs;
    return &dialogs;
}

IVoiceDialog* Voice()
{
    static CVoiceDialogNull voice;
    return &voice;
}

IStatisticWindow* Statistics()
{
    static CStatisticWindowNull window;
    return &window;
}

IPagedDialog* UserLog()
{
    static CPagedDialogNull dialog;
    return &dialog;
}

ISnapshotService* Snapshots()
{
    static CSnapshotServiceNull snapshots;
    return &snapshots;
}

ILoginDialogs* LoginDialogs()
{
    static CLoginDialogsNull dialogs;
    return &dialogs;
}

IReloginHost* ReloginHost()
{
    static CReloginHostNull host;
    return &host;
}

IAccountPicker* AccountPicker()
{
    static CAccountPickerNull picker;
    return &picker;
}

} // namespace NullServices
