/*
 * Keeps the devices and groups by id and answers look-ups, record copies and counts from them.
 * CopyIf and CountIf take m_lock once for a whole pass, so their results come from one state of
 * the list. The number index, the id index and the id-ordered list hold plain pointers into the
 * device map, so a change of the map must update or invalidate them and raise the revision
 * counters. Merges, status batches and view updates are handed to helper objects that work on this
 * manager's state.
 */
#include "client/model/CVMgrDevice.h"

#include "base/CodePage.h"
#include "client/core/CObjPool.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/core/records/DeviceRecords.h"
#include "client/model/CDevListMerge.h"
#include "common/CAutoLock.h"
#include "common/CSingletonSlot.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

CSingletonSlot<CVMgrDevice> g_instance;

using Lock = std::lock_guard<CMutexLock>;

} // namespace

CVMgrDevice::CVMgrDevice() : m_statusBatch(*this, m_settings), m_views(*this, *this, &LiveList, m_settings) {}

void CVMgrDevice::SetSettings(const CDevModelSettings& settings)
{
    // The counts read the settings under this same lock, so they do not see a half-written set.
    Lock lock(m_lock);
    m_settings = settings;
}

CDevModelSettings CVMgrDevice::GetSettings()
{
    Lock lock(m_lock);
    return m_settings;
}

CVMgrDevice::~CVMgrDevice() = default;

CVMgrDevice* CVMgrDevice::GetInstance()
{
    return g_instance.Get([] { return new (std::nothrow) CVMgrDevice(); });
}

void CVMgrDevice::ReleaseInstance()
{
    g_instance.Release();
}

CDevListState* CVMgrDevice::LiveList()
{
    CVMgrDevice* live = GetInstance();
    return live ? static_cast<CDevListState*>(live) : nullptr;
}

// ---- Look-ups ---------------------------------------------------------------

void CVMgrDevice::CollectOnlineIds(COnlineIds* ids)
{
    // Reset before the empty test, so that an empty list leaves a dense set without flags instead
    // of the previous result.
    ids->m_flags.clear();
    ids->m_sparse.clear();
    ids->m_dense = true;
    ids->m_first = 0;
    Lock lock(m_lock);
    if (m_devices.empty())
        return;
    // The ids in ascending order: the range is known from the two ends.
    const int first = m_devices.begin()->first;
    // Computed in 64 bits, since the distance between two int ids can exceed an int. Ids 100 to
    // 103 give a range of 4.
    const int64_t range = int64_t{m_devices.rbegin()->first} - first + 1;
    ids->m_dense = IdsLieClose(range, m_devices.size());
    if (ids->m_dense) {
        ids->m_first = first;
        ids->m_flags.assign(static_cast<size_t>(range), 0);
        for (const CVDvsDevice* device : InIdOrder()) {
            const int64_t at = int64_t{device->GetId()} - first;
            // The position comes from the id in the record but the range from the map's keys, so
            // it is checked before it indexes the flags.
            if (device->GetOnline() != 0 && at >= 0 && at < range)
                ids->m_flags[static_cast<size_t>(at)] = 1;
        }
        return;
    }
    // Widely spread ids would need a flag array far larger than the list, so only the online ids
    // are stored.
    for (const auto& [id, device] : m_devices)
        if (device->GetOnline() != 0)
            ids->m_sparse.insert(id);
}

CVDvsDevice* CVMgrDevice::FindDeviceByIdno(std::string_view idno)
{
    // The index is keyed by the record's legacy bytes, so the UTF-8 argument is converted before
    // the look-up.
    std::string key = Utf8ToAnsi(idno);
    if (key.size() > rec::kTextBytes || key.find('\0') != std::string::npos)
        return nullptr; // no record field can hold it
    Lock lock(m_lock);
    auto it = m_idnoIndex.find(key);
    return it == m_idnoIndex.end() ? nullptr : it->second;
}

CVDvsDevice* CVMgrDevice::FindDeviceByIdnoField(const char* field, size_t width)
{
    // Reads no further than a record's text width, even when the caller's field is wider, because
    // a longer key could not match.
    std::string_view raw = rec::RawText(field, 0, std::min(width, rec::kTextBytes));
    Lock lock(m_lock);
    auto it = m_idnoIndex.find(raw);
    return it == m_idnoIndex.end() ? nullptr : it->second;
}

// Compares the UTF-8 form of each number without using the index. It runs through the whole list
// when nothing matches; of several devices with the same number the lowest id wins.
CVDvsDevice* CVMgrDevice::FindDeviceByIdnoLinear(std::string_view idno)
{
    Lock lock(m_lock);
    for (auto& [id, device] : m_devices) {
        if (device->GetIdno() == idno)
            return device.get();
    }
    return nullptr;
}

void CVMgrDevice::Search(std::string_view text, DeviceInfoMap* out)
{
    Lock lock(m_lock);
    for (auto& [id, device] : m_devices) {
        // An empty text is found in any name, so it lists the whole fleet. Entries already in out
        // stay as they are.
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
        // Name and number were fetched once above because the exact comparison below needs them
        // again.
        if (name.find(text) == std::string::npos && idno.find(text) == std::string::npos)
            continue;
        // Only the records listed are copied: a short text finds most of a
        // large fleet.
        if (++found <= limit || name == text || idno == text)
            out->emplace(id, device->GetInfo());
    }
    return found;
}

// Hands the caller an array made with new[], to be freed with delete[]. Entry i starts at i *
// rec::kTextBytes; an empty list gives null and a count of 0.
void CVMgrDevice::GetIdnoList(char** out, int* count)
{
    Lock lock(m_lock);
    *out = nullptr;
    *count = static_cast<int>(m_devices.size());
    if (*count <= 0)
        return;
    // The trailing parentheses zero the array, so bytes that no text fills are 0.
    char* list = new char[m_devices.size() * rec::kTextBytes]();
    char* entry = list;
    for (auto& [id, device] : m_devices) {
        rec::CopyText(entry, 0, &device->GetInfo(), rec::kDevIdno);
        entry += rec::kTextBytes;
    }
    *out = list;
}

// The pointers still belong to the manager: they stay valid only as long as their devices remain
// in the list, and the lock is released on return.
void CVMgrDevice::CopyDeviceMap(DeviceMap* out)
{
    Lock lock(m_lock);
    out->clear();
    // The source is in ascending order, so each entry belongs at the end and the hint spares a
    // search.
    for (auto& [id, device] : m_devices)
        out->emplace_hint(out->end(), id, device.get());
}

// ---- Record copies ------------------------------------------------------------

template <class Pred>
void CVMgrDevice::CopyIf(DeviceInfoMap* out, Pred pred)
{
    // Adds to out without clearing it; an id already there keeps its old record. The predicate
    // runs under the lock and should stay short.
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
        // The bound is on the whole size of out, earlier entries included: with 3 entries present
        // and n = 5, at most two are added, lowest ids first.
        if (out->size() >= n)
            break;
        if (device->GetOnline() != 0)
            out->emplace(id, device->GetInfo());
    }
}

void CVMgrDevice::GetDevicesOfGroups(int groupId, const GroupInfoMap& groups, DeviceInfoMap* out)
{
    // The group itself is tested apart from the map, so groups needs to hold only its subgroups.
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
    // With an unknown group the three outputs are left untouched.
    if (self == m_groups.end())
        return 0;
    *record = self->second->GetInfo();

    // Through an index of the table made once: as long as the table,
    // whatever its shape (a cycle of parent ids included).
    std::vector<const CVDevGroup*> above, below;
    CDevGroupTree::Family(m_groups, groupId, &above, &below);
    // The pointers lead into m_groups, so the records are copied out before the lock is released.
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
        // Step 0 asks for device 8, step 1 for device 9; the last eight steps ask for nothing,
        // which keeps the index inside the list.
        if (i + kAhead < count)
            devices[i + kAhead]->PrefetchLiveState();
        visit(*devices[i]);
    }
}

template <class Pred>
int CVMgrDevice::CountIf(Pred pred)
{
    // Held until the last device is visited, so predicates may read m_settings without locking
    // again.
    Lock lock(m_lock);
    int n = 0;
    ForEachDevice([&](const CVDvsDevice& device) { n += pred(device) ? 1 : 0; });
    return n;
}

int CVMgrDevice::CountOnlineInService()
{
    return CountIf([](const CVDvsDevice& d) { return d.GetOnline() != 0 && !d.IsInMaintenance(); });
}

CVMgrDevice::StateCounts CVMgrDevice::CountStates()
{
    Lock lock(m_lock);
    StateCounts counts;
    // One pass yields all four numbers from the same state of the list. Maintenance takes a device
    // out of the online and damaged counts but not out of the alarm count: an online device in
    // maintenance with a shown alarm adds to inMaintenance and alarming, not to onlineInService.
    ForEachDevice([&](const CVDvsDevice& d) {
        const bool maintenance = d.IsInMaintenance();
        counts.onlineInService += d.GetOnline() != 0 && !maintenance ? 1 : 0;
        counts.offlineDamaged += d.IsOfflineDamaged() && !maintenance ? 1 : 0;
        counts.inMaintenance += maintenance ? 1 : 0;
        counts.alarming += d.HasShownAlarm(m_settings) ? 1 : 0;
    });
    return counts;
}

int CVMgrDevice::CountGroupDevices(int groupId)
{
    // Group -1 stands for the whole list. Another id matches only devices directly in that group,
    // not those of its subgroups; the other group counts work alike.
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
        // Maintenance wins over damage here as in CountStates, so a device is not counted in both.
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
    return CountIf([&](const CVDvsDevice& d) {
        return (groupId == -1 || d.GetGroupId() == groupId) && d.HasShownAlarm(m_settings);
    });
}

// ---- Filling and changing -------------------------------------------------------

CVMgrDevice::MergeResult CVMgrDevice::Merge(const DeviceMap& devices, const GroupMap& groups)
{
    // The merge object is a temporary bound to this manager and lives for this one call.
    return CDevListMerge(*this).Merge(devices, groups);
}

CVMgrDevice::MergeResult CVMgrDevice::Merge(const DeviceInfoMap& devices, const GroupInfoMap& groups)
{
    return CDevListMerge(*this).Merge(devices, groups);
}

// Takes its maps by non-const reference, unlike Merge, so a caller should not rely on their
// contents afterwards.
CVMgrDevice::MergeResult CVMgrDevice::MergeTaking(DeviceInfoMap& devices, GroupInfoMap& groups)
{
    return CDevListMerge(*this).MergeTaking(devices, groups);
}

CVMgrDevice::MergeResult CVMgrDevice::MergeFrom(CVMgrDevice& other)
{
    return CDevListMerge(*this).MergeFrom(static_cast<CDevListState&>(other));
}

// ---- The views' adapters ----------------------------------------------------------

void CDevTreeCtrl::Rebuild(CVMgrDevice* manager)
{
    if (IsActive())
        manager->BuildTree(m_tree, m_rootText, m_showChannels);
}

void CDevTreeCtrl::UpdateDevice(CVMgrDevice* manager, CVDvsDevice* device, int changeFlag, int noResort)
{
    // A change flag other than 0 leaves the tree as it is.
    if (IsActive() && changeFlag == 0)
        manager->UpdateTreeDevice(device, m_tree, noResort);
}

void CDevListCtrl::UpdateDevice(CVMgrDevice*, CVDvsDevice* device, int changeFlag, int)
{
    if (!IsActive() || changeFlag != 0 || !device)
        return;
    // Rows carry the device id as their data and are searched one by one; the first match ends the
    // search, and a device without a row changes nothing.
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
    // Only removes rows whose device has left the list; new devices get no row here. The row count
    // is read again on each turn because deleting shrinks it.
    for (int row = 0; row < m_list->GetRowCount();) {
        if (!manager->FindDevice(static_cast<int>(m_list->GetRowData(row))))
            m_list->DeleteRow(row); // the next row moved up to this index
        else
            ++row;
    }
}

void CVMgrDevice::CopyTo(CVMgrDevice* target)
{
    // Copying onto itself would change nothing, so it is turned away together with a null target.
    if (!target || target == this)
        return;
    Lock lock(m_lock);
    Lock targetLock(target->m_lock);
    for (auto& [id, device] : m_devices) {
        // A device the target already has keeps its own record and live state. A new one is built
        // from the device record alone, so its status, service record and alarms start empty.
        if (!target->m_devices.count(id))
            target->m_devices.emplace(id, std::make_unique<CVDvsDevice>(device->GetInfo()));
    }
    for (auto& [id, group] : m_groups) {
        if (!target->m_groups.count(id))
            target->m_groups.emplace(id, std::make_unique<CVDevGroup>(group->GetInfo()));
    }
    target->m_settings = m_settings;
    // The devices were put straight into the map, past AddDevice, so the number index has to be
    // made anew.
    target->RebuildIdnoIndex();
    ++target->m_listRevision;
    ++target->m_idnoRevision;
}

void CVMgrDevice::ClearAll()
{
    Lock lock(m_lock);
    // Destroys the devices, which ends the validity of pointers handed out earlier. The lists
    // cleared below point to the same objects, so they must be emptied before the lock is
    // released.
    m_devices.clear();
    ++m_numbersMoved;
    m_idnoIndex.clear();
    ++m_idnoRevision;
    m_deviceIndex.clear();
    m_inIdOrder.clear();
    // An empty order is correct for an empty list, so the next AddDevice can append to it.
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
    // Inserts an empty slot for a new id, which is filled below; a filled slot means the device is
    // known.
    auto& slot = m_devices[id];
    if (slot) {
        // Replaces the record inside the existing object, so pointers to the device and its live
        // state survive.
        slot->SetInfo(info);
        RebuildIdnoIndex(); // its number may have changed
        return;
    }
    slot = std::make_unique<CVDvsDevice>(info);
    m_deviceIndex[id] = slot.get();
    // Appending keeps the order only when the new id is the highest: after 3 and 7, id 9 is
    // appended, while 5 marks the order as invalid rather than shifting entries.
    if (m_inIdOrderValid && (m_inIdOrder.empty() || m_inIdOrder.back()->GetId() < id))
        m_inIdOrder.push_back(slot.get());
    else
        m_inIdOrderValid = false;
    // A new device takes a number over only from a higher id.
    auto [it, inserted] = m_idnoIndex.emplace(std::string(slot->GetIdnoRaw()), slot.get());
    // Of two devices with the same number the lower id owns it, whatever the order of adding: if 9
    // came first, 5 takes the entry over; if 5 came first, 9 leaves it alone.
    if (!inserted && id < it->second->GetId()) {
        it->second = slot.get();
        ++m_numbersMoved; // a place may name the device that lost the number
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
    // The look-up takes m_lock a second time on this thread, so the lock has to be re-entrant.
    CVDvsDevice* device = FindDeviceByIdnoField(reinterpret_cast<const char*>(&block) + rec::kExtIdno);
    if (!device)
        return;
    ++m_listRevision;
    // The identity number is not among the fields written below, so the number index stays correct
    // and only the list revision is raised. Adding the number here would call for
    // RebuildIdnoIndex.
    _tagDeviceInfo& info = device->MutableInfo();
    // Each text of the block goes to the device record's field of that name.
    struct TextField {
        size_t block;
        size_t record;
    };
    // Pairs of byte offsets, source in the block and target in the device record; a further text
    // needs only another row.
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
    // All channel names are copied whatever the block's channel count says, so names left from an
    // earlier record are replaced too.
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
    // No lock is taken at this level; the batch object was given this manager and its settings
    // when the manager was built.
    m_statusBatch.Apply(records, count, out, first);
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
