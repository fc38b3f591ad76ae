// The commands of the area, vehicle information, traffic and motion dialogs.
#include "client/device/CDeviceDialogs.h"
#include "client/device/CDlgDev3gFlow.h"
#include "client/device/CDlgDevChnMotionDetectConfig.h"
#include "client/device/CDlgJt808ZoneLine.h"
#include "client/device/CDlgModifyVehiInfo.h"
#include "client/model/CVMgrDevice.h"

// Runs the dialog of one command and answers true once it has closed, whatever was done in it;
// false means the command is none of these and nothing was opened. The device must not be null,
// since the area and motion cases dereference it without a test.
bool CDeviceDialogs::RunMoreCommands(int command, CVDvsDevice* device, int channel)
{
    switch (command) {
    case kCmdZoneLine: {
        CDlgJt808ZoneLine dialog(m_model, m_parent);
        dialog.AddDevice(device->GetId());
        dialog.DoModal();
        return true;
    }
    case kCmdZoneLineDelete: {
        CDlgJt808ZoneLineDelete dialog(m_model, m_parent);
        dialog.AddDevice(device->GetId());
        dialog.DoModal();
        return true;
    }
    case kCmdModifyVehiInfo: {
        CDlgModifyVehiInfo dialog(m_model, m_parent);
        dialog.m_pDevice = device;
        dialog.DoModal();
        return true;
    }
    case kCmdFlowConfig: {
        CDlgDev3gConfig dialog(m_parent);
        dialog.m_pDevice = device;
        dialog.DoModal();
        return true;
    }
    case kCmdMotion: {
        CDlgDevChnMotionDetectConfig dialog(m_model, m_parent);
        // A negative channel, such as -1, becomes 0, while 3 stays 3. The dialog and its snapshot
        // both take this value, so they agree on the channel.
        const int shown = channel < 0 ? 0 : channel;
        dialog.SetChannel(device->GetId(), shown, MakeChannelSnapshot(m_model.devices, device->GetId(), shown));
        dialog.DoModal();
        return true;
    }
    default:
        return false;
    }
}
