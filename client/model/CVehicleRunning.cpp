/*
 * Subscribes to running records for a set of devices and passes each arriving record on as a
 * pooled copy. Start opens the handle and registers the static callback with this object as its
 * user pointer; devices can be added only while the handle is held, and Stop drops the handle and
 * the device set together. A record goes to the batch if one is set, else to the window.
 */
#include "client/model/CVehicleRunning.h"

#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "common/CSingletonSlot.h"

#include <new>

namespace {
CSingletonSlot<CVehicleRunning> g_instance;
} // namespace

CVehicleRunning::~CVehicleRunning()
{
    // Members are destroyed in reverse order, so m_handle, declared first, would go last; stopping
    // here closes it while the lock and targets the callback uses still exist.
    Stop();
}

CVehicleRunning* CVehicleRunning::GetInstance()
{
    return g_instance.Get([] { return new (std::nothrow) CVehicleRunning(); });
}

void CVehicleRunning::ReleaseInstance()
{
    g_instance.Release();
}

int CVehicleRunning::Start()
{
    if (m_handle)
        return 1;
    CVehiRunHandle handle;
    VADERID_VROpenVehiRun(handle.Receive());
    if (!handle)
        return 1;
    // Registered before the channel starts, so that records have a receiver from the first one on.
    VADERID_VRSetRunningCB(handle.Get(), this, &CVehicleRunning::OnRunningCB);
    int result = VADERID_VRStartVRChan(handle.Get());
    // The handle is still local here, so after a failed start m_handle stays empty and Start can
    // be tried again.
    if (result != 0) {
        handle.Reset();
        return result;
    }
    m_handle = std::move(handle);
    return 0;
}

int CVehicleRunning::Stop()
{
    if (!m_handle)
        return 1;
    m_handle.Reset();
    m_devices.clear();
    return 0;
}

int CVehicleRunning::AddDevice(int deviceId, const char* idno)
{
    if (!m_handle || m_devices.count(deviceId))
        return 1;
    VADERID_VRAddDevice(m_handle.Get(), deviceId, idno ? idno : "");
    // Only the keys are used; the value just repeats the id.
    m_devices.emplace(deviceId, deviceId);
    return 0;
}

int CVehicleRunning::DelDevice(int deviceId)
{
    if (!m_handle || !m_devices.count(deviceId))
        return 1;
    VADERID_VRDelDevice(m_handle.Get(), deviceId);
    m_devices.erase(deviceId);
    return 0;
}

void CRunningPoolReturn::operator()(_IDNVehicleRunning* record) const
{
    PutVehicleRunningObj(record);
}

void CVehicleRunning::SetRunningNotify(CPostTarget<CPooledRunning> window)
{
    std::lock_guard<std::mutex> lock(m_runningLock);
    m_runningWindow = window;
}

void CVehicleRunning::SetRunningBatch(std::shared_ptr<RunningBatch> batch)
{
    std::lock_guard<std::mutex> lock(m_runningLock);
    m_runningBatch = std::move(batch);
}

void CVehicleRunning::OnRunningCB(const _IDNVehicleRunning* record, void* user)
{
    if (record && user)
        static_cast<CVehicleRunning*>(user)->PostRunning(record);
}

void CVehicleRunning::PostRunning(const _IDNVehicleRunning* record)
{
    // Under the lock: once the owner changed the window, the old one gets
    // none; the handle drops a post to a window that went.
    std::lock_guard<std::mutex> lock(m_runningLock);
    // Tested before a pool record is taken, so nothing is copied when nobody listens.
    if (!m_runningWindow && !m_runningBatch)
        return;
    _IDNVehicleRunning* copy = GetVehicleRunningObj();
    if (!copy)
        return;
    *copy = *record;
    // The batch wins over a window that is also set. Without the return, the copy would also be
    // wrapped below and go to a second owner.
    if (m_runningBatch) {
        m_runningBatch->Append(copy);
        return;
    }
    // The record goes back to the pool with its owner, posted or not.
    CPooledRunning pooled(copy);
    m_runningWindow.Post(std::move(pooled));
}
