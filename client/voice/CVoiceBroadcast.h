// The broadcast's list state. It has no media path in this system: nothing
// opens a session or adds a device, so it stays empty and not running; the
// broadcast panes keep their own lists and ask it before they change them.
//
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/voice/CVoiceNotify.h"
#include "platform/livrane/LivraneVoice.h"

#include <cstdint>
#include <set>

class QObject;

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
    void SetNotify(CPostTarget<VoiceStatus> window) { m_notify.Set(window); }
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
