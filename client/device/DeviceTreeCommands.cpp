// The device tree's menu commands on the device command dialogs.
#include "client/device/CDeviceDialogs.h"
#include "client/device/CDlgDev3gFlow.h"
#include "client/device/CDlgDevChnMotionDetectConfig.h"
#include "client/device/CDlgDevInfo808.h"
#include "client/device/CDlgDevSms.h"
#include "client/device/CDlgJt808ZoneLine.h"
#include "client/device/CDlgModifyVehiInfo.h"
#include "client/model/CVMgrDevice.h"
#include "client/settings/widgets/SmallSettingsDialogs.h"

#include <QTreeWidget>

namespace {

// Looks the device up afresh from its id; the callers test the result for null and leave out a
// device that was not found.
CVDvsDevice* DeviceById(CVMgrDevice& model, int id)
{
    return model.FindDevice(id);
}

} // namespace

// The caller's password is written only after the dialog was accepted, so a cancel leaves it as it
// was.
bool CDeviceDialogs::RunCtrlPassword(int deviceId, int commandKind, std::string* password)
{
    CDlgSendCtrlSet dialog(m_model.devices, m_parent);
    dialog.m_deviceId = deviceId;
    dialog.m_commandKind = commandKind;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *password = dialog.GetPassword().toStdString();
    return true;
}

void CDeviceDialogs::RunFormatDisk(const std::string& idno)
{
    CDlgFormatDisk dialog(m_model, m_parent);
    dialog.m_idno = idno;
    dialog.DoModal();
}

// Without a device no dialog opens; with one, the call blocks until the dialog closes and reports
// no result.
void CDeviceDialogs::RunModifyVehiInfo(CVDvsDevice* device)
{
    if (!device)
        return;
    CDlgModifyVehiInfo dialog(m_model, m_parent);
    dialog.m_pDevice = device;
    dialog.DoModal();
}

// DoModal answers 1 for a confirmed dialog here and in the methods below; any other answer returns
// false with the caller's value untouched.
bool CDeviceDialogs::RunGpsInterval(int* seconds)
{
    CDlgDevGpsIntervalSet dialog(m_parent);
    if (dialog.DoModal() != 1)
        return false;
    *seconds = dialog.m_interval;
    return true;
}

// The user and password go both ways: their present values fill the dialog, and the entered ones
// replace them only when it is confirmed. Both pointers must therefore be valid and hold values
// before the call.
bool CDeviceDialogs::RunDevUserInfo(std::string* user, std::string* password, bool* applyToOthers)
{
    CDlgDevUserInfo dialog(m_model, m_parent);
    const auto [kind, id] = TreeSelection();
    // Kind 3 is one device in the tree. With any other selection the id is that of something else,
    // so 0 is passed in its place.
    dialog.SetDevUser(kind == 3 ? id : 0, *user, *password);
    // The choice to apply to others is shown only when the caller gave a place for its answer;
    // null hides it, and the same test guards the write below.
    dialog.SetShowApplyOthers(applyToOthers != nullptr);
    if (dialog.DoModal() != 1)
        return false;
    *user = dialog.GetUserName();
    *password = dialog.GetPassword();
    if (applyToOthers)
        *applyToOthers = dialog.ApplyToOthers();
    return true;
}

// Takes its device from the tree's selection, not from the caller, and does nothing unless exactly
// one device (kind 3) is selected.
void CDeviceDialogs::RunDevSendMsgModNum(int command, const std::string& user, const std::string& password)
{
    const auto [kind, id] = TreeSelection();
    if (kind != 3)
        return;
    CDlgDevSendMsgModNum dialog(m_model, m_parent);
    dialog.SetDevUser(id, user, password);
    dialog.m_command = command;
    dialog.DoModal();
}

// Compares the id with the number kept under the user role in column 0 of the window's top-level
// rows; child rows are not searched.
bool CDeviceDialogs::IsInDevSendMessage(int deviceId)
{
    QTreeWidget* list = DevSendMessage()->List();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == deviceId)
            return true;
    return false;
}

// The password comes before the user here, while SetDevUser takes the user first. Both are
// strings, so swapped arguments would compile without a warning.
void CDeviceDialogs::AddDevSendMessage(int command, int deviceId, const std::string& password, const std::string& user)
{
    CDlgDevSendMessage* window = DevSendMessage();
    window->SelectCommand(command);
    window->SetDevUser(deviceId, user, password);
    // The 3 says that the id is one device, the same kind number the tree's selection uses.
    window->AddDevices(3, deviceId);
    ShowCentred(window, m_parent);
}

// The device is looked up only to make sure it exists: for an unknown id no dialog opens and no
// snapshot is made. The dialog itself works from the id.
void CDeviceDialogs::RunMotionDetect(int deviceId, int channel, const std::string& snapshotFile)
{
    CVDvsDevice* device = DeviceById(m_model.devices, deviceId);
    if (!device)
        return;
    CDlgDevChnMotionDetectConfig dialog(m_model, m_parent);
    dialog.SetChannel(deviceId, channel, MakeChannelSnapshot(m_model.devices, deviceId, channel, snapshotFile));
    dialog.DoModal();
}

void CDeviceDialogs::RunDev3gConfig(CVDvsDevice* device)
{
    if (!device)
        return;
    CDlgDev3gConfig dialog(m_parent);
    dialog.m_pDevice = device;
    dialog.DoModal();
}

// Each known device's record is stored under its id, so an id given twice leaves one entry.
// Unknown ids are skipped, and the dialog opens even when none are left.
void CDeviceDialogs::RunDev3gFlow(const std::vector<int>& deviceIds)
{
    CDlgDev3gFlowStatistic dialog(m_model, m_parent);
    for (int id : deviceIds)
        if (CVDvsDevice* device = DeviceById(m_model.devices, id))
            dialog.m_devices[id] = device->GetInfo();
    dialog.DoModal();
}

// Both numbers are written together after a confirmed dialog, or neither is.
bool CDeviceDialogs::RunJT808LocationTrack(int* intervalSeconds, int* validSeconds)
{
    CDlgJT808LocationTrack dialog(m_parent);
    if (dialog.DoModal() != 1)
        return false;
    *intervalSeconds = dialog.m_interval;
    *validSeconds = dialog.m_validity;
    return true;
}

// The alarm word goes into the dialog before it opens, and the mask chosen there comes back as the
// acknowledged bits only on confirmation.
bool CDeviceDialogs::RunJT808HumanAckAlarm(uint32_t alarmWord, uint32_t* acknowledged)
{
    CDlgJt808HumanAckAlarm dialog(m_parent);
    dialog.m_alarm = alarmWord;
    if (dialog.DoModal() != 1)
        return false;
    *acknowledged = dialog.m_mask;
    return true;
}

bool CDeviceDialogs::RunJT808DeviceControl(int* choice, std::string* parameter)
{
    CDlgJT808DeviceControl dialog(m_parent);
    if (dialog.DoModal() != 1)
        return false;
    *choice = dialog.m_command;
    *parameter = dialog.m_param;
    return true;
}

bool CDeviceDialogs::RunJT808VehicleControl(int* flag)
{
    CDlgJT808VehicleControl dialog(m_parent);
    if (dialog.DoModal() != 1)
        return false;
    *flag = dialog.m_flag;
    return true;
}

bool CDeviceDialogs::RunJT808CallBack(int* mode, std::string* number)
{
    CDlgJT808TelephoneCallBack dialog(m_parent);
    if (dialog.DoModal() != 1)
        return false;
    *mode = dialog.m_flag;
    *number = dialog.m_number;
    return true;
}

void CDeviceDialogs::RunJT808DriverIdentity(int deviceId)
{
    CDlgJt808DriverIndentity dialog(m_model, m_parent);
    dialog.SetDevice(deviceId);
    dialog.DoModal();
}

// The flag picks between two separate dialogs, one to delete areas and routes and one to send
// them; either is given just this one device.
void CDeviceDialogs::RunJT808ZoneLine(int deviceId, bool remove)
{
    if (remove) {
        CDlgJt808ZoneLineDelete dialog(m_model, m_parent);
        dialog.AddDevice(deviceId);
        dialog.DoModal();
    } else {
        CDlgJt808ZoneLine dialog(m_model, m_parent);
        dialog.AddDevice(deviceId);
        dialog.DoModal();
    }
}
