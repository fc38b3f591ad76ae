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
#include "client/model/CDevTreePlan.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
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

class CVMgrDevice {
public:
    using DeviceMap = std::map<int, CVDvsDevice*>;
    using GroupMap = std::map<int, CVDevGroup*>;
    using DeviceInfoMap = std::map<int, _tagDeviceInfo>;
    using GroupInfoMap = std::map<int, _tagDeviceGroup>;
    // A group table longer than a tree shows is refused whole
    // (CDevGroupTree): a merge keeps only its first groups in id order, one
    // more than a tree shows, which is enough to tell so.
    static constexpr size_t kGroupsKept = CDevGroupTree::kMaxGroups + 1;

    CVMgrDevice();
    virtual ~CVMgrDevice();
    CVMgrDevice(const CVMgrDevice&) = delete;
    CVMgrDevice& operator=(const CVMgrDevice&) = delete;

    // The process-wide model, created on first use (null when it cannot be
    // allocated); ReleaseInstance deletes it at shut-down.
    static CVMgrDevice* GetInstance();
    static void ReleaseInstance();

    // ---- Look-ups ---------------------------------------------------------
    CVDvsDevice* FindDevice(int deviceId);
    // The ids of the devices whose online state is not 0 (one pass, one
    // lock: the tree counts its groups from it).
    void CollectOnlineIds(COnlineIds* ids);
    CVDevGroup* FindGroup(int groupId);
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
    // Calls fn(group) for every group in ascending id, under the lock.
    template <typename Fn>
    void VisitGroups(Fn fn)
    {
        std::lock_guard<CMutexLock> lock(m_lock);
        for (const auto& [id, group] : m_groups)
            if (group->GetId() == id)
                fn(*group);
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
    int CountOfflineDamaged();
    int CountInMaintenance();
    int CountAlarming();
    // The four counts above from one walk over the devices (the status
    // bar's every 10 s: four walks over 100,000 devices held the window
    // 70 ms).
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
    // What a merge changed. listChanged: a device or group came or went, or
    // a record changed beyond its online flag and maintenance byte (the
    // views need building anew). Else onlineChanged names the devices whose
    // online flag the list changed (none: the tree shows the list as it is).
    struct MergeResult {
        bool listChanged = false;
        std::vector<CVDvsDevice*> onlineChanged;
    };
    // Takes over a downloaded list: known devices keep their object and
    // live state and get the new record; new ones are created; devices and
    // groups the list lacks are deleted. The inputs are read, not taken
    // over. Tells no view: the caller rebuilds them (or, when only online
    // flags changed, shows those).
    MergeResult Merge(const DeviceMap& devices, const GroupMap& groups);
    // The same from the downloaded records themselves: each device and
    // group record is copied once, into the model.
    MergeResult Merge(const DeviceInfoMap& devices, const GroupInfoMap& groups);
    // The same, taking the records over: into an empty model each record is
    // freed as soon as it is copied, so the model's copies reuse the
    // memory the list frees (the first list of 100,000 devices is 130 MB,
    // and fresh memory costs as much as the copy); the lists are left
    // empty. Into a model that holds devices, as Merge (the lists stay).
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
    // state is not copied). An id the target already holds keeps its old
    // object; nothing is left over.
    void CopyTo(CVMgrDevice* target);
    void ClearAll();
    // Applies a device information block (alarm type 128) to the device of
    // the block's identity number; nothing when no device has it.
    void ApplyDeviceInfoBlock(const _IDNAlarmExtInfo& block);
    // Adds a device or a group to a model being filled (the loader's
    // temporary model); a record of a known id replaces the old one.
    void AddDevice(const _tagDeviceInfo& info);
    void AddGroup(const _tagDeviceGroup& info);

    // One record of a status batch: the device it names (null when unknown)
    // and whether its status was stored.
    struct StatusResult {
        CVDvsDevice* device;
        int stored;
    };
    // Applies a batch of status records (only newer ones are stored), each
    // device found through the identity-number index. out gets one result
    // per record. first: the place of records[0] in its batch when a batch
    // is applied in slices (the places of a batch's records are kept from
    // one batch to the next, which come in the same order).
    void ApplyStatusBatch(const _IDNVehicleRunning* records, int count, std::vector<StatusResult>* out,
                          size_t first = 0);

    size_t GetDeviceCount();
    size_t GetGroupCount();

    // ---- Views ------------------------------------------------------------
    void RegisterTree(IDevTreeView* tree, const std::string& rootText, bool showChannels, void* owner);
    void RegisterList(IDevListView* list, void* owner);
    void Unregister(const void* control);
    void RebuildViews();
    // Every view but the one of this control.
    void RebuildViewsExcept(const void* control);
    void UpdateViews(CVDvsDevice* device, int changeFlag, int noResort);

    // ---- Trees ------------------------------------------------------------
    void BuildTree(IDevTreeView* tree, const std::string& rootText, bool showChannels);
    // What such a build makes of the groups and devices as they are now
    // (a view that shows the plan's rows already sets only what differs).
    void MakeTreePlan(CDevTreePlan* plan, const std::string& rootText);
    // The groups such a build shows, as the groups are now (a tree that is
    // updated in place shows the same).
    void MakeGroupTree(CDevGroupTree* groups);
    // What the last of those found of the group table: its size, the groups
    // it left out, whether it refused the table.
    CDevGroupTree::Facts GroupTreeFacts();
    void UpdateTreeDevice(CVDvsDevice* device, IDevTreeView* tree, int noResort);
    // Inserts the channel items of a device item whose channels the view
    // deferred: those of the device its data names, as they are now.
    void FillChannelItems(IDevTreeView* tree, DevTreeItem deviceItem);
    // The item helpers of DevTreeItems.h, by the names the windows use.
    DevTreeItem FindDeviceItem(IDevTreeView* tree, int deviceId) { return devtree::FindDeviceItem(tree, deviceId); }
    DevTreeItem FindGroupItem(IDevTreeView* tree, int groupId) { return devtree::FindGroupItem(tree, groupId); }
    static bool IsDeviceItem(const IDevTreeView* tree, DevTreeItem item) { return devtree::IsDeviceItem(tree, item); }
    static bool IsGroupItem(const IDevTreeView* tree, DevTreeItem item) { return devtree::IsGroupItem(tree, item); }
    static bool IsChannelItem(const IDevTreeView* tree, DevTreeItem item) { return devtree::IsChannelItem(tree, item); }
    // Sorts the children of parent in tree order (stable). Children already
    // in order are left as they are, without a sort. A view that keeps sort
    // places is told each child's.
    void SortChildren(IDevTreeView* tree, DevTreeItem parent);
    // For the root and every group item: "(online/total)" of the device
    // items below it at any depth, after the item's text up to its first
    // "(". One pass over the tree.
    void UpdateGroupCounts(IDevTreeView* tree);

    // The image of channel c of device d: local recording state (stream
    // value 0, from the record state set) and whether a preview cell plays it.
    static int GetChannelImage(int deviceId, int channel);
    // Set by the preview pane: whether a cell decodes (device, channel,
    // stream 0). Unset: nothing plays.
    static void SetChannelPlayingQuery(std::function<bool(int deviceId, int channel)> query);
    // Set by the recordings registry while it lives: what the images show of
    // local recordings (not owned). Unset: nothing records.
    static void SetChannelRecordState(const IChannelRecordState* records);

private:
    void RebuildIdnoIndex();
    // inIdOrder: the input's devices in id order, when it has them (a
    // loaded model's), walked beside the model's own.
    template <class Devices, class Groups>
    MergeResult MergeRecords(const Devices& devices, const Groups& groups,
                             const std::vector<CVDvsDevice*>* inIdOrder = nullptr);
    template <class Pred>
    void CopyIf(DeviceInfoMap* out, Pred pred);
    template <class Pred>
    int CountIf(Pred pred);
    // Calls visit for every device, in ascending id, walking the id-ordered
    // vector and asking for each device's memory a few devices ahead (under
    // the model lock).
    template <class Visit>
    void ForEachDevice(Visit visit);

    CMutexLock m_lock;
    std::map<int, std::unique_ptr<CVDvsDevice>> m_devices;
    std::map<int, std::unique_ptr<CVDevGroup>> m_groups;
    CDevGroupTree::Facts m_groupTreeFacts;
    // Identity number (legacy bytes) → the device of the lowest id holding
    // it. Looked up by the record's own bytes: no key string is built.
    struct IdnoHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, CVDvsDevice*, IdnoHash, std::equal_to<>> m_idnoIndex;
    // Where each record of the last status batch found its device: the
    // device the index gave position i. The poll reports the same devices
    // in the same order each time, so a record is matched by comparing its
    // number with the device's own (read with the rest of the device, no
    // entry of the index read), without hashing; a record that differs is
    // looked up and its place remembered. Cleared whenever the index
    // changes what a number names (or drops a device).
    std::vector<CVDvsDevice*> m_batchPlaces;
    // Device id → device, beside the ordered list: a look-up among 100,000
    // devices without a walk down the tree of the list. Made again with the
    // identity-number index, where the list loses or gains a device.
    std::unordered_map<int, CVDvsDevice*> m_deviceIndex;
    // The devices in ascending id, beside the ordered list: a walk over
    // every device (building a tree, collecting the online ids) reads a
    // vector, not the nodes of the list's tree, scattered over memory at
    // 100,000 devices. Made with the indexes; InIdOrder makes it again when
    // a device was added out of order since (under the model lock).
    std::vector<CVDvsDevice*> m_inIdOrder;
    bool m_inIdOrderValid = true;
    const std::vector<CVDvsDevice*>& InIdOrder();
    std::vector<std::unique_ptr<CDevCtrl>> m_views;
    // The sort keys of SortChildren, kept so that sorting a thousand groups
    // of a status batch allocates them once (under the model lock).
    std::vector<devtree::SortKey> m_sortKeys;
    std::vector<int> m_sortRanks;
    std::atomic<uint64_t> m_listRevision{0};
    std::atomic<uint64_t> m_idnoRevision{0};
};
