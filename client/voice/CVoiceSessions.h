// The client's voice sessions: listening to a device (CVoiceMonitor),
// talking with it both ways (CVoiceTalkback), and the broadcast's list
// state (CVoiceBroadcast, which has no media path in this system). Each
// owns at most one session of the live-media library. The client's start
// hands one of each (CVoiceSessions) to the windows it builds: the voice
// panes start and stop them and the cells' and tree's menus ask them who
// is listened to or talked with.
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

class CVMgrDevice;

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
    void SetNotify(QObject* window, UINT message) { m_notify.Set(window, message); }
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

class CVoiceTalkback {
public:
    static CVoiceTalkback* GetInstance();
    static void ReleaseInstance();
    CVoiceTalkback() = default;
    virtual ~CVoiceTalkback();
    CVoiceTalkback(const CVoiceTalkback&) = delete;
    CVoiceTalkback& operator=(const CVoiceTalkback&) = delete;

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
    char m_idNo[32] = {};
    LVR_HANDLE m_session = nullptr;
    CVoiceNotify m_notify;
};

class CVoiceBroadcast {
public:
    static CVoiceBroadcast* GetInstance();
    static void ReleaseInstance();
    CVoiceBroadcast() = default;
    virtual ~CVoiceBroadcast() = default;
    CVoiceBroadcast(const CVoiceBroadcast&) = delete;
    CVoiceBroadcast& operator=(const CVoiceBroadcast&) = delete;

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
    LVR_HANDLE m_session = nullptr; // nothing in this system opens one
    CVoiceNotify m_notify;
    std::set<int32_t> m_devices; // nothing in this system adds to it
    bool m_soundFlag = false;
};

// The three sessions as the windows reach them: the client's start makes
// one over the process's sessions (a test over its own) and hands it to
// the windows it builds. The references stay valid while the sessions live.
struct CVoiceSessions {
    CVoiceMonitor& monitor;
    CVoiceTalkback& talkback;
    CVoiceBroadcast& broadcast;

    // The process's sessions, made on first use.
    static CVoiceSessions Process();
};
