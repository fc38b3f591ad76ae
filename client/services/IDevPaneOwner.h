// What the device tree pane asks of the main window. CZuqClientDlg
// implements it; tests put a recorder in its place.
#pragma once

#include "client/services/VoiceKind.h"

#include <string>

class CVDvsDevice;

class IDevPaneOwner {
public:
    virtual ~IDevPaneOwner() = default;
    // The identity-number list (count × 32 bytes) of the tree's devices,
    // which the status poll and the alarm channel follow.
    virtual void SetSubscribedDevices(const char* idnos, int count) = 0;
    // A notice at the corner of the screen.
    virtual void ShowPopupMessage(const std::string& text, const std::string& title) = 0;

    // What the device tree's menu forwards to the main window.
    virtual void ShowVoIP(VoiceKind kind) { (void)kind; }
    virtual void StartVoice(VoiceKind kind, int deviceId, int scope, bool add, int channel)
    {
        (void)kind, (void)deviceId, (void)scope, (void)add, (void)channel;
    }
    virtual void StopVoice(VoiceKind kind) { (void)kind; }
    virtual void StopVoiceOfDevice(VoiceKind kind, int deviceId, int channel)
    {
        (void)kind, (void)deviceId, (void)channel;
    }
    virtual void OpenDevInfo(CVDvsDevice* device) { (void)device; }
    virtual void OpenParamConfig(CVDvsDevice* device) { (void)device; }
    virtual void CaptureSnapshot(int deviceId, int channel) { (void)deviceId, (void)channel; }
    // Whether the work area shows the video preview.
    virtual bool IsPreviewVisible() const { return true; }
    // The firmware upgrade window gets a selection (1 all, 2 group, 3 device).
    virtual void AddToEquipmentPromote(int kind, int id) { (void)kind, (void)id; }
    // The operator changed a setting the login session follows.
    virtual void SettingsChanged() {}
};
