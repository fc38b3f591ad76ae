/*
 * Turns a menu target of kind 1 or 2 into live device objects: the model yields records, and each
 * id is then looked up again.
 */
#include "client/treepane/DevMenuTarget.h"

#include "client/model/CVMgrDevice.h"

std::vector<CVDvsDevice*> DevicesOfTarget(CVMgrDevice& model, int kind, int groupId)
{
    std::vector<CVDvsDevice*> out;
    CVMgrDevice::DeviceInfoMap records;
    if (kind == 1) {
        model.GetAllDevices(&records);
    } else {
        _tagDeviceGroup group{};
        CVMgrDevice::GroupInfoMap descendants;
        if (!model.GetGroupWithChildren(groupId, &group, &descendants))
            return out;
        model.GetDevicesOfGroups(groupId, descendants, &records);
    }
    for (const auto& [id, info] : records) {
        // A record whose device the model cannot find is left out, so no entry is null.
        if (CVDvsDevice* device = model.FindDevice(id))
            out.push_back(device);
    }
    return out;
}
