// The device model: the process-wide set of the operator's devices and
// groups with their live state, and private deep copies for dialogs.
//
// Threads and locking: the model lock (re-entrant) guards the two maps and
// the identity-number index during look-ups, copies, counts, searches,
// merges and tree building. The singleton is filled once on the server
// client library's thread at login; after that it is written only on the
// user-interface thread, whose callers keep the pointers they looked up
// without holding the lock. A pointer stays valid until the next merge
// that no longer lists its device; windows that keep a device beyond a
// merge keep its id. Lock order: a pane's own lock before the model lock.
// The view list is used on the user-interface thread only.
#pragma once

#include "client/model/CDevCtrl.h"
#include "client/model/CDevGroupTree.h"
#include "client/model/CDevListMerge.h"
#include "client/model/CDevListState.h"
#include "client/model/CDevStatusBatch.h"
#include "client/model/CDevTreePlan.h"
#include "client/model/CDevTreeViews.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/DevModelSettings.h"
#include "client/model/DevTreeItems.h"
#include "common/CMutexLock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class IChannelRecordState;

// Whether count ids spread over range ids lie close enough together for a
// slot per id of the range (at most four slots per id, plus a little).
inline bool IdsLieClose(int64_t range, size_t count)
{
    return range <= static_cast<int64_t>(count) * 4 + 1024;
}

// Which device ids are online, as the model's devices were at one moment:
// a flag per id of the model's id range when the ids lie close together
// (the usual case: no node per device), else a set. Kept by its user and
// filled again, so that its memory is reused.
class COnlineIds {
public:
    bool Contains(int id) const
    {
        if (!m_dense)
            return m_sparse.count(id) != 0;
        const int64_t at = int64_t{id} - m_first;
        return at >= 0 && at < static_cast<int64_t>(m_flags.size()) && m_flags[static_cast<size_t>(at)] != 0;
    }

private:
    friend class CVMgrDevice;
    bool m_dense = true;
    int m_first = 0;
    std::vector<uint8_t> m_flags;
    std::unordered_set<int> m_sparse;
};

class CVMgrDevice : private CDevListState {
public:
    using DeviceMap = std::map<int, CVDvsDevice*>;
    using GroupMap = std::map<int, CVDevGroup*>;
    using DeviceInfoMap = std::map<int, _tagDeviceInfo>;
    using GroupInfoMap = std::map<int, _tagDeviceGroup>;
    // The most groups a merge keeps (CDevListState::kGroupsKept).
    using CDevListState::kGroupsKept;

    CVMgrDevice();
    virtual ~CVMgrDevice();
    CVMgrDevice(const CVMgrDevice&) = delete;
    CVMgrDevice& operator=(const CVMgrDevice&) = delete;

    // The process-wide model, created on first use (null when it cannot be
    // allocated); ReleaseInstance deletes it at shut-down.
    static CVMgrDevice* GetInstance();
    static void ReleaseInstance();

    // ---- Settings (DevModelSettings.h) ------------------------------------
    // What the model follows: the statuses it takes, the alarms it counts,
    // the order and rows of its trees. A new model follows the defaults
    // until it is handed its own.
    void SetSettings(const CDevModelSettings& settings);
    CDevModelSettings GetSettings();

    // ---- Look-ups ---------------------------------------------------------
    using CDevListState::FindDevice;
    // The ids of the devices whose online state is not 0 (one pass, one
    // lock: the tree counts its groups from it).
    void CollectOnlineIds(COnlineIds* ids);
    using CDevListState::FindGroup;
    // The first device in ascending id whose identity number equals the
    // UTF-8 text exactly; served by an index kept with the model.
    CVDvsDevice* FindDeviceByIdno(std::string_view idno);
    // The same for an identity-number field of a record (legacy bytes,
    // bounded by width).
    CVDvsDevice* FindDeviceByIdnoField(const char* field, size_t width = rec::kTextBytes);
    // The walk over every device that the index replaces; same answer.
    CVDvsDevice* FindDeviceByIdnoLinear(std::string_view idno);
    // Devices whose display name, or else identity number, contains the
    // text (case-sensitive), inserted into out.
    void Search(std::string_view text, DeviceInfoMap* out);
    // The same, for a list the operator reads: at most `limit` of the
    // devices found (the first in id order), and besides them any device
    // whose name or identity number is the text itself. Returns how many
    // devices the text found in all.
    size_t SearchFirst(std::string_view text, size_t limit, DeviceInfoMap* out);
    // count = number of devices; when above 0, *out is a new array of
    // count × 32 bytes (free with delete[]), entry i the identity number of
    // the i-th device in id order, cut to 31 bytes and zero-padded.
    void GetIdnoList(char** out, int* count);
    void CopyDeviceMap(DeviceMap* out);

    // The ids, in ascending order, of the devices whose online state passes
    // (no record copied: a list of 100,000 devices is 400 KB, not 130 MB).
    template <typename Pred>
    std::vector<int> DeviceIdsIf(Pred pred)
    {
        std::lock_guard<CMutexLock> lock(m_lock);
        std::vector<int> ids;
        ids.reserve(m_devices.size());
        for (const auto& [id, device] : m_devices)
            if (pred(device->GetOnline()))
                ids.push_back(id);
        return ids;
    }

    // Calls fn(device) for at most `count` devices in ascending id, from the
    // first whose id is not below fromId on, under the model's lock (fn
    // must not call the model back). Returns false when no device is left
    // after them; else *nextId is the id to go on from.
    template <typename Fn>
    bool VisitDevicesFrom(int64_t fromId, size_t count, Fn fn, int64_t* nextId)
    {
        std::lock_guard<CMutexLock> lock(m_lock);
        auto it = fromId > INT32_MAX ? m_devices.end()
                                     : m_devices.lower_bound(static_cast<int>(std::max<int64_t>(fromId, INT32_MIN)));
        for (size_t n = 0; it != m_devices.end() && n < count; ++it, ++n)
            fn(*it->second);
        if (it == m_devices.end())
            return false;
        *nextId = it->first;
        return true;
    }

    // ---- Record copies (an existing key of out keeps its record) ----------
    void GetAllDevices(DeviceInfoMap* out);
    void GetOnlineDevices(DeviceInfoMap* out);
    void GetOnlineDevicesUpTo(DeviceInfoMap* out, size_t n);
    void GetDevicesOfGroups(int groupId, const GroupInfoMap& groups, DeviceInfoMap* out);
    void GetOnlineDevicesOfGroups(int groupId, const GroupInfoMap& groups, DeviceInfoMap* out);
    // The names other windows use for the same copies.
    void GetVideoDevices(DeviceInfoMap* out) { GetOnlineDevices(out); }
    void GetVideoDevicesUpTo(DeviceInfoMap* out, size_t n) { GetOnlineDevicesUpTo(out, n); }
    void GetVideoDevicesOfGroups(int groupId, const GroupInfoMap& groups, DeviceInfoMap* out)
    {
        GetOnlineDevicesOfGroups(groupId, groups, out);
    }

    // ---- Groups -----------------------------------------------------------
    // 0 for an unknown group (nothing written); else 1 with the group's
    // record, its ancestors and its descendants at any depth.
    int GetGroupWithChildren(int groupId, _tagDeviceGroup* record, GroupInfoMap* ancestors, GroupInfoMap* descendants);
    int GetGroupWithChildren(int groupId, _tagDeviceGroup* record, GroupInfoMap* descendants)
    {
        GroupInfoMap ancestors;
        return GetGroupWithChildren(groupId, record, &ancestors, descendants);
    }

    // ---- Counters ---------------------------------------------------------
    int CountOnlineInService();
    // The online, damaged, maintenance and alarm counts from one walk over
    // the devices (the status bar's every 10 s: four walks over 100,000
    // devices held the window 70 ms).
    struct StateCounts {
        int onlineInService = 0;
        int offlineDamaged = 0;
        int inMaintenance = 0;
        int alarming = 0;
    };
    StateCounts CountStates();
    // Devices directly in the group (-1: all devices).
    int CountGroupDevices(int groupId);
    int CountGroupOnline(int groupId);
    int CountGroupOfflineDamaged(int groupId);
    int CountGroupInMaintenance(int groupId);
    int CountGroupAlarming(int groupId);

    // ---- Filling and changing ---------------------------------------------
    // The merge of a reloaded list (CDevListMerge: what each does, what
    // the result tells).
    using MergeResult = CDevListMerge::Result;
    MergeResult Merge(const DeviceMap& devices, const GroupMap& groups);
    MergeResult Merge(const DeviceInfoMap& devices, const GroupInfoMap& groups);
    MergeResult MergeTaking(DeviceInfoMap& devices, GroupInfoMap& groups);
    MergeResult MergeFrom(CVMgrDevice& other);
    // Counts the changes of the model's devices, groups and their records
    // (a merge, an added record, a device information block, clearing); a
    // status, a service record or an online flag set live leaves it, and so
    // does a merge that changes no more than maintenance bytes. A view
    // built at one value shows the list of the model while the value stays.
    uint64_t GetListRevision() const { return m_listRevision.load(); }
    // Counts the changes of the set of devices and their identity numbers
    // (a device came, went or was written anew); a merge that changes
    // online flags alone leaves it. The server's subscriptions made at one
    // value cover the model's devices while it stays.
    uint64_t GetIdnoRevision() const { return m_idnoRevision.load(); }
    // Deep copy of every device record and group record into target (live
    // state is not copied), and of the settings. An id the target already
    // holds keeps its old object; nothing is left over.
    void CopyTo(CVMgrDevice* target);
    void ClearAll();
    // Applies a device information block (alarm type 128) to the device of
    // the block's identity number; nothing when no device has it.
    void ApplyDeviceInfoBlock(const _IDNAlarmExtInfo& block);
    // Adds a device or a group to a model being filled (the loader's
    // temporary model); a record of a known id replaces the old one.
    void AddDevice(const _tagDeviceInfo& info);
    void AddGroup(const _tagDeviceGroup& info);

    // The status batch (CDevStatusBatch::Apply: what it stores, what out
    // and first are).
    using StatusResult = CDevStatusBatch::Result;
    void ApplyStatusBatch(const _IDNVehicleRunning* records, int count, std::vector<StatusResult>* out,
                          size_t first = 0);

    size_t GetDeviceCount();
    size_t GetGroupCount();

    // ---- Views and trees (CDevTreeViews: what each does) -----------------
    void RegisterTree(IDevTreeView* tree, const std::string& rootText, bool showChannels, void* owner)
    {
        m_views.RegisterTree(tree, rootText, showChannels, owner);
    }
    void RegisterList(IDevListView* list, void* owner) { m_views.RegisterList(list, owner); }
    void Unregister(const void* control) { m_views.Unregister(control); }
    void RebuildViews() { m_views.RebuildViews(); }
    void RebuildViewsExcept(const void* control) { m_views.RebuildViewsExcept(control); }
    void UpdateViews(CVDvsDevice* device, int changeFlag, int noResort)
    {
        m_views.UpdateViews(device, changeFlag, noResort);
    }
    void BuildTree(IDevTreeView* tree, const std::string& rootText, bool showChannels)
    {
        m_views.BuildTree(tree, rootText, showChannels);
    }
    void MakeTreePlan(CDevTreePlan* plan, const std::string& rootText) { m_views.MakeTreePlan(plan, rootText); }
    void MakeGroupTree(CDevGroupTree* groups) { m_views.MakeGroupTree(groups); }
    CDevGroupTree::Facts GroupTreeFacts() { return m_views.GroupTreeFacts(); }
    void UpdateTreeDevice(CVDvsDevice* device, IDevTreeView* tree, int noResort)
    {
        m_views.UpdateTreeDevice(device, tree, noResort);
    }
    void FillChannelItems(IDevTreeView* tree, DevTreeItem deviceItem) { m_views.FillChannelItems(tree, deviceItem); }
    void SortChildren(IDevTreeView* tree, DevTreeItem parent) { m_views.SortChildren(tree, parent); }
    void UpdateGroupCounts(IDevTreeView* tree) { m_views.UpdateGroupCounts(tree); }
    static int GetChannelImage(int deviceId, int channel) { return CDevTreeViews::GetChannelImage(deviceId, channel); }
    static void SetChannelPlayingQuery(std::function<bool(int deviceId, int channel)> query)
    {
        CDevTreeViews::SetChannelPlayingQuery(std::move(query));
    }
    static void SetChannelRecordState(const IChannelRecordState* records)
    {
        CDevTreeViews::SetChannelRecordState(records);
    }
    // The item helpers of DevTreeItems.h, by the names the windows use.
    DevTreeItem FindDeviceItem(IDevTreeView* tree, int deviceId) { return devtree::FindDeviceItem(tree, deviceId); }
    DevTreeItem FindGroupItem(IDevTreeView* tree, int groupId) { return devtree::FindGroupItem(tree, groupId); }
    static bool IsDeviceItem(const IDevTreeView* tree, DevTreeItem item) { return devtree::IsDeviceItem(tree, item); }
    static bool IsGroupItem(const IDevTreeView* tree, DevTreeItem item) { return devtree::IsGroupItem(tree, item); }
    static bool IsChannelItem(const IDevTreeView* tree, DevTreeItem item) { return devtree::IsChannelItem(tree, item); }

private:
    // The live model's list, which orders every tree (null when the model
    // cannot be made).
    static CDevListState* LiveList();
    template <class Pred>
    void CopyIf(DeviceInfoMap* out, Pred pred);
    template <class Pred>
    int CountIf(Pred pred);
    // Calls visit for every device, in ascending id, walking the id-ordered
    // vector and asking for each device's memory a few devices ahead (under
    // the model lock).
    template <class Visit>
    void ForEachDevice(Visit visit);

    // Under the model lock; the status batch and the views read it there.
    CDevModelSettings m_settings;
    CDevStatusBatch m_statusBatch;
    CDevTreeViews m_views;
};
