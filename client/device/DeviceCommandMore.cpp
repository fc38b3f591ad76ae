// The commands of the area, vehicle information, traffic and motion dialogs.
#include "CDeviceDialogs.h"
#include "CVMgrDevice.h"

bool CDeviceDialogs::RunMoreCommands(int command, CVDvsDevice* device, int channel)
{
    (void)command, (void)device, (void)channel;
    return false;
}
