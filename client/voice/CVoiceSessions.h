// The client's voice sessions: listening to a device (CVoiceMonitor),
// talking with it both ways (CVoiceTalkback), and the broadcast's list
// state (CVoiceBroadcast, which has no media path in this system). Each is
// one process-wide object owning at most one session of the live-media
// library; the voice panes start and stop them and the cells' and tree's
// menus ask them who is listened to or talked with.
//
// A session's status comes on the library's thread and is only posted to
// the notify window (message, wParam = status, lParam = 0). The state does
// not follow the statuses: a failed session stays open until a pane stops
// it.
//
// Threads: user-interface thread, but for the status callbacks.
#pragma once

#include "common/CSingletonSlot.h"
#include "platform/livrane/LivraneVoice.h"
#include "base/WinTypes.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

// The live-media calls the sessions make; tests put fakes in their place.
struct VoiceLivraneCalls {
    int (*openMonitor)(const char* idNo, int channel, int stream, int mode, int reserved, LVR_HANDLE* session);
    int (*setMonitorMsgCB)(LVR_HANDLE session, void* user, LVR_VoiceMsgCallback callback);
    int (*startMonitor)(LVR_HANDLE session);
    int (*stopMonitor)(LVR_HANDLE session);
    int (*closeMonitor)(LVR_HANDLE session);
    int (*setMonitorSound)(LVR_HANDLE session, int on);
    int (*setMonitorVolume)(LVR_HANDLE session, int volume);
    int (*openTalkback)(const char* idNo, int channel, int reserved, LVR_HANDLE* session);
    int (*setTalkbackMsgCB)(LVR_HANDLE session, void* user, LVR_VoiceMsgCallback callback);
    int (*startTalkback)(LVR_HANDLE session);
    int (*stopTalkback)(LVR_HANDLE session);
    int (*closeTalkback)(LVR_HANDLE session);
    int (*setTalkbackSound)(LVR_HANDLE session, int on);
    int (*setTalkbackVolume)(LVR_HANDLE session, int volume);
};
// The library's own calls.
const VoiceLivraneCalls& LivraneVoiceCalls();
// The calls every session uses from now on (null: the library's own).
void SetVoiceLivraneCalls(const VoiceLivraneCalls* calls);

// Where a session's status goes: the window and its message number.
class CVoiceNotify {
public:
    void Set(QObject* window, UINT message);
    // Posts (message, status, 0) when a window is set.
    void Post(int status);

private:
    std::mutex m_mutex; // guards both fields
    QPointer<QObject> m_window;
    UINT m_message = 0;
};

class CVoiceMonitor {
public:
    static CVoiceMonitor* GetInstance();
    static void ReleaseInstance();
    virtual ~CVoiceMonitor();

    // 1 when a session exists already; -9 when the device is not in the
    // device model (nothing opens); else the library's result (0 started;
    // a failed start leaves no session behind).
    int Start(int deviceId, int channel);
    // 1 when no session; else 0.
    int Stop();
    int SetSound(int flag);
    void SetVolume(int volume);
    void SetNotify(QObject* window, UINT message) { m_notify.Set(window, message); }
    bool IsRunning() const { return m_session != nullptr; }
    bool IsChannel(int deviceId, int channel) const { return m_deviceId == deviceId && m_channel == channel; }
    int GetDeviceId() const { return m_deviceId; }
    int GetChannel() const { return m_channel; }

    static void StatusCallback(int status, void* user);

private:
    CVoiceMonitor() = default;
    int m_deviceId = 0;
    int m_channel = -1;
    LVR_HANDLE m_session = nullptr;
    CVoiceNotify m_notify;
};

class CVoiceTalkback {
public:
    static CVoiceTalkback* GetInstance();
    static void ReleaseInstance();
    virtual ~CVoiceTalkback();

    // 1 when a session exists already; else the library's result (0
    // started; a failed start leaves no session behind).
    int Start(const char* idNo, int channel);
    int Stop();
    int SetSound();
    void SetVolume(int volume);
    void SetNotify(QObject* window, UINT message) { m_notify.Set(window, message); }
    bool IsRunning() const { return m_session != nullptr; }
    // The stored text equals idNo (up to its terminating zero).
    bool IsDevice(const char* idNo) const;

    static void StatusCallback(int status, void* user);

private:
    CVoiceTalkback() = default;
    char m_idNo[32] = {};
    LVR_HANDLE m_session = nullptr;
    CVoiceNotify m_notify;
};

class CVoiceBroadcast {
public:
    static CVoiceBroadcast* GetInstance();
    static void ReleaseInstance();
    virtual ~CVoiceBroadcast() = default;

    int Prepare();
    int AddDevice(int deviceId, int reserved);
    int RemoveDevice(int deviceId, int reserved);
    int StopAll();
    int StopSound();
    void SetVolume(int volume) { (void)volume; }
    void SetNotify(QObject* window, UINT message) { m_notify.Set(window, message); }
    bool IsRunning() const { return m_session != nullptr; }
    bool Contains(int deviceId) const { return m_devices.count(deviceId) != 0; }
    int GetCount() const { return static_cast<int>(m_devices.size()); }
    bool IsEmpty() const { return m_devices.empty(); }
    bool HasOne() const { return m_devices.size() == 1; }
    bool HasMany() const { return m_devices.size() > 1; }

private:
    CVoiceBroadcast() = default;
    LVR_HANDLE m_session = nullptr; // nothing in this system opens one
    CVoiceNotify m_notify;
    std::set<int32_t> m_devices; // nothing in this system adds to it
    bool m_soundFlag = false;
};
