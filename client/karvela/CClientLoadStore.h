// The store the start-up loader hands its collections to in the running
// client: the device list to the device model (first login) or, after a
// re-login, as a finished model posted to the device tree pane; the alarm
// shields and the map marks to their managers of the client's model.
#pragma once

#include "client/karvela/CLoadStore.h"
#include "client/model/CClientModel.h"

class CClientLoadStore : public ILoadStore {
public:
    // model: the managers the collections go to (they outlive the store).
    explicit CClientLoadStore(const CClientModel& model) : m_model(model) {}

    void MergeDeviceList(const DeviceListData& list) override;
    void TakeDeviceList(DeviceListData& list) override;
    void PostDeviceList(const CDevListTarget& target, std::unique_ptr<DeviceListData> list) override;
    void SetShieldList(std::vector<int32_t> types) override;
    void SetMapMarks(std::map<std::string, MapMarkRecord> marks) override;

private:
    CClientModel m_model;
};
