// The status batch of the device model: the poll's records of the devices'
// running state applied to the devices they name, each device found
// through the model's identity-number index, and where each record of the
// last batch found its device kept for the next one.
//
// Threads and locking: a batch runs under the model's lock (CVMgrDevice),
// on the user-interface thread after the login, as every write of the
// model. The model tells it when its index changes what a number names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CDevListState;
struct CDevModelSettings;
class CVDvsDevice;
struct _IDNVehicleRunning;

class CDevStatusBatch {
public:
    // One record of a status batch: the device it names (null when unknown)
    // and whether its status was stored.
    struct Result {
        CVDvsDevice* device;
        int stored;
    };

    // list: the device model's list whose devices the batches name;
    // settings: the model's, read under the list's lock (both outlive the
    // batch).
    CDevStatusBatch(CDevListState& list, const CDevModelSettings& settings) : m_list(list), m_settings(settings) {}
    CDevStatusBatch(const CDevStatusBatch&) = delete;
    CDevStatusBatch& operator=(const CDevStatusBatch&) = delete;

    // Applies a batch of status records (only newer ones are stored, and
    // only those with a valid position when the settings say so), each
    // device found through the identity-number index. out gets one result
    // per record. first: the place of records[0] in its batch when a batch
    // is applied in slices (the places of a batch's records are kept from
    // one batch to the next, which come in the same order).
    void Apply(const _IDNVehicleRunning* records, int count, std::vector<Result>* out, size_t first = 0);

private:
    CDevListState& m_list;
    const CDevModelSettings& m_settings;
    // Where each record of the last status batch found its device: the
    // device the index gave position i. The poll reports the same devices
    // in the same order each time, so a record is matched by comparing its
    // number with the device's own (read with the rest of the device, no
    // entry of the index read), without hashing; a record that differs is
    // looked up and its place remembered. Cleared whenever the index
    // changes what a number names (or drops a device): the list's count of
    // those changes the places were found at.
    std::vector<CVDvsDevice*> m_places;
    uint64_t m_placesAt = 0;
};
