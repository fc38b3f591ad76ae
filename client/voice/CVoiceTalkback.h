// Talking with a device both ways: at most one talk-back session of the
// live-media library, named by the device's ID-number. The talk-back pane
// starts and stops it; the cells' and tree's menus ask it who is talked
// with.
//
// A session's status is only posted to the notify window; a failed session
// stays open until the pane stops it.
//
// Threads: user-interface thread, but for the status callback.
#pragma once

#include "base/WinTypes.h"
#include "client/voice/CVoiceNotify.h"
#include "platform/livrane/LivraneVoice.h"

class QObject;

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
    void SetNotify(CPostTarget<VoiceStatus> window) { m_notify.Set(window); }
    bool IsRunning() const { return m_session != nullptr; }
    // The stored text equals idNo (up to its terminating zero).
    bool IsDevice(const char* idNo) const;

    static void StatusCallback(int status, void* user);

private:
    char m_idNo[32] = {};
    LVR_HANDLE m_session = nullptr;
    CVoiceNotify m_notify;
};
