// The merge of a reloaded device list into the device model: known devices
// keep their object and live state and get the new record, new ones are
// made, devices and groups the list lacks are deleted; what changed is told
// to the caller, who rebuilds the views (or, when only online flags
// changed, shows those).
//
// Threads and locking: a merge runs under the model's lock (CVMgrDevice),
// on the user-interface thread after the login; a merge from another model
// takes that model's lock first.
#pragma once

#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"

#include <cstddef>
#include <map>
#include <vector>

class CDevListState;

class CDevListMerge {
public:
    // What a merge changed. listChanged: a device or group came or went, or
    // a record changed beyond its online flag and maintenance byte (the
    // views need building anew). Else onlineChanged names the devices whose
    // online flag the list changed (none: the tree shows the list as it is).
    struct Result {
        bool listChanged = false;
        std::vector<CVDvsDevice*> onlineChanged;
    };

    // list: the device model's list the lists are merged into (outlives the
    // merge).
    explicit CDevListMerge(CDevListState& list) : m_list(list) {}

    // Takes over a downloaded list: known devices keep their object and
    // live state and get the new record; new ones are created; devices and
    // groups the list lacks are deleted. The inputs are read, not taken
    // over. Tells no view: the caller rebuilds them (or, when only online
    // flags changed, shows those).
    Result Merge(const std::map<int, CVDvsDevice*>& devices, const std::map<int, CVDevGroup*>& groups);
    // The same from the downloaded records themselves: each device and
    // group record is copied once, into the model.
    Result Merge(const std::map<int, _tagDeviceInfo>& devices, const std::map<int, _tagDeviceGroup>& groups);
    // The same, taking the records over: into an empty model each record is
    // freed as soon as it is copied, so the model's copies reuse the
    // memory the list frees (the first list of 100,000 devices is 130 MB,
    // and fresh memory costs as much as the copy); the lists are left
    // empty. Into a model that holds devices, as Merge (the lists stay).
    Result MergeTaking(std::map<int, _tagDeviceInfo>& devices, std::map<int, _tagDeviceGroup>& groups);
    // The same from another model's list, read in place.
    Result MergeFrom(CDevListState& other);

private:
    using DeviceMap = std::map<int, CVDvsDevice*>;
    using GroupMap = std::map<int, CVDevGroup*>;
    using DeviceInfoMap = std::map<int, _tagDeviceInfo>;
    using GroupInfoMap = std::map<int, _tagDeviceGroup>;

    // inIdOrder: the input's devices in id order, when it has them (a
    // loaded model's), walked beside the model's own.
    template <class Devices, class Groups>
    Result MergeRecords(const Devices& devices, const Groups& groups,
                        const std::vector<CVDvsDevice*>* inIdOrder = nullptr);

    CDevListState& m_list;
};
