// Recording fakes of the subsystems' windows the login session, the main
// window and the device tree pane call (Qt Core only: the session's tests
// use them without a widget).
#pragma once

#include "client/core/CObjPool.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVideoRecord.h"
#include "client/model/MainDlgRecords.h"
#include "client/services/CMainServices.h"
#include "serverclient/include/VaderId.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Holds copies of the record's values, since AddSystemEvent gives the record itself back to its
// pool and a test could not read it afterwards.
struct EventLine {
    int kind;
    std::string text;
    int warning;
};

// The event pane with the login's alarm and monitoring lists the roads feed
// (handed to the main window as all three).
class FakeEventPane : public IEventPane, public IAlarmListModel, public IMonitorListModel {
public:
    std::vector<EventLine> lines;
    std::vector<int> alarmTypes; // records offered
    // Alarm records taken over by AddAlarm; they are freed by RemoveAlarm, by Clear or with the
    // pane.
    std::vector<std::unique_ptr<_IDNAlarmInfo>> kept;
    std::vector<std::string> calls; // monitoring and other calls, in order
    // The answer of AddAlarm: with false the record is neither stored nor freed here, so it stays
    // with the caller.
    bool keep = true;
    bool pending = false;
    int running = 0;
    std::vector<int> monitorRows; // device ids of the monitoring rows

    // Takes the line over: its values are copied first, because after PutObj the record belongs to
    // the pool and must not be read.
    void AddSystemEvent(_tagEventInfo* line) override
    {
        lines.push_back({line->kind, line->text, line->warning});
        EventInfoPool().PutObj(line);
    }
    bool AddAlarm(_IDNAlarmInfo* record) override
    {
        // Noted before the keep test, so refused alarms count as offered too.
        alarmTypes.push_back(record->alarmType);
        if (!keep)
            return false;
        kept.emplace_back(record);
        return true;
    }
    // Finds the alarm by address, not by content. A record that is not in the list changes nothing
    // and leaves no entry in calls, so an entry proves that one was really removed.
    void RemoveAlarm(const void* record) override
    {
        for (auto it = kept.begin(); it != kept.end(); ++it) {
            if (it->get() == record) {
                // Erasing frees the record and invalidates the iterator, so the loop must end
                // here.
                kept.erase(it);
                calls.push_back("RemoveAlarm");
                return;
            }
        }
    }
    bool HasPendingAlarms() override { return pending; }
    void AddMessageRow(const _IDNAlarmInfo* record) override
    {
        calls.push_back("AddMessageRow " + std::string(record->idNo));
    }
    // Writes the device id and then the old channel value, for example "UpdateVehicleMarker 1001
    // 3"; the alarm's extra record is left out of the text.
    void UpdateVehicleMarker(const _IDNAlarmExtInfo*, int oldChannels, CVDvsDevice* device) override
    {
        calls.push_back("UpdateVehicleMarker " + std::to_string(device->GetId()) + " " + std::to_string(oldChannels));
    }
    // Only counts the record and returns it to its pool at once, so a test can check the number of
    // records but not their contents.
    void OnVehicleRunning(_IDNVehicleRunning* record) override
    {
        ++running;
        PutVehicleRunningObj(record);
    }
    // Gives "AddMonitorVehicle 1001 asking" when ask is set and "AddMonitorVehicle 1001"
    // otherwise. The last flag is not recorded, and the result is 1 whatever the device.
    int AddMonitorVehicle(CVDvsDevice* device, bool ask, bool) override
    {
        calls.push_back("AddMonitorVehicle " + std::to_string(device->GetId()) + (ask ? " asking" : ""));
        return 1;
    }
    int AddMonitorVehicleById(int id) override
    {
        calls.push_back("AddMonitorVehicleById " + std::to_string(id));
        return 1;
    }
    void AddOnlineToMonitor() override { calls.push_back("AddOnlineToMonitor"); }
    void SelectMonitorVehicle(int id, bool centre) override
    {
        calls.push_back("SelectMonitorVehicle " + std::to_string(id) + (centre ? " 1" : " 0"));
    }
    void RefreshMonitorVehicle(CVDvsDevice* device, int value) override
    {
        calls.push_back("RefreshMonitorVehicle " + std::to_string(device->GetId()) + " " + std::to_string(value));
    }
    void DropMonitorVehicle(CVDvsDevice* device, bool) override
    {
        calls.push_back("DropMonitorVehicle " + std::to_string(device->GetId()));
    }
    // The three row methods work on monitorRows, which the test fills itself; the Add and Drop
    // calls above do not change it.
    int GetMonitorRowCount() override { return static_cast<int>(monitorRows.size()); }
    // A row outside the list makes at() throw std::out_of_range instead of reading past the end.
    int GetMonitorRowDeviceId(int row) override { return monitorRows.at(row); }
    // The row must exist. Later rows move down by one, so a caller that removes while counting
    // upwards would skip the row after each removed one; with ids 7, 8, 9, removing row 0 makes 8
    // the new row 0.
    void RemoveMonitorRow(int row) override { monitorRows.erase(monitorRows.begin() + row); }
    void AddGroupToMonitor(int id, bool onlineOnly) override
    {
        calls.push_back("AddGroupToMonitor " + std::to_string(id) + (onlineOnly ? " online" : ""));
    }
    void AddAllToMonitor(bool onlineOnly) override
    {
        calls.push_back(onlineOnly ? "AddAllToMonitor online" : "AddAllToMonitor");
    }
    void RemoveGroupFromMonitor(int id, bool uncheckOnly) override
    {
        calls.push_back("RemoveGroupFromMonitor " + std::to_string(id) + (uncheckOnly ? " uncheck" : ""));
    }
    void RemoveAllFromMonitor(bool uncheckOnly) override
    {
        calls.push_back(uncheckOnly ? "RemoveAllFromMonitor uncheck" : "RemoveAllFromMonitor");
    }

    // Counts the entries that begin with the prefix. "AddMonitorVehicle" therefore also counts
    // "AddMonitorVehicleById 5"; a space at the end of the prefix keeps the two apart.
    int CountCalls(const std::string& prefix) const
    {
        int n = 0;
        for (const auto& call : calls)
            n += call.rfind(prefix, 0) == 0;
        return n;
    }
    // Forgets what was recorded, for a fresh check within one test. The answers keep and pending
    // and the rows in monitorRows stay as set, while the kept alarms are freed, so pointers to
    // them become invalid.
    void Clear()
    {
        lines.clear();
        alarmTypes.clear();
        kept.clear();
        calls.clear();
        running = 0;
    }
};

class FakeAlarmPane : public IAlarmPane {
public:
    std::vector<std::string> calls;
    void OnAlarmRecord(int type, CVDvsDevice* device) override
    {
        // The type comes before the device id, for example "OnAlarmRecord 5 1001".
        calls.push_back("OnAlarmRecord " + std::to_string(type) + " " + std::to_string(device->GetId()));
    }
    void AddDeviceNode(CVDvsDevice* device, bool add) override
    {
        calls.push_back("AddDeviceNode " + std::to_string(device->GetId()) + (add ? " 1" : " 0"));
    }
};

class FakeAlarmVideo : public IAlarmVideo {
public:
    std::vector<std::string> shown;
    void ShowAlarmVideo(CVDvsDevice* device, int channel, int stream) override
    {
        // One entry reads device/channel/stream, so channel 2 of device 1001 on stream 1 gives
        // "1001/2/1".
        shown.push_back(std::to_string(device->GetId()) + "/" + std::to_string(channel) + "/" + std::to_string(stream));
    }
};

// Plays nothing: it records the file and holds the callback until the test calls Finish, so a test
// decides when a sound ends.
class FakeSound : public IAlarmSound {
public:
    std::vector<std::string> played;
    int stops = 0;
    int closed = 0;
    NotifyFn notify;
    bool Play(const std::string& file, NotifyFn fn) override
    {
        played.push_back(file);
        // A further Play replaces the callback of the one before, which is then not called any
        // more.
        notify = std::move(fn);
        return true;
    }
    // Only counted; the callback stays, so Finish after Stop still reports an end.
    void Stop() override { ++stops; }
    void CloseDevice() override { ++closed; }
    // The player reports the end of the file.
    void Finish()
    {
        if (notify) {
            // The callback may start the next sound through Play, which sets notify again.
            // Clearing notify before the call keeps that new callback; clearing it afterwards
            // would lose it. A second Finish without a new Play does nothing.
            NotifyFn fn = notify;
            notify = nullptr;
            fn(1);
        }
    }
};

// Gives the same action for whatever type is asked; a test changes the fields of action to steer
// the answer.
class FakeArmActions : public IArmActionStore {
public:
    _tagArmAction action;
    int loads = 0;
    FakeArmActions()
    {
        // Zeroes the whole record first, so that fields not set below have a known value.
        std::memset(&action, 0, sizeof(action));
        action.enabled = 1;
        action.activeFrom = 0;
        // The last second of a day (24 * 3600 - 1), so together with activeFrom 0 the action
        // covers the full day.
        action.activeTo = 86399;
    }
    void Load() override { ++loads; }
    void GetAction(int, _tagArmAction* out) override { *out = action; }
};

// The test sets polling to true to imitate a running poll; StopTreePolling turns it off and counts
// the call, even if nothing was polling.
class FakePage : public IPreviewPage {
public:
    int closed = 0;
    bool polling = false;
    int pollingStopped = 0;
    void CloseAllCells() override { ++closed; }
    bool IsTreePolling() override { return polling; }
    void StopTreePolling() override
    {
        polling = false;
        ++pollingStopped;
    }
    void RefreshChannelTitle(int, int) override {}
};

class FakePreview : public IPreviewPane {
public:
    FakePage pages[6];
    std::vector<std::string> calls;
    std::string selectedTitle = "cell 3";
    // Indexes outside 0 to 5 give a null pointer, so callers meet the case of a missing page as
    // well.
    IPreviewPage* GetPage(int index) override { return index >= 0 && index < 6 ? &pages[index] : nullptr; }
    std::string GetSelectedCellTitle() override { return selectedTitle; }
    void UpdateSplitButtonsAll() override { calls.push_back("UpdateSplitButtonsAll"); }
    void SetDeviceCellTitle(CVDvsDevice* device, const std::string& text) override
    {
        calls.push_back("SetDeviceCellTitle " + std::to_string(device->GetId()) + " " + text);
    }
    void RevalidateCells() override { calls.push_back("RevalidateCells"); }
    void StopChannelAll(int id, int channel) override
    {
        calls.push_back("StopChannelAll " + std::to_string(id) + " " + std::to_string(channel));
    }
    // Does not follow PlayInFreeCell: a channel counts as not playing even after it was put into a
    // cell.
    bool IsChannelPlaying(int, int, int) override { return false; }
    // How many more plays succeed. With 2, the third PlayInFreeCell returns false and records
    // nothing; StopChannelAll gives no cell back, so a test that needs more sets the number again.
    int freeCells = 2;
    bool PlayInFreeCell(int id, int channel, bool mainStream) override
    {
        if (freeCells <= 0)
            return false;
        --freeCells;
        calls.push_back("Play " + std::to_string(id) + " " + std::to_string(channel) + (mainStream ? " main" : " sub"));
        return true;
    }
};

// Answers with one fixed centre, zoom and map type, so texts or settings built from them can be
// compared exactly.
class FakeMap : public IMapPane {
public:
    bool GetMapCenter(std::string* lon, std::string* lat) override
    {
        *lon = "114.05";
        *lat = "22.55";
        return true;
    }
    bool GetMapZoom(std::string* zoom) override
    {
        *zoom = "12";
        return true;
    }
    int GetMapType() override { return 0; }
};

// The login windows of a lost link: answers the test sets.
class FakeLoginDialogs : public ILoginDialogs {
public:
    // By default both windows answer as if the user had given up. A test assigns its own function,
    // which can also count calls or change state before it answers.
    std::function<ReloginOutcome()> relogin = [] { return ReloginOutcome::Cancelled; };
    std::function<bool()> loginAgain = [] { return false; };
    ReloginOutcome RunRelogin() override { return relogin(); }
    bool RunLoginAgain() override { return loginAgain(); }
};

class FakeDeviceDialogs : public IDeviceDialogs {
public:
    // Owns the messages handed to AddJT809Message and frees them with the fake.
    std::vector<std::unique_ptr<_tagJT809Message>> messages;
    bool uploadOpen = false;
    int uploadRecords = 0;
    void AddJT809Message(_tagJT809Message* message) override { messages.emplace_back(message); }
    bool IsUploadDialogOpen() override { return uploadOpen; }
    // Counts whether or not uploadOpen is set, so a test can notice a record sent while the dialog
    // is closed.
    void OnUploadAlarmInfo(const _IDNAlarmInfo*) override { ++uploadRecords; }
};

// Local recordings that only remember they run.
class FakeRecording : public IVideoRecording {
public:
    int deviceId = 0, channel = 0, stream = 0;
    // Keeps the device, channel and stream for the getters; the fourth argument is dropped and no
    // file is written.
    void Start(int d, int c, int s, int) override
    {
        deviceId = d;
        channel = c;
        stream = s;
    }
    void Stop() override {}
    // True before Start and after Stop as well, so the recording never looks broken to the code
    // that watches it.
    bool IsStreamRunning() const override { return true; }
    bool IsWriteOk() const override { return true; }
    std::string GetFileName() const override
    {
        // Built from device and channel only, as in "/rec/1001_2"; two streams of one channel give
        // the same name.
        return "/rec/" + std::to_string(deviceId) + "_" + std::to_string(channel);
    }
    int GetDeviceId() const override { return deviceId; }
    int GetChannel() const override { return channel; }
    int GetStream() const override { return stream; }
};
