// The road of the vehicles' states: each batch of the status poll and each
// batch of service records is applied to the device model here, and a
// device's online change is handled here once, whichever road reports it
// first (the poll's online flag or a pushed online or offline record the
// alarm road hands over): the alarm pane, the login's alarm and monitoring
// lists (the alarm row, the monitoring row), the alarm linkage's check and the views that follow
// the devices (IDeviceStatusObserver: the device tree) hear of it through
// their interfaces. A change reported by the second road finds the device
// in its new state already and changes nothing. It reaches no window but
// through those interfaces, so it runs and is tested without one.
//
// Threads: the poll's callbacks run on the server client library's thread;
// they copy the records and post them to the router, a live target while
// it lives (platform/ui). Everything else runs on the user-interface thread.
#pragma once

#include "base/WinTypes.h"
#include "client/model/CClientModel.h"
#include "client/model/CVMgrDevice.h"
#include "client/session/SessionSettings.h"
#include "platform/ui/LiveTargets.h"
#include "serverclient/include/VaderId.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class CVDvsDevice;
class IAlarmListModel;
class IAlarmPane;
class IDeviceStatusObserver;
class IMonitorListModel;

// A batch of the status poll: 132-byte records and one online flag each.
struct _tagStatusBatch {
    std::vector<_IDNVehicleRunning> records;
    std::vector<uint8_t> flags;
};
// A batch of 68-byte service records.
struct _tagServiceBatch {
    std::vector<_tagVehicleOnline> records;
};

class CStatusRouter : public QObject {
public:
    // model: the device model the batches are applied to; alarms and
    // monitors: the login's alarm and monitoring lists; the lists and the
    // pane outlive the router (the main window gives its null object where
    // the alarm subsystem has no window).
    CStatusRouter(const CClientModel& model, IAlarmListModel& alarms, IMonitorListModel& monitors,
                  IAlarmPane& alarmPane);
    // The lists and the pane told from now on (they outlive the router).
    void SetPanes(IAlarmListModel& alarms, IMonitorListModel& monitors, IAlarmPane& alarmPane)
    {
        m_alarms = &alarms;
        m_monitors = &monitors;
        m_alarmPane = &alarmPane;
    }
    ~CStatusRouter() override;
    CStatusRouter(const CStatusRouter&) = delete;
    CStatusRouter& operator=(const CStatusRouter&) = delete;

    // The views told of every change, in the order they were added; one
    // added twice is told once. A view takes itself out before it goes.
    void AddObserver(IDeviceStatusObserver* observer);
    void RemoveObserver(IDeviceStatusObserver* observer);
    // The settings the road follows (the monitoring list's joins and leaves,
    // the service records' damage and traffic); none set until handed in.
    void SetSettings(const CSessionSettings& settings) { m_settings = settings; }
    const CSessionSettings& Settings() const { return m_settings; }
    // The alarm road's linkage of an online change (null: none).
    void SetOnlineLinkage(std::function<void(CVDvsDevice*, bool)> linkage) { m_linkage = std::move(linkage); }

    // A batch of the poll: the model stores the newer records; the event
    // pane gets each stored record, and each online change runs the one
    // road below. Records of devices the model does not know are skipped.
    void OnStatusBatch(const _tagStatusBatch& batch);
    // A posted batch: applied at once when it is small and nothing waits;
    // else queued and applied in slices of about kSliceMs per turn of the
    // event loop (a whole fleet's first batch at 100,000 vehicles holds the
    // window otherwise), the batches after it, status or service, waiting
    // their turn in the order they came.
    void TakeStatusBatch(std::unique_ptr<_tagStatusBatch> batch);
    void TakeServiceBatch(std::unique_ptr<_tagServiceBatch> batch);
    // Batches waiting or under way, and the time of a slice (for tests: 0
    // applies one piece of 1,024 records per turn).
    size_t PendingBatches() const { return m_pending.size(); }
    void SetSliceTime(int ms) { m_sliceMs = ms; }
    static constexpr size_t kSliceRecords = 8192; // at once up to this many
    static constexpr int kSliceMs = 16;
    // Service records: maintenance, damage (while offline) and traffic.
    void OnServiceBatch(const _tagServiceBatch& batch);
    // A pushed online (17) or offline (67) record of the device; takes it
    // over. The record is the alarm row the alarm list shows.
    void OnOnlineRecord(std::unique_ptr<_IDNAlarmInfo> record, CVDvsDevice* device);
    // The device's information block was applied to the model: the views
    // hear of it.
    void TellDeviceInfo(CVDvsDevice* device, const _IDNAlarmExtInfo& block, int oldChannelCount);
    // An online change with the status that came with it (null: none),
    // without a pushed record: the row is made from the status.
    void ApplyOnlineChange(CVDvsDevice* device, bool online, const _IDNGpsStatus* status);

    // ---- Callbacks of the server client library (its threads) ----------------
    // user: the router.
    static void OnVehiStatusCB(const _IDNVehicleRunning* records, const uint8_t* flags, int count, void* user);
    static void OnServiceStatusCB(const _tagVehicleOnline* records, int count, void* user);
    // The user value those callbacks are handed: the router's number as a
    // live target (platform/ui/LiveTargets.h), never its address.
    void* LiveUser() const { return m_live.User(); }

protected:
    bool event(QEvent* event) override;

private:
    // The callbacks' batches, posted typed (PostedEvent.h).
    friend class CPostedAccess;
    void OnPosted(std::unique_ptr<_tagStatusBatch> batch) { TakeStatusBatch(std::move(batch)); }
    void OnPosted(std::unique_ptr<_tagServiceBatch> batch) { TakeServiceBatch(std::move(batch)); }
    // Applies records [first, first + count) of the batch, a piece that
    // fits the processor's cache at a time (ApplyPiece).
    void ApplyRecords(const _tagStatusBatch& batch, size_t first, size_t count);
    void ApplyPiece(const _tagStatusBatch& batch, size_t first, size_t count);
    // Applies what waits, one slice's time, and asks for the next turn when
    // more waits.
    void RunPending();

    // The one road of an online change; record: the pushed record, or null.
    void ChangeOnline(CVDvsDevice* device, bool online, const _IDNGpsStatus* status,
                      std::unique_ptr<_IDNAlarmInfo> record);

    CClientModel m_model;
    CSessionSettings m_settings;
    IAlarmListModel* m_alarms;
    IMonitorListModel* m_monitors;
    IAlarmPane* m_alarmPane;
    CLiveTarget m_live; // where the callbacks post, from the start to the destructor's first step
    std::vector<IDeviceStatusObserver*> m_observers;
    std::function<void(CVDvsDevice*, bool)> m_linkage;
    // The packed local time of the batch being applied (0: none): the
    // online and offline rows of one batch carry one time.
    uint32_t m_batchTime = 0;
    std::vector<CVMgrDevice::StatusResult> m_statusResults; // reused by each batch
    // An online row the event pane did not keep, filled again by the next
    // change (null: none yet).
    std::unique_ptr<_IDNAlarmInfo> m_spareRecord;
    struct PendingBatch {
        std::unique_ptr<_tagStatusBatch> status; // or
        std::unique_ptr<_tagServiceBatch> service;
        size_t next = 0;   // the status record the next slice starts at
        uint32_t time = 0; // the batch's packed local time, from its first slice
    };
    std::deque<PendingBatch> m_pending;
    bool m_turnAsked = false;
    int m_sliceMs = kSliceMs;
};
