// The network voice window the main window forwards to: broadcast,
// talk-back and voice monitoring sessions. The live-video subsystem
// implements it. User-interface thread only.
#pragma once

#include "client/services/VoiceKind.h"

#include <string>

class QWidget;

class IVoiceDialog {
public:
    virtual ~IVoiceDialog() = default;
    // Shows the window centred when hidden and opens the kind's page.
    virtual void ShowPane(VoiceKind kind) = 0;
    virtual void PrepareSwitch(VoiceKind kind) = 0;
    // Asks before ending a running talk-back; false when the operator keeps
    // it, else talk-back and monitoring are stopped.
    virtual bool StopTalkAndMonitor() = 0;
    virtual void StopVoice(VoiceKind kind) = 0;
    virtual void AddTarget(VoiceKind kind, int deviceId, int channel) = 0;
    // scope: 1 all, 2 a group, 3 one device.
    virtual void AddBroadcastTargets(int scope, int id) = 0;
    virtual void RemoveTarget(VoiceKind kind, int deviceId, int channel) = 0;
    // Whether the talk-back talks to the device (identity number, UTF-8).
    virtual bool IsTalkDevice(const std::string& idno)
    {
        (void)idno;
        return false;
    }
    // Whether the voice monitor listens to (device id, channel; 98 the device).
    virtual bool IsMonitorChannel(int deviceId, int channel)
    {
        (void)deviceId, (void)channel;
        return false;
    }
    // The monitoring pane (null without one).
    virtual QWidget* MonitorPane() { return nullptr; }
    // The volume pop-up's value, 0..100.
    virtual int Volume() { return 75; }
    // After a reload of the device list: the broadcast panes write their
    // rows' group names again and drop the rows of devices that are gone.
    virtual void RefreshGroupNames() {}
};
