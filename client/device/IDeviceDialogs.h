// What the main window hands to the device-command dialogs: superior
// platform messages and upload progress records. The device-commands
// subsystem implements it.
#pragma once

#include <string>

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
    // Text and speech command windows: (device, data), shown centred.
    virtual void SendText(CVDvsDevice* device, const std::string& data) { (void)device, (void)data; }
    virtual void SendSpeech(CVDvsDevice* device, const std::string& data) { (void)device, (void)data; }
    // The device message window; false when it had to be shown.
    virtual bool ShowDevSendMessage() { return true; }
};
