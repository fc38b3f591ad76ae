/*
 * Chooses the store that receives the loaded collections and provides a fallback that keeps the
 * latest ones in memory. Its collections are process globals under one mutex, since downloads and
 * the window thread both write them. Each setter replaces its whole collection, so the counts
 * describe the last load, not a sum.
 */
#include "client/karvela/CLoadStore.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<ILoadStore*> g_store{nullptr};

std::mutex g_keptLock;
DeviceListData g_keptList;                        // guarded by g_keptLock
std::vector<int32_t> g_keptShields;               // guarded by g_keptLock
std::map<std::string, MapMarkRecord> g_keptMarks; // guarded by g_keptLock

} // namespace

ILoadStore& GetLoadStore()
{
    // Read once, so the test and the use see the same pointer even if SetLoadStore runs in
    // between.
    ILoadStore* store = g_store.load();
    return store ? *store : GetKeptLoadStore();
}

void SetLoadStore(ILoadStore* store)
{
    g_store = store;
}

CKeptLoadStore& GetKeptLoadStore()
{
    static CKeptLoadStore store;
    return store;
}

void CKeptLoadStore::MergeDeviceList(const DeviceListData& list)
{
    std::lock_guard<std::mutex> guard(g_keptLock);
    g_keptList = list;
}

void CKeptLoadStore::PostDeviceList(const CDevListTarget&, std::unique_ptr<DeviceListData> list)
{
    // The target is not used, and a null list leaves the kept one alone. MergeDeviceList takes the
    // lock itself; holding it here would deadlock.
    if (list)
        MergeDeviceList(*list);
}

void CKeptLoadStore::SetShieldList(std::vector<int32_t> types)
{
    std::lock_guard<std::mutex> guard(g_keptLock);
    g_keptShields = std::move(types);
}

void CKeptLoadStore::SetMapMarks(std::map<std::string, MapMarkRecord> marks)
{
    std::lock_guard<std::mutex> guard(g_keptLock);
    g_keptMarks = std::move(marks);
}

size_t CKeptLoadStore::DeviceCount() const
{
    std::lock_guard<std::mutex> guard(g_keptLock);
    return g_keptList.devices.size();
}

size_t CKeptLoadStore::GroupCount() const
{
    std::lock_guard<std::mutex> guard(g_keptLock);
    return g_keptList.groups.size();
}

size_t CKeptLoadStore::ShieldCount() const
{
    std::lock_guard<std::mutex> guard(g_keptLock);
    return g_keptShields.size();
}

size_t CKeptLoadStore::MarkCount() const
{
    std::lock_guard<std::mutex> guard(g_keptLock);
    return g_keptMarks.size();
}

int CKeptLoadStore::OnlineCount() const
{
    std::lock_guard<std::mutex> guard(g_keptLock);
    int online = 0;
    // Only the value 1 counts as online; 0 or 2 adds nothing.
    for (const auto& [id, device] : g_keptList.devices)
        online += device.online == 1 ? 1 : 0;
    return online;
}
