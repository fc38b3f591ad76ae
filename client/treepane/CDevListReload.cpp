#include "client/treepane/CDevListReload.h"

#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "common/CAutoLock.h"

#include <iterator>

CDevListReload::~CDevListReload()
{
    Stop();
}

void CDevListReload::OnRecordCB(int kind, const void* record, void* user)
{
    auto* context = static_cast<Context*>(user);
    if (context && context->reload)
        context->reload->OnRecord(context, kind, record);
}

// On the download thread. Records of a download that was stopped since are
// dropped: each download has its own context with the generation it was
// started with.
void CDevListReload::OnRecord(Context* context, int kind, const void* record)
{
    CAutoLock lock(&m_lock);
    if (context->generation != m_generation.load())
        return;
    switch (kind) {
    case 0:
        if (record) {
            auto device = std::make_unique<CVDvsDevice>(*static_cast<const _tagDeviceInfo*>(record));
            m_devices.try_emplace(device->GetId(), std::move(device));
        }
        break;
    case 1:
        if (record) {
            auto group = std::make_unique<CVDevGroup>(*static_cast<const _tagDeviceGroup*>(record));
            m_groups.try_emplace(group->GetId(), std::move(group));
            // The model keeps the first groups of a table longer than a
            // tree shows: the rest is not kept for its merge either.
            if (m_groups.size() > CVMgrDevice::kGroupsKept)
                m_groups.erase(std::prev(m_groups.end()));
        }
        break;
    case 2:
    case 3:
        m_window.Post(DevListReloadResult{kind, context->generation});
        break;
    default:
        break;
    }
}

// The running download leaves with a new generation, so whatever it still
// delivers, or a result of it still waiting in the queue, is dropped. The
// caller stops it after releasing the lock: its thread may be waiting for
// the lock in a record handler, and stopping waits for it.
CDevDownHandle CDevListReload::TakeLocked()
{
    CDevDownHandle download = std::move(m_download);
    ++m_generation;
    m_started = false;
    m_devices.clear();
    m_groups.clear();
    return download;
}

void CDevListReload::Stop()
{
    // Stopped outside the lock: the stop waits for the download thread,
    // whose handler takes the lock.
    CDevDownHandle download;
    {
        CAutoLock lock(&m_lock);
        download = TakeLocked();
    }
    download.Reset();
}

void CDevListReload::Start()
{
    Stop();
    CAutoLock lock(&m_lock);
    // Every earlier download has ended: their contexts go.
    m_contexts.clear();
    const int generation = m_generation.load();
    m_contexts.push_back(std::make_unique<Context>(Context{this, generation}));
    VADERID_DEVOpenDevDown(m_download.Receive());
    VADERID_DEVRegDevDownCB(m_download.Get(), m_contexts.back().get(), &CDevListReload::OnRecordCB);
    if (VADERID_DEVStartDevDown(m_download.Get(), 2, -1) == 0)
        m_started = true;
}

bool CDevListReload::Merge(int kind, int generation, CVMgrDevice* model, CVMgrDevice::MergeResult* result,
                           uint64_t* before)
{
    if (generation != m_generation.load())
        return false; // a download that was stopped since
    CAutoLock lock(&m_lock);
    if (kind != 3) {
        m_devices.clear();
        m_groups.clear();
        return false;
    }
    CVMgrDevice::DeviceMap devices;
    CVMgrDevice::GroupMap groups;
    for (auto& [id, device] : m_devices)
        devices.emplace(id, device.get());
    for (auto& [id, group] : m_groups)
        groups.emplace(id, group.get());
    *before = model->GetListRevision();
    *result = model->Merge(devices, groups);
    return true;
}

size_t CDevListReload::PendingDevices()
{
    CAutoLock lock(&m_lock);
    return m_devices.size();
}
