// Listening to a device: at most one monitoring session of the live-media
// library, on a channel of a device of the device model (channel 98 is the
// device's microphone). The voice panes start and stop it; the cells' and
// tree's menus ask it who is listened to.
//
// A session's status is only posted to the notify window; the state does
// not follow the statuses: a failed session stays open until a pane stops
// it.
//
// Threads: user-interface thread, but for the status callback.
#pragma once

#include "base/WinTypes.h"
#include "client/voice/CVoiceNotify.h"
#include "platform/livrane/LivraneVoice.h"

class CVMgrDevice;
class QObject;

class CVoiceMonitor {
public:
    // The process's monitor over the process's device model.
    static CVoiceMonitor* GetInstance();
    static void ReleaseInstance();
    // devices: kept, not owned; it outlives the monitor.
    explicit CVoiceMonitor(CVMgrDevice& devices) : m_devices(devices) {}
    virtual ~CVoiceMonitor();
    CVoiceMonitor(const CVoiceMonitor&) = delete;
    CVoiceMonitor& operator=(const CVoiceMonitor&) = delete;

    // 1 when a session exists already; -9 when the device is not in the
    // device model (nothing opens); else the library's result (0 started;
    // a failed start leaves no session behind).
    int Start(int deviceId, int channel);
    // 1 when no session; else 0.
    int Stop();
    int SetSound(int flag);
    void SetVolume(int volume);
    void SetNotify(CPostTarget<VoiceStatus> window) { m_notify.Set(window); }
    bool IsRunning() const { return m_session != nullptr; }
    bool IsChannel(int deviceId, int channel) const { return m_deviceId == deviceId && m_channel == channel; }
    int GetDeviceId() const { return m_deviceId; }
    int GetChannel() const { return m_channel; }

    static void StatusCallback(int status, void* user);

private:
    CVMgrDevice& m_devices;
    int m_deviceId = 0;
    int m_channel = -1;
    LVR_HANDLE m_session = nullptr;
    CVoiceNotify m_notify;
};
