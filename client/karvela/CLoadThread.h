// The start-up loader: after a login it fetches the device list, the
// operator's alarm shields and map marks through the server client
// library's configuration downloads, collects the records, hands each
// finished collection to the process-wide store that keeps it and reports
// each stage to its owner window by a posted message.
//
// It has no thread of its own: the record handlers run on the library's
// download threads; the owner starts the next download when it receives
// the stage message (8: start the shields, 9: start the marks, 5: done).
//
// The finished collections go to the client's load store (CLoadStore.h).
// Hand-over of the device list: at the first login (mode 0) the device
// model takes the list on the download thread, before any window reads
// it, taking the records out of the loader's list as it copies them (the
// loader keeps none of it; once per download). A download that fails after
// records came (the library then reports the failure, not the end) hands
// nothing over: the collected records wait for the next start, which
// clears them. In re-login mode the list itself goes to the store (the loader
// keeps none of it), which posts it, owned by the event, to the device tree
// pane (once per download): the download thread
// never waits for the window thread, so the window thread may stop the
// download at any time. The stage 8 that follows is posted after it, so
// the owner sees the stage only after the pane got the list.
//
// The map-mark store is read by windows without a lock, so the marks are
// handed to it on the user-interface thread: the download thread queues the
// hand-over to the loader's own receiver, which installs the marks and then
// posts stage 5.
//
// Every attempt starts from empty collections. Threads: Start..., Stop...
// and the destructor on the owner's (user-interface) thread; the handlers
// on the download threads. Each collection has its own lock.
#pragma once

#include "client/karvela/CLoadStore.h"
#include "common/CMutexLock.h"
#include "platform/ui/PostedEvent.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

// Stages posted to the owner (LoadProgress; the value 0 except for stage 2).
constexpr int kLoadStageStarted = 1;
constexpr int kLoadStageFailed = 2;
constexpr int kLoadStageDevices = 8;
constexpr int kLoadStageShields = 9;
constexpr int kLoadStageMarks = 5;

// Stage 2's value: which download failed (bits 8-15) and the library's
// code (bits 0-7: 1 no answer or a broken link, 9 a reply that could not be
// read or was larger than accepted, else the server's refusal).
enum class LoadPart { Devices = 0, Shields = 1, Marks = 2 };
constexpr intptr_t LoadFailureValue(LoadPart part, int code)
{
    return static_cast<intptr_t>(static_cast<int>(part) << 8 | (code & 0xFF));
}
// What the operator reads of a failed download: which part of the user's
// data and why, in the client's language.
QString LoadFailureText(intptr_t value);

// What the loader posts to its owner: a stage and its value.
struct LoadProgress {
    int stage = 0;
    intptr_t value = 0;
};

class CLoadThread {
public:
    enum class Mode { Login = 0, Relogin = 1 };

    CLoadThread();
    virtual ~CLoadThread();
    CLoadThread(const CLoadThread&) = delete;
    CLoadThread& operator=(const CLoadThread&) = delete;

    // The owner the stages are posted to; set before the first start.
    void SetOwner(CPostTarget<LoadProgress> owner) { m_owner = owner; }
    // The device tree pane that receives the list in re-login mode.
    void SetDevListTarget(CDevListTarget pane) { m_devListTarget = pane; }

    // Each stops its own download first, posts stage 1 and starts.
    // StartDevDown returns the library's start result (0 started).
    int StartDevDown(Mode mode);
    int StartArmShieldDown();
    int StartMapTabDown();
    // Stop and close; StopDevDown also deletes the collected devices.
    void StopDevDown();
    void StopArmShieldDown();
    void StopMapTabDown();

    // What the handlers do with one record; public for the library's
    // callbacks (kind, record, this loader) and for tests.
    void OnDevRecord(int kind, const void* record);
    void OnArmShieldRecord(int kind, const void* record);
    void OnMapTabRecord(int kind, const void* record);
    static void DevDownCallback(int kind, const void* record, void* loader);
    static void ArmShieldDownCallback(int kind, const void* record, void* loader);
    static void MapTabDownCallback(int kind, const void* record, void* loader);

    // Sizes of the collections (tests).
    size_t DeviceCount();
    size_t GroupCount();
    size_t ShieldCount();
    size_t MarkCount();

private:
    void PostProgress(int stage, intptr_t value = 0);
    void PostFailure(LoadPart part, const void* record);
    void ClearDevices();
    void HandOverDevices();

    CPostTarget<LoadProgress> m_owner;
    CDevListTarget m_devListTarget;
    Mode m_mode = Mode::Login;

    CDevDownHandle m_devDown;
    CArmShieldDownHandle m_shieldDown;
    CMapTabDownHandle m_markDown;

    CMutexLock m_devLock; // guards m_list and m_handedOver
    DeviceListData m_list;
    bool m_handedOver = false; // the list went to the store or the pane
    CMutexLock m_shieldLock;   // guards m_shields
    std::vector<int32_t> m_shields;
    CMutexLock m_markLock; // guards m_marks
    std::map<std::string, MapMarkRecord> m_marks;
    QObject m_receiver; // lives on the owner's thread
};
