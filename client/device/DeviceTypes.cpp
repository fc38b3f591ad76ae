/*
 * Sorts devices by kind: type 0x6201 is a terminal, and a position-only device of another type
 * matches only Any.
 */
#include "client/device/DeviceTypes.h"

#include "client/model/CVDvsDevice.h"

bool IsOfKind(const CVDvsDevice& device, DeviceKind kind)
{
    const bool terminal = device.GetDevType() == kDevTypeJT808;
    switch (kind) {
    case DeviceKind::Recorder:
        return !terminal && !device.IsPositionOnly();
    case DeviceKind::Terminal:
        return terminal;
    case DeviceKind::Any:
        break;
    }
    return true;
}
