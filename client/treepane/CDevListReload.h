// The device list downloaded again (after a device change): the library's
// download thread hands over the devices and groups one by one; they wait
// in the reload maps until the end of the download, posted to the window
// (DevListReloadResult: failed or finished, and the generation), merges
// them into the model.
//
// Every download has a generation: a download that was stopped, or a
// result of it still waiting in the queue, is recognised by its older
// generation and dropped.
//
// Threads: the record callback runs on the download thread and fills the
// reload maps under the lock; everything else runs on the user-interface
// thread. Lock order: the reload lock before the model lock.
#pragma once

#include "client/model/CVMgrDevice.h"
#include "common/CMutexLock.h"
#include "platform/ui/PostedEvent.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CVDevGroup;
class CVDvsDevice;

// The end of a download: kind 2 failed or 3 finished, and the generation
// it was started with.
struct DevListReloadResult {
    int kind = 0;
    int generation = 0;
};

class CDevListReload {
public:
    // window: the window the results are posted to, which hands them to
    // Merge; it outlives the reload.
    explicit CDevListReload(CPostTarget<DevListReloadResult> window) : m_window(window) {}
    // Stops a running download.
    ~CDevListReload();
    CDevListReload(const CDevListReload&) = delete;
    CDevListReload& operator=(const CDevListReload&) = delete;

    // Stops a running download and starts a new one of a new generation.
    void Start();
    // Stops a running download; its records and result are dropped.
    void Stop();
    // The result of the download of the generation: a finished one (kind
    // 3) merges its records into model (before: the model's list revision
    // before the merge) and returns true; a failed or stale one drops them
    // and returns false.
    bool Merge(int kind, int generation, CVMgrDevice* model, CVMgrDevice::MergeResult* result, uint64_t* before);
    int Generation() const { return m_generation.load(); }
    bool IsStarted() const { return m_started; }
    // Devices received of the running download.
    size_t PendingDevices();

private:
    struct Context {
        CDevListReload* reload;
        int generation;
    };
    static void OnRecordCB(int kind, const void* record, void* user);
    void OnRecord(Context* context, int kind, const void* record);
    // Takes the download out (the caller stops it outside the lock).
    CDevDownHandle TakeLocked();

    CPostTarget<DevListReloadResult> m_window;
    // Guards the reload maps, the contexts and the handle; the generation
    // is written under it too.
    CMutexLock m_lock;
    std::map<int, std::unique_ptr<CVDvsDevice>> m_devices;
    std::map<int, std::unique_ptr<CVDevGroup>> m_groups;
    std::atomic<int> m_generation{0};
    std::vector<std::unique_ptr<Context>> m_contexts;
    CDevDownHandle m_download;
    bool m_started = false;
};
