#include "client/model/CVMgrDevice.h"

#include "base/CodePage.h"
#include "base/Utf16.h"
#include "client/core/CObjPool.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CDevTreeBuild.h"
#include "common/CAutoLock.h"
#include "common/CSingletonSlot.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

CSingletonSlot<CVMgrDevice> g_instance;
// What the channel images of every tree (the live model's and the private
// copies') are drawn from; set by the preview pane and the recordings.
std::function<bool(int, int)> g_playingQuery;
const IChannelRecordState* g_recordState = nullptr;

using Lock = std::lock_guard<CMutexLock>;

} // namespace

CVMgrDevice::CVMgrDevice() = default;

CVMgrDevice::~CVMgrDevice() = default;

CVMgrDevice* CVMgrDevice::GetInstance()
{
    return g_instance.Get([] { return new (std::nothrow) CVMgrDevice(); });
}

void CVMgrDevice::ReleaseInstance()
{
    g_instance.Release();
}

// ---- Look-ups ---------------------------------------------------------------

CVDvsDevice* CVMgrDevice::FindDevice(int deviceId)
{
    Lock lock(m_lock);
    auto it = m_deviceIndex.find(deviceId);
    return it == m_deviceIndex.end() ? nullptr : it->second;
}

void CVMgrDevice::CollectOnlineIds(COnlineIds* ids)
{
    ids->m_flags.clear();
    ids->m_sparse.clear();
    ids->m_dense = true;
    ids->m_first = 0;
    Lock lock(m_lock);
    if (m_devices.empty())
        return;
    // The ids in ascending order: the range is known from the two ends.
    const int first = m_devices.begin()->first;
    const int64_t range = int64_t{m_devices.rbegin()->first} - first + 1;
    ids->m_dense = IdsLieClose(range, m_devices.size());
    if (ids->m_dense) {
        ids->m_first = first;
        ids->m_flags.assign(static_cast<size_t>(range), 0);
        for (const CVDvsDevice* device : InIdOrder()) {
            const int64_t at = int64_t{device->GetId()} - first;
            if (device->GetOnline() != 0 && at >= 0 && at < range)
                ids->m_flags[static_cast<size_t>(at)] = 1;
        }
        return;
    }
    for (const auto& [id, device] : m_devices)
        if (device->GetOnline() != 0)
            ids->m_sparse.insert(id);
}

CVDevGroup* CVMgrDevice::FindGroup(int groupId)
{
    Lock lock(m_lock);
    auto it = m_groups.find(groupId);
    return it == m_groups.end() ? nullptr : it->second.get();
}

CVDvsDevice* CVMgrDevice::FindDeviceByIdno(std::string_view idno)
{
    std::string key = Utf8ToAnsi(idno);
    if (key.size() > rec::kTextBytes || key.find('\0') != std::string::npos)
        return nullptr; // no record field can hold it
    Lock lock(m_lock);
    auto it = m_idnoIndex.find(key);
    return it == m_idnoIndex.end() ? nullptr : it->second;
}

CVDvsDevice* CVMgrDevice::FindDeviceByIdnoField(const char* field, size_t width)
{
    std::string_view raw = rec::RawText(field, 0, std::min(width, rec::kTextBytes));
    Lock lock(m_lock);
    auto it = m_idnoIndex.find(raw);
    return it == m_idnoIndex.end() ? nullptr : it->second;
}

CVDvsDevice* CVMgrDevice::FindDeviceByIdnoLinear(std::string_view idno)
{
    Lock lock(m_lock);
    for (auto& [id, device] : m_devices) {
        if (device->GetIdno() == idno)
            return device.get();
    }
    return nullptr;
}

void CVMgrDevice::RebuildIdnoIndex()
{
    m_batchPlaces.clear();
    m_idnoIndex.clear();
    m_idnoIndex.reserve(m_devices.size());
    m_deviceIndex.clear();
    m_deviceIndex.reserve(m_devices.size());
    m_inIdOrder.clear();
    m_inIdOrder.reserve(m_devices.size());
    m_inIdOrderValid = true;
    // Ascending ids: the first holder of a number wins, as a walk finds it.
    for (auto& [id, device] : m_devices) {
        m_idnoIndex.emplace(std::string(device->GetIdnoRaw()), device.get());
        m_deviceIndex.emplace(id, device.get());
        m_inIdOrder.push_back(device.get());
    }
}

const std::vector<CVDvsDevice*>& CVMgrDevice::InIdOrder()
{
    if (!m_inIdOrderValid) {
        m_inIdOrder.clear();
        for (auto& [id, device] : m_devices)
            m_inIdOrder.push_back(device.get());
        m_inIdOrderValid = true;
    }
    return m_inIdOrder;
}

void CVMgrDevice::Search(std::string_view text, DeviceInfoMap* out)
{
    Lock lock(m_lock);
    for (auto& [id, device] : m_devices) {
        if (device->GetName().find(text) != std::string::npos || device->GetIdno().find(text) != std::string::npos)
            out->emplace(id, device->GetInfo());
    }
}

size_t CVMgrDevice::SearchFirst(std::string_view text, size_t limit, DeviceInfoMap* out)
{
    Lock lock(m_lock);
    size_t found = 0;
    for (auto& [id, device] : m_devices) {
        const std::string name = device->GetName();
        const std::string idno = device->GetIdno();
        if (name.find(text) == std::string::npos && idno.find(text) == std::string::npos)
            continue;
        // Only the records listed are copied: a short text finds most of a
        // large fleet.
        if (++found <= limit || name == text || idno == text)
            out->emplace(id, device->GetInfo());
    }
    return found;
}

void CVMgrDevice::GetIdnoList(char** out, int* count)
{
    Lock lock(m_lock);
    *out = nullptr;
    *count = static_cast<int>(m_devices.size());
    if (*count <= 0)
        return;
    char* list = new char[m_devices.size() * rec::kTextBytes]();
    char* entry = list;
    for (auto& [id, device] : m_devices) {
        rec::CopyText(entry, 0, &device->GetInfo(), rec::kDevIdno);
        entry += rec::kTextBytes;
    }
    *out = list;
}

void CVMgrDevice::CopyDeviceMap(DeviceMap* out)
{
    Lock lock(m_lock);
    out->clear();
    for (auto& [id, device] : m_devices)
        out->emplace_hint(out->end(), id, device.get());
}

// ---- Record copies ------------------------------------------------------------

template <class Pred>
void CVMgrDevice::CopyIf(DeviceInfoMap* out, Pred pred)
{
    Lock lock(m_lock);
    for (auto& [id, device] : m_devices) {
        if (pred(*device))
            out->emplace(id, device->GetInfo());
    }
}

void CVMgrDevice::GetAllDevices(DeviceInfoMap* out)
{
    CopyIf(out, [](const CVDvsDevice&) { return true; });
}

void CVMgrDevice::GetOnlineDevices(DeviceInfoMap* out)
{
    CopyIf(out, [](const CVDvsDevice& d) { return d.GetOnline() == 1; });
}

void CVMgrDevice::GetOnlineDevicesUpTo(DeviceInfoMap* out, size_t n)
{
    Lock lock(m_lock);
    for (auto& [id, device] : m_devices) {
        if (out->size() >= n)
            break;
        if (device->GetOnline() != 0)
            out->emplace(id, device->GetInfo());
    }
}

void CVMgrDevice::GetDevicesOfGroups(int groupId, const GroupInfoMap& groups, DeviceInfoMap* out)
{
    CopyIf(out, [&](const CVDvsDevice& d) { return d.GetGroupId() == groupId || groups.count(d.GetGroupId()); });
}

void CVMgrDevice::GetOnlineDevicesOfGroups(int groupId, const GroupInfoMap& groups, DeviceInfoMap* out)
{
    CopyIf(out, [&](const CVDvsDevice& d) {
        return d.GetOnline() == 1 && (d.GetGroupId() == groupId || groups.count(d.GetGroupId()));
    });
}

// ---- Groups -------------------------------------------------------------------

int CVMgrDevice::GetGroupWithChildren(int groupId, _tagDeviceGroup* record, GroupInfoMap* ancestors,
                                      GroupInfoMap* descendants)
{
    Lock lock(m_lock);
    auto self = m_groups.find(groupId);
    if (self == m_groups.end())
        return 0;
    *record = self->second->GetInfo();

    // Through an index of the table made once: as long as the table,
    // whatever its shape (a cycle of parent ids included).
    std::vector<const CVDevGroup*> above, below;
    CDevGroupTree::Family(m_groups, groupId, &above, &below);
    for (const CVDevGroup* group : below)
        descendants->emplace(group->GetId(), group->GetInfo());
    for (const CVDevGroup* group : above)
        ancestors->emplace(group->GetId(), group->GetInfo());
    return 1;
}

// ---- Counters -----------------------------------------------------------------

template <class Visit>
void CVMgrDevice::ForEachDevice(Visit visit)
{
    // A count of 100,000 devices runs on the window's thread every few
    // seconds: the devices are read as a stream, not node by node of the
    // list's tree, and each one's memory is asked for before it is read.
    const std::vector<CVDvsDevice*>& devices = InIdOrder();
    constexpr size_t kAhead = 8;
    const size_t count = devices.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count)
            devices[i + kAhead]->PrefetchLiveState();
        visit(*devices[i]);
    }
}

template <class Pred>
int CVMgrDevice::CountIf(Pred pred)
{
    Lock lock(m_lock);
    int n = 0;
    ForEachDevice([&](const CVDvsDevice& device) { n += pred(device) ? 1 : 0; });
    return n;
}

int CVMgrDevice::CountOnlineInService()
{
    return CountIf([](const CVDvsDevice& d) { return d.GetOnline() != 0 && !d.IsInMaintenance(); });
}

int CVMgrDevice::CountOfflineDamaged()
{
    return CountIf([](const CVDvsDevice& d) { return d.IsOfflineDamaged() && !d.IsInMaintenance(); });
}

int CVMgrDevice::CountInMaintenance()
{
    return CountIf([](const CVDvsDevice& d) { return d.IsInMaintenance(); });
}

int CVMgrDevice::CountAlarming()
{
    return CountIf([](const CVDvsDevice& d) { return d.HasShownAlarm(); });
}

CVMgrDevice::StateCounts CVMgrDevice::CountStates()
{
    Lock lock(m_lock);
    StateCounts counts;
    ForEachDevice([&](const CVDvsDevice& d) {
        const bool maintenance = d.IsInMaintenance();
        counts.onlineInService += d.GetOnline() != 0 && !maintenance ? 1 : 0;
        counts.offlineDamaged += d.IsOfflineDamaged() && !maintenance ? 1 : 0;
        counts.inMaintenance += maintenance ? 1 : 0;
        counts.alarming += d.HasShownAlarm() ? 1 : 0;
    });
    return counts;
}

int CVMgrDevice::CountGroupDevices(int groupId)
{
    return CountIf([&](const CVDvsDevice& d) { return groupId == -1 || d.GetGroupId() == groupId; });
}

int CVMgrDevice::CountGroupOnline(int groupId)
{
    return CountIf(
        [&](const CVDvsDevice& d) { return (groupId == -1 || d.GetGroupId() == groupId) && d.GetOnline() == 1; });
}

int CVMgrDevice::CountGroupOfflineDamaged(int groupId)
{
    return CountIf([&](const CVDvsDevice& d) {
        return (groupId == -1 || d.GetGroupId() == groupId) && d.IsOfflineDamaged() && !d.IsInMaintenance();
    });
}

int CVMgrDevice::CountGroupInMaintenance(int groupId)
{
    return CountIf(
        [&](const CVDvsDevice& d) { return (groupId == -1 || d.GetGroupId() == groupId) && d.IsInMaintenance(); });
}

int CVMgrDevice::CountGroupAlarming(int groupId)
{
    return CountIf(
        [&](const CVDvsDevice& d) { return (groupId == -1 || d.GetGroupId() == groupId) && d.HasShownAlarm(); });
}

// ---- Filling and changing -------------------------------------------------------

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
CVMgrDevice::MergeResult CVMgrDevice::MergeRecords(const Devices& devices, const Groups& groups,
                                                   const std::vector<CVDvsDevice*>* inIdOrder)
{
    MergeResult result;
    Lock lock(m_lock);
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
    if (!inIdOrder || !MergeInStep(*inIdOrder, InIdOrder(), same, take))
        MergeSorted(
            devices, m_devices, same, take,
            [](const _tagDeviceInfo& record) { return std::make_unique<CVDvsDevice>(record); }, &idnosChanged);
    if (idnosChanged) {
        result.listChanged = true;
        ++m_idnoRevision;
    }
    MergeSorted(
        groups, m_groups,
        [](const CVDevGroup& group, const _tagDeviceGroup& record) {
            return std::memcmp(&group.GetInfo(), &record, sizeof(record)) == 0;
        },
        [&result](CVDevGroup& group, const _tagDeviceGroup& record) {
            group.SetInfo(record);
            result.listChanged = true;
        },
        [](const _tagDeviceGroup& record) { return std::make_unique<CVDevGroup>(record); }, &result.listChanged,
        kGroupsKept);
    if (result.listChanged) {
        // The indexes name the devices by id and identity number only: a
        // list that renamed or moved devices keeps them (100,000 entries
        // made again in the re-login's event otherwise).
        if (idnosChanged)
            RebuildIdnoIndex();
        result.onlineChanged.clear();
    }
    if (result.listChanged || !result.onlineChanged.empty())
        ++m_listRevision;
    return result;
}

CVMgrDevice::MergeResult CVMgrDevice::Merge(const DeviceMap& devices, const GroupMap& groups)
{
    return MergeRecords(devices, groups);
}

CVMgrDevice::MergeResult CVMgrDevice::Merge(const DeviceInfoMap& devices, const GroupInfoMap& groups)
{
    return MergeRecords(devices, groups);
}

CVMgrDevice::MergeResult CVMgrDevice::MergeTaking(DeviceInfoMap& devices, GroupInfoMap& groups)
{
    {
        Lock lock(m_lock);
        if (m_devices.empty() && m_groups.empty()) {
            // Every record is new: each is copied into its object and its
            // node freed at once, before the next object is made.
            MergeResult result;
            for (auto it = devices.begin(); it != devices.end(); it = devices.erase(it))
                m_devices.emplace_hint(m_devices.end(), it->first, std::make_unique<CVDvsDevice>(it->second));
            for (auto it = groups.begin(); it != groups.end(); it = groups.erase(it))
                if (m_groups.size() < kGroupsKept)
                    m_groups.emplace_hint(m_groups.end(), it->first, std::make_unique<CVDevGroup>(it->second));
            result.listChanged = !m_devices.empty() || !m_groups.empty();
            if (result.listChanged) {
                RebuildIdnoIndex();
                ++m_listRevision;
                ++m_idnoRevision;
            }
            return result;
        }
    }
    return Merge(devices, groups);
}

CVMgrDevice::MergeResult CVMgrDevice::MergeFrom(CVMgrDevice& other)
{
    if (&other == this)
        return {};
    // Read in place: no map of 100,000 entries made and freed beside them.
    Lock lock(other.m_lock);
    return MergeRecords(other.m_devices, other.m_groups, &other.InIdOrder());
}

void CVMgrDevice::CopyTo(CVMgrDevice* target)
{
    if (!target || target == this)
        return;
    Lock lock(m_lock);
    Lock targetLock(target->m_lock);
    for (auto& [id, device] : m_devices) {
        if (!target->m_devices.count(id))
            target->m_devices.emplace(id, std::make_unique<CVDvsDevice>(device->GetInfo()));
    }
    for (auto& [id, group] : m_groups) {
        if (!target->m_groups.count(id))
            target->m_groups.emplace(id, std::make_unique<CVDevGroup>(group->GetInfo()));
    }
    target->RebuildIdnoIndex();
    ++target->m_listRevision;
    ++target->m_idnoRevision;
}

void CVMgrDevice::ClearAll()
{
    Lock lock(m_lock);
    m_devices.clear();
    m_batchPlaces.clear();
    m_idnoIndex.clear();
    ++m_idnoRevision;
    m_deviceIndex.clear();
    m_inIdOrder.clear();
    m_inIdOrderValid = true;
    m_groups.clear();
    ++m_listRevision;
}

void CVMgrDevice::AddDevice(const _tagDeviceInfo& info)
{
    Lock lock(m_lock);
    int id = rec::Get<int32_t>(&info, rec::kDevId);
    ++m_listRevision;
    ++m_idnoRevision;
    auto& slot = m_devices[id];
    if (slot) {
        slot->SetInfo(info);
        RebuildIdnoIndex(); // its number may have changed
        return;
    }
    slot = std::make_unique<CVDvsDevice>(info);
    m_deviceIndex[id] = slot.get();
    if (m_inIdOrderValid && (m_inIdOrder.empty() || m_inIdOrder.back()->GetId() < id))
        m_inIdOrder.push_back(slot.get());
    else
        m_inIdOrderValid = false;
    // A new device takes a number over only from a higher id.
    auto [it, inserted] = m_idnoIndex.emplace(std::string(slot->GetIdnoRaw()), slot.get());
    if (!inserted && id < it->second->GetId()) {
        it->second = slot.get();
        m_batchPlaces.clear(); // a place may name the device that lost the number
    }
}

void CVMgrDevice::AddGroup(const _tagDeviceGroup& info)
{
    Lock lock(m_lock);
    int id = rec::Get<int32_t>(&info, rec::kGroupId);
    ++m_listRevision;
    auto& slot = m_groups[id];
    if (slot)
        slot->SetInfo(info);
    else
        slot = std::make_unique<CVDevGroup>(info);
}

void CVMgrDevice::ApplyDeviceInfoBlock(const _IDNAlarmExtInfo& block)
{
    Lock lock(m_lock);
    CVDvsDevice* device = FindDeviceByIdnoField(reinterpret_cast<const char*>(&block) + rec::kExtIdno);
    if (!device)
        return;
    ++m_listRevision;
    _tagDeviceInfo& info = device->MutableInfo();
    // Each text of the block goes to the device record's field of that name.
    struct TextField {
        size_t block;
        size_t record;
    };
    static constexpr TextField kTexts[] = {
        {offsetof(_IDNAlarmExtInfo, deviceName), offsetof(_tagDeviceInfo, name)},
        {offsetof(_IDNAlarmExtInfo, text148), offsetof(_tagDeviceInfo, infoText148)},
        {offsetof(_IDNAlarmExtInfo, simNo), offsetof(_tagDeviceInfo, simNo)},
        {offsetof(_IDNAlarmExtInfo, text252), offsetof(_tagDeviceInfo, infoText252)},
        {offsetof(_IDNAlarmExtInfo, plateBrand), offsetof(_tagDeviceInfo, plateBrand)},
        {offsetof(_IDNAlarmExtInfo, plateType), offsetof(_tagDeviceInfo, plateType)},
        {offsetof(_IDNAlarmExtInfo, vehicleNature), offsetof(_tagDeviceInfo, vehicleNature)},
        {offsetof(_IDNAlarmExtInfo, company), offsetof(_tagDeviceInfo, company)},
        {offsetof(_IDNAlarmExtInfo, driver), offsetof(_tagDeviceInfo, driver)},
        {offsetof(_IDNAlarmExtInfo, phone), offsetof(_tagDeviceInfo, phone)},
    };
    for (const TextField& f : kTexts)
        rec::CopyText(&info, f.record, &block, f.block);
    for (size_t i = 0; i < rec::kMaxChannels; ++i)
        rec::CopyText(&info, rec::kDevChnNames + i * rec::kTextBytes, &block,
                      offsetof(_IDNAlarmExtInfo, channelNames) + i * rec::kTextBytes);
    for (size_t i = 0; i < rec::kMoreNames; ++i)
        rec::CopyText(&info, rec::kDevMoreNames + i * rec::kTextBytes, &block,
                      offsetof(_IDNAlarmExtInfo, furtherNames) + i * rec::kTextBytes);
    // The packed fields are copied by value (the struct members are unaligned).
    info.deviceType = static_cast<int32_t>(block.deviceType);
    info.channelCount = block.channelCount;
    info.infoValue = block.value144;
}

void CVMgrDevice::ApplyStatusBatch(const _IDNVehicleRunning* records, int count, std::vector<StatusResult>* out,
                                   size_t first)
{
    out->clear();
    if (!records || count <= 0)
        return;
    out->reserve(static_cast<size_t>(count));
    Lock lock(m_lock);
    if (m_batchPlaces.size() < first + static_cast<size_t>(count))
        m_batchPlaces.resize(first + static_cast<size_t>(count), nullptr);
    // The devices of a large fleet are read from memory: each is asked for
    // a few records before its turn.
    constexpr int kAhead = 6;
    for (int i = 0; i < std::min(count, kAhead); ++i)
        if (const CVDvsDevice* ahead = m_batchPlaces[first + static_cast<size_t>(i)])
            ahead->PrefetchLiveState();
    for (int i = 0; i < count; ++i) {
        if (i + kAhead < count)
            if (const CVDvsDevice* ahead = m_batchPlaces[first + static_cast<size_t>(i + kAhead)])
                ahead->PrefetchLiveState();
        const std::string_view raw = rec::RawText(records[i].idNo, 0, rec::kTextBytes);
        CVDvsDevice*& device = m_batchPlaces[first + static_cast<size_t>(i)];
        if (!device || device->GetIdnoRaw() != raw) {
            auto it = m_idnoIndex.find(raw);
            device = it == m_idnoIndex.end() ? nullptr : it->second;
        }
        int stored = device ? device->ApplyStatus(records[i], true) : 0;
        out->push_back({device, stored});
    }
}

size_t CVMgrDevice::GetDeviceCount()
{
    Lock lock(m_lock);
    return m_devices.size();
}

size_t CVMgrDevice::GetGroupCount()
{
    Lock lock(m_lock);
    return m_groups.size();
}

// ---- Views ----------------------------------------------------------------------

void CVMgrDevice::RegisterTree(IDevTreeView* tree, const std::string& rootText, bool showChannels, void* owner)
{
    m_views.push_back(std::make_unique<CDevTreeCtrl>(tree, rootText, showChannels, owner));
}

void CVMgrDevice::RegisterList(IDevListView* list, void* owner)
{
    m_views.push_back(std::make_unique<CDevListCtrl>(list, owner));
}

void CVMgrDevice::Unregister(const void* control)
{
    auto it = std::find_if(m_views.begin(), m_views.end(),
                           [&](const std::unique_ptr<CDevCtrl>& v) { return v->GetControl() == control; });
    if (it != m_views.end())
        m_views.erase(it);
}

void CVMgrDevice::RebuildViews()
{
    for (auto& view : m_views)
        view->Rebuild(this);
}

void CVMgrDevice::RebuildViewsExcept(const void* control)
{
    for (auto& view : m_views)
        if (view->GetControl() != control)
            view->Rebuild(this);
}

void CVMgrDevice::UpdateViews(CVDvsDevice* device, int changeFlag, int noResort)
{
    for (auto& view : m_views)
        view->UpdateDevice(this, device, changeFlag, noResort);
}

void CDevTreeCtrl::Rebuild(CVMgrDevice* manager)
{
    if (IsActive())
        manager->BuildTree(m_tree, m_rootText, m_showChannels);
}

void CDevTreeCtrl::UpdateDevice(CVMgrDevice* manager, CVDvsDevice* device, int changeFlag, int noResort)
{
    if (IsActive() && changeFlag == 0)
        manager->UpdateTreeDevice(device, m_tree, noResort);
}

void CDevListCtrl::UpdateDevice(CVMgrDevice*, CVDvsDevice* device, int changeFlag, int)
{
    if (!IsActive() || changeFlag != 0 || !device)
        return;
    for (int row = 0; row < m_list->GetRowCount(); ++row) {
        if (m_list->GetRowData(row) == device->GetId()) {
            m_list->SetRowImage(row, device->GetOnline() ? devimg::kDeviceOnline : devimg::kDeviceOffline);
            return;
        }
    }
}

void CDevListCtrl::Rebuild(CVMgrDevice* manager)
{
    if (!IsActive())
        return;
    for (int row = 0; row < m_list->GetRowCount();) {
        if (!manager->FindDevice(static_cast<int>(m_list->GetRowData(row))))
            m_list->DeleteRow(row); // the next row moved up to this index
        else
            ++row;
    }
}

// ---- Trees ----------------------------------------------------------------------

void CVMgrDevice::SetChannelPlayingQuery(std::function<bool(int, int)> query)
{
    g_playingQuery = std::move(query);
}

int CVMgrDevice::GetChannelImage(int deviceId, int channel)
{
    const bool playing = g_playingQuery && g_playingQuery(deviceId, channel);
    return devtree::ChannelImage(g_recordState, playing, deviceId, channel);
}

void CVMgrDevice::SetChannelRecordState(const IChannelRecordState* records)
{
    g_recordState = records;
}

void CVMgrDevice::SortChildren(IDevTreeView* tree, DevTreeItem parent)
{
    CVMgrDevice* live = GetInstance();
    // The names are read from the records in place: the model stays as it
    // is until the order is made.
    Lock lock(m_lock);
    std::vector<devtree::SortKey>& keys = m_sortKeys;
    keys.clear();
    for (DevTreeItem child = tree->GetChildItem(parent); child; child = tree->GetNextSiblingItem(child)) {
        devtree::SortKey key{child, 2, static_cast<int>(tree->GetItemData(child)), false, {}, {}, {}};
        if (IsGroupItem(tree, child)) {
            key.kind = 0;
            if (CVDevGroup* group = FindGroup(key.id))
                key.groupName = std::string(group->GetNameRaw());
        } else if (IsDeviceItem(tree, child)) {
            key.kind = 1;
            // The live model orders every tree, private copies included; a
            // device it no longer knows counts as offline.
            CVDvsDevice* device = FindDevice(key.id);
            CVDvsDevice* liveDevice = live == this ? device : (live ? live->FindDevice(key.id) : nullptr);
            key.online = liveDevice && liveDevice->GetOnline() != 0;
            if (device) {
                const std::string_view raw = rec::RawText(&device->GetInfo(), rec::kDevName);
                if (devtree::IsAsciiName(raw))
                    key.asciiName = raw; // as GetName gives it
                else
                    key.deviceName = Utf8ToUtf16(device->GetName());
            }
        }
        keys.push_back(std::move(key));
    }
    const auto before = [](const devtree::SortKey& a, const devtree::SortKey& b) {
        return devtree::CompareKeys(a, b) < 0;
    };
    // Already in order (a status batch that moved no item in this parent):
    // a stable sort would leave every item where it is.
    if (keys.size() >= 2 && !std::is_sorted(keys.begin(), keys.end(), before)) {
        std::vector<DevTreeItem> order;
        order.reserve(keys.size());
        for (const devtree::SortKey& k : keys)
            order.push_back(k.item);
        const std::vector<DevTreeItem> unsorted = order;
        std::stable_sort(keys.begin(), keys.end(), before);
        for (size_t i = 0; i < keys.size(); ++i)
            order[i] = keys[i].item;
        if (order != unsorted)
            tree->ReorderChildren(parent, order);
    }
    if (tree->KeepsSortPlaces()) {
        devtree::RankSortedKeys(keys, &m_sortRanks);
        for (size_t i = 0; i < keys.size(); ++i)
            tree->SetSortPlace(keys[i].item, {keys[i].kind, m_sortRanks[i], keys[i].online});
    }
    keys.clear();
}

void CVMgrDevice::UpdateTreeDevice(CVDvsDevice* device, IDevTreeView* tree, int noResort)
{
    if (!device || !tree)
        return;
    DevTreeItem item = FindDeviceItem(tree, device->GetId());
    if (!item)
        return;
    int image = device->GetOnline() ? devimg::kDeviceOnline : devimg::kDeviceOffline;
    tree->SetItemImage(item, image, image);
    for (DevTreeItem channel = tree->GetChildItem(item); channel; channel = tree->GetNextSiblingItem(channel)) {
        int c = static_cast<int>(tree->GetItemData(channel));
        int channelImage = GetChannelImage(device->GetId(), c);
        tree->SetItemImage(channel, channelImage, channelImage);
    }
    if (!noResort)
        SortChildren(tree, tree->GetParentItem(item));
}

namespace {

struct Counts {
    int online = 0;
    int total = 0;
};

// The counts of every group item below item (and of item), depth first
// with a stack of the open items: each item's text is written when its
// children are all counted.
void CountBelow(CVMgrDevice* manager, IDevTreeView* tree, DevTreeItem top)
{
    struct Open {
        DevTreeItem item;
        DevTreeItem next; // the next child to count
        Counts counts;
    };
    std::vector<Open> open{{top, tree->GetChildItem(top), {}}};
    while (!open.empty()) {
        Open& at = open.back();
        if (DevTreeItem child = at.next) {
            at.next = tree->GetNextSiblingItem(child);
            if (CVMgrDevice::IsDeviceItem(tree, child)) {
                ++at.counts.total;
                CVDvsDevice* device = manager->FindDevice(static_cast<int>(tree->GetItemData(child)));
                at.counts.online += device && device->GetOnline() != 0 ? 1 : 0;
            } else if (CVMgrDevice::IsGroupItem(tree, child)) {
                open.push_back({child, tree->GetChildItem(child), {}}); // at is no longer valid
            }
            continue;
        }
        const Open done = at;
        open.pop_back();
        if (!open.empty()) {
            open.back().counts.online += done.counts.online;
            open.back().counts.total += done.counts.total;
        }
        if (done.item == tree->GetRootItem() || CVMgrDevice::IsGroupItem(tree, done.item)) {
            std::string text = tree->GetItemText(done.item);
            text = text.substr(0, text.find('('));
            char suffix[32];
            snprintf(suffix, sizeof suffix, "(%d/%d)", done.counts.online, done.counts.total);
            tree->SetItemText(done.item, text + suffix);
        }
    }
}

} // namespace

void CVMgrDevice::UpdateGroupCounts(IDevTreeView* tree)
{
    if (!tree || !tree->GetRootItem())
        return;
    Lock lock(m_lock);
    CountBelow(this, tree, tree->GetRootItem());
}

void CVMgrDevice::FillChannelItems(IDevTreeView* tree, DevTreeItem deviceItem)
{
    if (!tree || !deviceItem)
        return;
    Lock lock(m_lock);
    if (CVDvsDevice* device = FindDevice(static_cast<int>(tree->GetItemData(deviceItem))))
        CDevTreeBuild::InsertChannelItems(tree, deviceItem, device, &GetChannelImage);
}

void CVMgrDevice::BuildTree(IDevTreeView* tree, const std::string& rootText, bool showChannels)
{
    if (!tree)
        return;
    Lock lock(m_lock);
    CDevTreePlan plan;
    MakeTreePlan(&plan, rootText);
    tree->DeleteAllItems();
    tree->BeginBuild();
    CDevTreeBuild::Insert(tree, plan, showChannels, &GetChannelImage);
    tree->EndBuild();
}

void CVMgrDevice::MakeTreePlan(CDevTreePlan* plan, const std::string& rootText)
{
    Lock lock(m_lock);
    CDevGroupTree groups;
    MakeGroupTree(&groups);
    const bool expand = theUIConfig.UI_DevTreeControl_Expand != 0 || m_groups.size() == 1;
    // The live model orders every tree, private copies included; a device
    // it does not know counts as offline.
    CVMgrDevice* live = GetInstance();
    const auto online = [this, live](CVDvsDevice* device) {
        CVDvsDevice* liveDevice = live == this ? device : (live ? live->FindDevice(device->GetId()) : nullptr);
        return liveDevice && liveDevice->GetOnline() != 0;
    };
    CDevTreeBuild(groups, InIdOrder(), online).MakePlan(plan, rootText, expand);
}

void CVMgrDevice::MakeGroupTree(CDevGroupTree* groups)
{
    Lock lock(m_lock);
    groups->Make(m_groups);
    m_groupTreeFacts = groups->GetFacts();
}

CDevGroupTree::Facts CVMgrDevice::GroupTreeFacts()
{
    Lock lock(m_lock);
    return m_groupTreeFacts;
}
