// The device list the device model (CVMgrDevice) holds: the devices and
// groups by id, the indexes beside them, the revisions, and the lock that
// guards them. The model is the list's front (its look-ups, copies and
// counts); its parts reach the same list through this state: the merge of
// a reloaded list (CDevListMerge), the status batch (CDevStatusBatch) and
// the views it drives (CDevTreeViews).
//
// Threads and locking: every member is read and written under m_lock (a
// re-entrant lock), as the model's header tells.
#pragma once

#include "client/model/CDevGroupTree.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "common/CMutexLock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CDevListState {
public:
    // A group table longer than a tree shows is refused whole
    // (CDevGroupTree): a merge keeps only its first groups in id order, one
    // more than a tree shows, which is enough to tell so.
    static constexpr size_t kGroupsKept = CDevGroupTree::kMaxGroups + 1;

    CDevListState() = default;
    CDevListState(const CDevListState&) = delete;
    CDevListState& operator=(const CDevListState&) = delete;

    CVDvsDevice* FindDevice(int deviceId);
    CVDevGroup* FindGroup(int groupId);
    // The indexes made again from the devices (under the lock).
    void RebuildIdnoIndex();
    const std::vector<CVDvsDevice*>& InIdOrder();

    CMutexLock m_lock;
    std::map<int, std::unique_ptr<CVDvsDevice>> m_devices;
    std::map<int, std::unique_ptr<CVDevGroup>> m_groups;
    // Identity number (legacy bytes) → the device of the lowest id holding
    // it. Looked up by the record's own bytes: no key string is built.
    struct IdnoHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, CVDvsDevice*, IdnoHash, std::equal_to<>> m_idnoIndex;
    // Counts the times the index changed what a number names (or dropped a
    // device): the status batch looks every record up again then.
    uint64_t m_numbersMoved = 0;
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
    std::atomic<uint64_t> m_listRevision{0};
    std::atomic<uint64_t> m_idnoRevision{0};
};
