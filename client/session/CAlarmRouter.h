// The road of a pushed alarm record after the main window took it: online
// and offline records go on to the status road (CStatusRouter), which
// handles an online change once whichever road reports it; then text
// messages, and the linkage of the other alarm types (video pop-up, sound,
// map focus, linked recording with its deadlines), then the alarm pane and
// the login's alarm and monitoring lists (the event pane shows them; its own
// lines, the messages and the system events, it is handed). It reaches
// windows only through the panes' interfaces and
// IAlarmRouterHost, so it runs and is tested without a window.
//
// User-interface thread only. The device model, the local recording
// registry and the user's alarm shield come from the client's model it is
// given; the linked recordings' deadline is one timer of the window's
// CClockTimers.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CClientModel.h"
#include "client/session/CAlarmLinkage.h"
#include "client/session/CLinkedRecordings.h"
#include "client/session/SessionSettings.h"
#include "serverclient/include/VaderId.h"

#include <memory>
#include <string>

class CClockTimers;
class CStatusRouter;
class CVDvsDevice;
class IAlarmPane;
class IAlarmRouterHost;
class IAlarmSound;
class IAlarmVideo;
class IArmActionStore;
class IDeviceDialogs;
class IAlarmListModel;
class IEventPane;
class IMonitorListModel;
class IPreviewPane;

class CAlarmRouter {
public:
    // The panes the road feeds; none may be null (the main window gives its
    // null objects where a subsystem has no window).
    struct Panes {
        IAlarmListModel* alarmList;
        IMonitorListModel* monitorList;
        IEventPane* eventPane;
        IAlarmPane* alarmPane;
        IAlarmVideo* alarmVideo;
        IAlarmSound* sound;
        IArmActionStore* armActions;
        IDeviceDialogs* deviceDialogs;
        IPreviewPane* preview;
    };

    // status: the road online and offline records take (it outlives the
    // router; the router runs its linkage check of each online change).
    // linkedRecordTimer: the id of the timer in timers that ends the next
    // linked recording; its owner calls OnLinkedRecordTimer when it fires.
    CAlarmRouter(const CClientModel& model, const Panes& panes, CStatusRouter& status, IAlarmRouterHost& host,
                 CClockTimers& timers, UINT linkedRecordTimer);
    ~CAlarmRouter();
    CAlarmRouter(const CAlarmRouter&) = delete;
    CAlarmRouter& operator=(const CAlarmRouter&) = delete;

    // The settings the road follows: the folder of the alarm sounds and the
    // stream a linked recording records.
    void SetSettings(const CSessionSettings& settings)
    {
        m_soundFolder = settings.soundFolder;
        m_linkedStream = settings.linkedRecordStream;
    }
    // The folder of the alarm sounds (ends in '/'); a stored sound name is
    // one file in it.
    void SetSoundFolder(const std::string& folder) { m_soundFolder = folder; }

    // One alarm record of a logged-in session; takes it over (the event
    // pane may keep it). A record of a device the model does not know is
    // dropped.
    void OnAlarmRecord(std::unique_ptr<_IDNAlarmInfo> record);
    // A device's online change (the status road calls it): the linkage runs
    // when the device's action record is active, its item all zero (nothing
    // follows but the check).
    void OnDeviceOnline(CVDvsDevice* device, bool online);

    // Plays the file count times (0 or less only stops the current sound).
    // A file that cannot play writes a warning event line and gives false.
    bool PlayAlarmSound(const std::string& file, int count);
    int SoundPlaysLeft() const { return m_soundCount; }

    // Ends the linked recordings whose seconds ran out, and arms the timer
    // for the next.
    void OnLinkedRecordTimer();
    const CLinkedRecordings& LinkedRecordings() const { return m_linked; }

    // One line of the event pane's system events.
    void AddEventLine(int kind, const std::string& text, bool warning);

private:
    void OnMessageRecord(_IDNAlarmInfo* record, CVDvsDevice* device);
    void RunLinkage(const _IDNAlarmInfo& record, CVDvsDevice* device);
    // alarmStatus: the status the alarm record carries (null for a linkage
    // without a record); the map lock uses its position when the client has
    // stored none of the vehicle.
    void ApplyLinkage(const CAlarmLinkage::Plan& plan, CVDvsDevice* device, const _IDNGpsStatus* alarmStatus);
    void StartLinkedRecording(CVDvsDevice* device, int channel, int seconds);
    void RearmLinkedRecordTimer();
    void WriteRecordingLine(CVDvsDevice* device, int channel, int seconds, bool started);
    void ShowRecordingLimit();
    void OnSoundNotify(int code);

    CVDvsDevice* FindByIdno(const char* field, size_t width) const;

    CClientModel m_model;
    Panes m_panes;
    CStatusRouter& m_status;
    IAlarmRouterHost& m_host;
    CClockTimers& m_timers;
    UINT m_linkedRecordTimer;
    std::string m_soundFolder;
    int m_linkedStream = 0;
    // Alarm sound: the file and the plays still to come.
    std::string m_soundFile;
    int m_soundCount = 0;
    CLinkedRecordings m_linked;
};
