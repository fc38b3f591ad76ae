// What the main window hands to the device-command dialogs: superior
// platform messages and upload progress records. The device-commands
// subsystem implements it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct _IDNAlarmInfo;
struct _tagJT809Message;
class CVDvsDevice;

class IDeviceDialogs {
public:
    virtual ~IDeviceDialogs() = default;
    // Takes the heap block over (allocated with new), lists it and shows
    // the superior-platform message window at the front.
    virtual void AddJT809Message(_tagJT809Message* message) = 0;
    // True while the file upload dialog is open; it then gets type-112
    // records of sub value 55 to 58 (the caller frees the record).
    virtual bool IsUploadDialogOpen() = 0;
    virtual void OnUploadAlarmInfo(const _IDNAlarmInfo* record) = 0;

    // What the main window forwards for other windows (the device menus).
    // The JT/T 808 parameter and information dialogs, modal.
    virtual void RunJT808Param(int deviceId) { (void)deviceId; }
    virtual void RunDevInfo808(const std::string& idno) { (void)idno; }
    // The parameter configuration of other devices, modal.
    virtual void RunParamConf(CVDvsDevice* device) { (void)device; }
    // The device information window: loads the device, shows it centred
    // when hidden and brings it to the front.
    virtual void ShowDevInfo(CVDvsDevice* device) { (void)device; }
    // The firmware upgrade window: a selection (1 all, 2 a group with its
    // child groups, 3 one device); showing returns false when it had to be
    // shown.
    virtual void AddToEquipmentPromote(int kind, int id) { (void)kind, (void)id; }
    virtual bool ShowEquipmentPromote() { return true; }
    // The text command window: (device, data), shown centred.
    virtual void SendText(CVDvsDevice* device, const std::string& data) { (void)device, (void)data; }
    // The device message window; false when it had to be shown.
    virtual bool ShowDevSendMessage() { return true; }

    // ---- The device tree's menu ---------------------------------------------
    // Every Run* dialog is modal; one that asks for values returns true on OK
    // with what was entered, false on cancel or when the dialog is missing
    // (the command then does nothing). Targets are (kind, id): 3 a device,
    // 2 a group, 1 every device (id 0).
    //
    // The text (tts 0) or text-to-speech (tts 1) command window: shown
    // centred when hidden, given the target.
    virtual void AddCmdSendTarget(int tts, int kind, int id) { (void)tts, (void)kind, (void)id; }
    // The control password of an oil, power, reboot or format command
    // (commandKind 1-10, the command sent) for a device; the window's
    // caption names both.
    virtual bool RunCtrlPassword(int deviceId, int commandKind, std::string* password)
    {
        (void)deviceId, (void)commandKind, (void)password;
        return false;
    }
    virtual void RunFormatDisk(const std::string& idno) { (void)idno; }
    virtual void RunModifyVehiInfo(CVDvsDevice* device) { (void)device; }
    // mode 0 file upload, 1 terminal upgrade of the driving-school devices.
    virtual void RunUploadDevFile(int mode, int kind, int id) { (void)mode, (void)kind, (void)id; }
    virtual bool RunGpsInterval(int* seconds)
    {
        (void)seconds;
        return false;
    }
    // The device's user name and password for the SMS commands, prefilled;
    // applyToOthers: the dialog's box for the following devices.
    virtual bool RunDevUserInfo(std::string* user, std::string* password, bool* applyToOthers)
    {
        (void)user, (void)password, (void)applyToOthers;
        return false;
    }
    // The SMS command that changes the device number (0) or queries its
    // state (1).
    virtual void RunDevSendMsgModNum(int command, const std::string& user, const std::string& password)
    {
        (void)command, (void)user, (void)password;
    }
    // The SMS command window (reboot 0, centre address 1, dial-up 2).
    virtual bool IsInDevSendMessage(int deviceId)
    {
        (void)deviceId;
        return false;
    }
    virtual void AddDevSendMessage(int command, int deviceId, const std::string& password, const std::string& user)
    {
        (void)command, (void)deviceId, (void)password, (void)user;
    }
    // Motion detection of a channel, with the file its snapshot goes to
    // (empty: a temporary file of the snapshot's own, made exclusively).
    virtual void RunMotionDetect(int deviceId, int channel, const std::string& snapshotFile)
    {
        (void)deviceId, (void)channel, (void)snapshotFile;
    }
    // The 3G settings (null: none chosen) and the data-flow statistics.
    virtual void RunDev3gConfig(CVDvsDevice* device) { (void)device; }
    virtual void RunDev3gFlow(const std::vector<int>& deviceIds) { (void)deviceIds; }
    // JT/T 808 terminals.
    virtual bool RunJT808LocationTrack(int* intervalSeconds, int* validSeconds)
    {
        (void)intervalSeconds, (void)validSeconds;
        return false;
    }
    // alarmWord: the device's stored alarm word; *acknowledged the mask chosen.
    virtual bool RunJT808HumanAckAlarm(uint32_t alarmWord, uint32_t* acknowledged)
    {
        (void)alarmWord, (void)acknowledged;
        return false;
    }
    virtual void RunJT808SendText(int kind, int id) { (void)kind, (void)id; }
    // choice: 0-based command; parameter in UTF-8.
    virtual bool RunJT808DeviceControl(int* choice, std::string* parameter)
    {
        (void)choice, (void)parameter;
        return false;
    }
    virtual bool RunJT808VehicleControl(int* flag)
    {
        (void)flag;
        return false;
    }
    // mode 0 normal, 1 monitor; number in UTF-8.
    virtual bool RunJT808CallBack(int* mode, std::string* number)
    {
        (void)mode, (void)number;
        return false;
    }
    virtual void RunJT808DriverIdentity(int deviceId) { (void)deviceId; }
    virtual void RunJT808ZoneLine(int deviceId, bool remove) { (void)deviceId, (void)remove; }
    // The firmware upgrade window: its device type (0 while it holds no
    // device), and a reset before a new selection.
    virtual int GetEquipmentPromoteDevType() { return 0; }
    virtual void ResetEquipmentPromote() {}
};
