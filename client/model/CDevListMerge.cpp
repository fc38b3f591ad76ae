#include "client/model/CDevListMerge.h"

#include "client/core/records/DeviceRecords.h"
#include "client/model/CDevListState.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

using Lock = std::lock_guard<CMutexLock>;

} // namespace

namespace {

// The record a merge input holds: a loaded object (null: none) or a record.
const _tagDeviceInfo* RecordOf(const CVDvsDevice* device)
{
    return device ? &device->GetInfo() : nullptr;
}
const _tagDeviceInfo* RecordOf(const _tagDeviceInfo& record)
{
    return &record;
}
const _tagDeviceInfo* RecordOf(const std::unique_ptr<CVDvsDevice>& device)
{
    return RecordOf(device.get());
}
const _tagDeviceGroup* RecordOf(const CVDevGroup* group)
{
    return group ? &group->GetInfo() : nullptr;
}
const _tagDeviceGroup* RecordOf(const _tagDeviceGroup& record)
{
    return &record;
}
const _tagDeviceGroup* RecordOf(const std::unique_ptr<CVDevGroup>& group)
{
    return RecordOf(group.get());
}

// The two device records are the same but for the states the server
// reports in them: the online flag and the maintenance byte (the model
// keeps both current from the status and service records; the tree draws
// the first, and the second from the service record).
bool SameBesideStates(const _tagDeviceInfo& a, const _tagDeviceInfo& b)
{
    static_assert(rec::kDevMaintenance < rec::kDevOnline);
    constexpr size_t kAfterMaintenance = rec::kDevMaintenance + sizeof(uint8_t);
    constexpr size_t kAfterOnline = rec::kDevOnline + sizeof(int32_t);
    const auto* x = reinterpret_cast<const uint8_t*>(&a);
    const auto* y = reinterpret_cast<const uint8_t*>(&b);
    return std::memcmp(x, y, rec::kDevMaintenance) == 0 &&
           std::memcmp(x + kAfterMaintenance, y + kAfterMaintenance, rec::kDevOnline - kAfterMaintenance) == 0 &&
           std::memcmp(x + kAfterOnline, y + kAfterOnline, sizeof(a) - kAfterOnline) == 0;
}

// Both the input and the model are ordered by id: one walk through the two
// side by side pairs them (no look-up per record), erasing the model's
// entries the input passes over and making those it lacks. The input's
// entries after its first `limit` are left out.
template <class Input, class Held, class Same, class Take, class Make>
void MergeSorted(const Input& input, Held& held, Same same, Take take, Make make, bool* changed,
                 size_t limit = SIZE_MAX)
{
    auto mine = held.begin();
    for (auto& [id, loaded] : input) {
        if (limit-- == 0)
            break;
        while (mine != held.end() && mine->first < id) {
            mine = held.erase(mine);
            *changed = true;
        }
        const bool known = mine != held.end() && mine->first == id;
        const auto* record = RecordOf(loaded);
        if (!record) {
            // An entry without a record keeps the model's own.
            if (known)
                ++mine;
            continue;
        }
        if (known) {
            if (!same(*mine->second, *record))
                take(*mine->second, *record);
            ++mine;
        } else {
            held.emplace_hint(mine, id, make(*record));
            *changed = true;
        }
    }
    while (mine != held.end()) {
        mine = held.erase(mine);
        *changed = true;
    }
}

// The input names the model's devices (a re-login's list nearly always
// does): the two arrays in id order are walked in step, no map node read,
// the records two places ahead asked from memory meanwhile (at 100,000
// devices, 260 MB read as fast as memory delivers, wherever the objects
// lie). False at the first pair of different ids: the pairs before it are
// merged, and the caller merges by id (those then compare equal).
template <class Same, class Take>
bool MergeInStep(const std::vector<CVDvsDevice*>& input, const std::vector<CVDvsDevice*>& held, Same same, Take take)
{
    if (input.size() != held.size())
        return false;
    constexpr size_t kAhead = 2;
    for (size_t i = 0; i < input.size(); ++i) {
        if (i + kAhead < input.size()) {
            input[i + kAhead]->PrefetchInfo();
            held[i + kAhead]->PrefetchInfo();
        }
        const _tagDeviceInfo& record = input[i]->GetInfo();
        CVDvsDevice& device = *held[i];
        if (device.GetId() != input[i]->GetId())
            return false;
        if (!same(device, record))
            take(device, record);
    }
    return true;
}

} // namespace

// A list equal to what the model holds (the usual case after a lost link)
// writes nothing and leaves the index and the revision: only the online
// flags the server reports otherwise are taken, and named to the caller.
template <class Devices, class Groups>
CDevListMerge::Result CDevListMerge::MergeRecords(const Devices& devices, const Groups& groups,
                                                  const std::vector<CVDvsDevice*>* inIdOrder)
{
    Result result;
    Lock lock(m_list.m_lock);
    // Object and live state stay for known devices. A device that came or
    // went, or a changed identity number, changes what the subscriptions
    // must name.
    bool idnosChanged = false;
    const auto same = [](const CVDvsDevice& device, const _tagDeviceInfo& record) {
        return std::memcmp(&device.GetInfo(), &record, sizeof(record)) == 0;
    };
    const auto take = [&result, &idnosChanged](CVDvsDevice& device, const _tagDeviceInfo& record) {
        if (!SameBesideStates(device.GetInfo(), record)) {
            result.listChanged = true;
            if (std::memcmp(device.GetInfo().idNo, record.idNo, sizeof(record.idNo)) != 0)
                idnosChanged = true;
        } else if (device.GetOnline() != rec::Get<int32_t>(&record, rec::kDevOnline)) {
            result.onlineChanged.push_back(&device);
        }
        device.SetInfo(record);
    };
    if (!inIdOrder || !MergeInStep(*inIdOrder, m_list.InIdOrder(), same, take))
        MergeSorted(
            devices, m_list.m_devices, same, take,
            [](const _tagDeviceInfo& record) { return std::make_unique<CVDvsDevice>(record); }, &idnosChanged);
    if (idnosChanged) {
        result.listChanged = true;
        ++m_list.m_idnoRevision;
    }
    MergeSorted(
        groups, m_list.m_groups,
        [](const CVDevGroup& group, const _tagDeviceGroup& record) {
            return std::memcmp(&group.GetInfo(), &record, sizeof(record)) == 0;
        },
        [&result](CVDevGroup& group, const _tagDeviceGroup& record) {
            group.SetInfo(record);
            result.listChanged = true;
        },
        [](const _tagDeviceGroup& record) { return std::make_unique<CVDevGroup>(record); }, &result.listChanged,
        CDevListState::kGroupsKept);
    if (result.listChanged) {
        // The indexes name the devices by id and identity number only: a
        // list that renamed or moved devices keeps them (100,000 entries
        // made again in the re-login's event otherwise).
        if (idnosChanged)
            m_list.RebuildIdnoIndex();
        result.onlineChanged.clear();
    }
    if (result.listChanged || !result.onlineChanged.empty())
        ++m_list.m_listRevision;
    return result;
}

CDevListMerge::Result CDevListMerge::Merge(const DeviceMap& devices, const GroupMap& groups)
{
    return MergeRecords(devices, groups);
}

CDevListMerge::Result CDevListMerge::Merge(const DeviceInfoMap& devices, const GroupInfoMap& groups)
{
    return MergeRecords(devices, groups);
}

CDevListMerge::Result CDevListMerge::MergeTaking(DeviceInfoMap& devices, GroupInfoMap& groups)
{
    {
        Lock lock(m_list.m_lock);
        if (m_list.m_devices.empty() && m_list.m_groups.empty()) {
            // Every record is new: each is copied into its object and its
            // node freed at once, before the next object is made.
            Result result;
            for (auto it = devices.begin(); it != devices.end(); it = devices.erase(it))
                m_list.m_devices.emplace_hint(m_list.m_devices.end(), it->first,
                                              std::make_unique<CVDvsDevice>(it->second));
            for (auto it = groups.begin(); it != groups.end(); it = groups.erase(it))
                if (m_list.m_groups.size() < CDevListState::kGroupsKept)
                    m_list.m_groups.emplace_hint(m_list.m_groups.end(), it->first,
                                                 std::make_unique<CVDevGroup>(it->second));
            result.listChanged = !m_list.m_devices.empty() || !m_list.m_groups.empty();
            if (result.listChanged) {
                m_list.RebuildIdnoIndex();
                ++m_list.m_listRevision;
                ++m_list.m_idnoRevision;
            }
            return result;
        }
    }
    return Merge(devices, groups);
}

CDevListMerge::Result CDevListMerge::MergeFrom(CDevListState& other)
{
    if (&other == &m_list)
        return {};
    // Read in place: no map of 100,000 entries made and freed beside them.
    Lock lock(other.m_lock);
    return MergeRecords(other.m_devices, other.m_groups, &other.InIdOrder());
}
