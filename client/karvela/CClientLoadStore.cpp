#include "CClientLoadStore.h"

#include "CVDevGroup.h"
#include "CVDvsDevice.h"
#include "CVMgrDevice.h"
#include "CVMgrDeviceUserAlarmShield.h"
#include "CVMgrMyMapInfomation.h"
#include "WindowMessage.h"

#include <cstring>

namespace {

// A model holding the list, filled by one merge (one index build).
std::unique_ptr<CVMgrDevice> MakeModel(const DeviceListData& list)
{
    std::vector<std::unique_ptr<CVDvsDevice>> devices;
    std::vector<std::unique_ptr<CVDevGroup>> groups;
    CVMgrDevice::DeviceMap deviceMap;
    CVMgrDevice::GroupMap groupMap;
    for (const auto& [id, info] : list.devices) {
        devices.push_back(std::make_unique<CVDvsDevice>(info));
        deviceMap.emplace(id, devices.back().get());
    }
    for (const auto& [id, info] : list.groups) {
        groups.push_back(std::make_unique<CVDevGroup>(info));
        groupMap.emplace(id, groups.back().get());
    }
    auto model = std::make_unique<CVMgrDevice>();
    model->Merge(deviceMap, groupMap);
    return model;
}

} // namespace

void CClientLoadStore::MergeDeviceList(const DeviceListData& list)
{
    if (CVMgrDevice* model = CVMgrDevice::GetInstance()) {
        std::unique_ptr<CVMgrDevice> loaded = MakeModel(list);
        model->MergeFrom(*loaded);
    }
}

void CClientLoadStore::PostDeviceList(QObject* target, unsigned message, std::unique_ptr<DeviceListData> list)
{
    if (!target || !list)
        return;
    CVMgrDevice* loaded = MakeModel(*list).release();
    if (!PostWindowMessage(target, message, reinterpret_cast<WPARAM>(loaded), 0, [loaded] { delete loaded; }))
        delete loaded;
}

void CClientLoadStore::SetShieldList(std::vector<int32_t> types)
{
    if (CVMgrDeviceUserAlarmShield* shields = CVMgrDeviceUserAlarmShield::GetInstance())
        shields->SetShieldList(std::move(types));
}

void CClientLoadStore::SetMapMarks(std::map<std::string, MapMarkRecord> marks)
{
    CVMgrMyMapInfomation* store = CVMgrMyMapInfomation::GetInstance();
    if (!store)
        return;
    std::map<std::string, _tagMyMapInfo> records;
    for (const auto& [name, mark] : marks) {
        _tagMyMapInfo record;
        static_assert(sizeof(record) == sizeof(mark.bytes));
        std::memcpy(&record, mark.bytes, sizeof(record));
        records.emplace(name, record);
    }
    store->SetMapTabList(std::move(records));
}
