#include "client/karvela/CClientLoadStore.h"

#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/CVMgrDeviceUserAlarmShield.h"
#include "client/model/CVMgrMyMapInfomation.h"

#include <cstring>

namespace {

// A model holding the list, filled by one merge (one index build).
std::unique_ptr<CVMgrDevice> MakeModel(const DeviceListData& list)
{
    auto model = std::make_unique<CVMgrDevice>();
    model->Merge(list.devices, list.groups);
    return model;
}

} // namespace

// The records go straight into the model: one copy of each, made on the
// download thread (a list of 10,000 devices is 13 MB).
void CClientLoadStore::MergeDeviceList(const DeviceListData& list)
{
    m_model.devices.Merge(list.devices, list.groups);
}

// The records leave the list as the model copies them, so the model's
// copies take the memory the list gives back: the first list of 100,000
// devices costs its fresh memory once, not twice.
void CClientLoadStore::TakeDeviceList(DeviceListData& list)
{
    m_model.devices.MergeTaking(list.devices, list.groups);
}

// The model is made here, on the download thread; the event owns it until
// the pane takes it (freed with the event when the pane is gone first).
void CClientLoadStore::PostDeviceList(const CDevListTarget& target, std::unique_ptr<DeviceListData> list)
{
    if (!target || !list)
        return;
    target.Post(MakeModel(*list));
}

void CClientLoadStore::SetShieldList(std::vector<int32_t> types)
{
    m_model.alarmShields.SetShieldList(std::move(types));
}

void CClientLoadStore::SetMapMarks(std::map<std::string, MapMarkRecord> marks)
{
    std::map<std::string, _tagMyMapInfo> records;
    for (const auto& [name, mark] : marks) {
        _tagMyMapInfo record;
        static_assert(sizeof(record) == sizeof(mark.bytes));
        std::memcpy(&record, mark.bytes, sizeof(record));
        records.emplace(name, record);
    }
    m_model.mapMarks.SetMapTabList(std::move(records));
}
