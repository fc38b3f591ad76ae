// What the main window hands to the device-command dialogs: superior
// platform messages and upload progress records. The device-commands
// subsystem implements it.
#pragma once

struct _IDNAlarmInfo;
struct _tagJT809Message;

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
};
