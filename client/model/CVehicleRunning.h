// The running-data subscription of the vehicles in the monitoring list.
//
// Threads: everything on the user-interface thread except OnRunningCB /
// PostRunning, which run on the subscription library's thread and touch
// only the record pool (under its own lock) and the posting.
#pragma once

#include "base/WinTypes.h"
#include "platform/ui/PostedBatch.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>

class QObject;

// A running record of the pool (GetVehicleRunningObj), put back when its
// owner goes.
struct CRunningPoolReturn {
    void operator()(_IDNVehicleRunning* record) const;
};
using CPooledRunning = std::unique_ptr<_IDNVehicleRunning, CRunningPoolReturn>;

class CVehicleRunning {
public:
    static constexpr size_t kMaxDevices = 1024;

    CVehicleRunning() = default;
    // Stops the subscription as Stop does.
    virtual ~CVehicleRunning();
    CVehicleRunning(const CVehicleRunning&) = delete;
    CVehicleRunning& operator=(const CVehicleRunning&) = delete;

    static CVehicleRunning* GetInstance();
    static void ReleaseInstance();

    // 1 when already open; 0 when opened and started; else the start's
    // error, with the handle closed again.
    int Start();
    // 1 when not open; else stops, closes and forgets every device; 0.
    int Stop();
    // 1 when not open or already subscribed; else subscribes; 0.
    int AddDevice(int deviceId, const char* idno);
    // 1 when not open or not subscribed; else unsubscribes; 0.
    int DelDevice(int deviceId);
    bool HasDevice(int deviceId) const { return m_devices.count(deviceId) != 0; }
    bool IsEmpty() const { return m_devices.empty(); }
    // 1024 devices or more: callers check before adding.
    bool IsFull() const { return m_devices.size() >= kMaxDevices; }
    bool IsOpen() const { return static_cast<bool>(m_handle); }

    // Where running records are posted, each a record of the pool (the
    // receiver's handler of CPooledRunning); null: nowhere. A record posted
    // to a window that went is not posted and goes back to the pool.
    void SetRunningNotify(CPostTarget<CPooledRunning> window);
    // Running records go into the batch instead (their window wakes once a
    // burst and takes them in order); null: posted one by one again. The
    // owner detaches the batch before its window goes.
    using RunningBatch = CPostedBatch<_IDNVehicleRunning>;
    void SetRunningBatch(std::shared_ptr<RunningBatch> batch);

    static void OnRunningCB(const _IDNVehicleRunning* record, void* user);
    void PostRunning(const _IDNVehicleRunning* record);

private:
    CVehiRunHandle m_handle;
    // Set on the user-interface thread, read by the callback, under the
    // lock: after a Set returns, the window it replaced gets no record.
    std::mutex m_runningLock;
    CPostTarget<CPooledRunning> m_runningWindow;
    std::shared_ptr<RunningBatch> m_runningBatch;
    std::map<int, int> m_devices;
};
