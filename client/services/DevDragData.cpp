/*
 * Checks and copies the bytes of a device drag, and turns a tree selection (everything, a group or
 * one device) into a list of device ids by asking the device model.
 */
#include "client/services/DevDragData.h"

#include "client/model/CVMgrDevice.h"

#include <cstring>

bool ParseDevDragData(const void* bytes, size_t length, _tagDevDragData* out)
{
    // The length must match exactly; on failure the output is left untouched.
    if (!bytes || length != sizeof(_tagDevDragData) || !out)
        return false;
    memcpy(out, bytes, sizeof(*out));
    return true;
}

std::vector<int> CollectDevices(CVMgrDevice* model, int kind, int id)
{
    std::vector<int> ids;
    if (!model)
        return ids;
    CVMgrDevice::DeviceInfoMap devices;
    switch (kind) {
    case kDevSelAll:
        model->GetAllDevices(&devices);
        break;
    case kDevSelGroup: {
        _tagDeviceGroup group{};
        CVMgrDevice::GroupInfoMap descendants;
        // An unknown group, like an unknown device or kind, gives an empty list.
        if (!model->GetGroupWithChildren(id, &group, &descendants))
            return ids;
        model->GetDevicesOfGroups(id, descendants, &devices);
        break;
    }
    case kDevSelDevice:
        if (model->FindDevice(id))
            ids.push_back(id);
        return ids;
    default:
        return ids;
    }
    ids.reserve(devices.size());
    for (const auto& entry : devices)
        ids.push_back(entry.first);
    return ids;
}
