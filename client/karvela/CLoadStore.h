// Where the start-up loader hands its finished collections: the device
// model, the alarm-shield store and the map-mark store of the client.
//
// The client installs one store for the process (SetLoadStore) that
// forwards to its manager singletons; until one is installed the loader
// keeps the last collections in a plain store of its own, which the
// start-up reports. Records are the server's, copied.
#pragma once

#include "platform/ui/PostedEvent.h"
#include "serverclient/include/VaderId.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CVMgrDevice;

// A map mark as the server sends it (4520 bytes; its name text at byte 4).
constexpr size_t kMapMarkBytes = 4520;
struct MapMarkRecord {
    uint8_t bytes[kMapMarkBytes];
};

struct DeviceListData {
    std::map<int, _tagDeviceInfo> devices; // by device id
    std::map<int, _tagDeviceGroup> groups; // by group id
};

// Where a re-login's device list goes: the device tree pane, which takes it
// as a device model made from the list.
using CDevListTarget = CPostTarget<std::unique_ptr<CVMgrDevice>>;

class ILoadStore {
public:
    virtual ~ILoadStore() = default;
    // First login: the device model takes the list over. Runs on the
    // download thread, before any window reads the model.
    virtual void MergeDeviceList(const DeviceListData& list) = 0;
    // The same, the store free to take the records out of the list (the
    // list may be left empty): a store that copies them can reuse their
    // memory as it goes.
    virtual void TakeDeviceList(DeviceListData& list) { MergeDeviceList(list); }
    // Re-login: the list, made a device model, is posted (owned by the
    // event) to target, the device tree pane. Runs on the download thread
    // and must not wait for the window thread.
    virtual void PostDeviceList(const CDevListTarget& target, std::unique_ptr<DeviceListData> list) = 0;
    // The alarm types shielded for the user. Download thread.
    virtual void SetShieldList(std::vector<int32_t> types) = 0;
    // The user's marks by name (UTF-8). User-interface thread.
    virtual void SetMapMarks(std::map<std::string, MapMarkRecord> marks) = 0;
};

// The store in use; never null.
ILoadStore& GetLoadStore();
// Installs a store (null: the loader's own). It must outlive its use.
void SetLoadStore(ILoadStore* store);

// The loader's own store: keeps the last collections. It makes no device
// model: a re-login's list is kept as a first login's is.
class CKeptLoadStore : public ILoadStore {
public:
    void MergeDeviceList(const DeviceListData& list) override;
    void PostDeviceList(const CDevListTarget& target, std::unique_ptr<DeviceListData> list) override;
    void SetShieldList(std::vector<int32_t> types) override;
    void SetMapMarks(std::map<std::string, MapMarkRecord> marks) override;

    size_t DeviceCount() const;
    size_t GroupCount() const;
    size_t ShieldCount() const;
    size_t MarkCount() const;
    int OnlineCount() const;
};
CKeptLoadStore& GetKeptLoadStore();
