#include "client/voice/CVoiceSessions.h"

#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "platform/ui/WindowMessage.h"

#include <cstring>

namespace {

const VoiceLivraneCalls kLivraneCalls = {
    LVR_OpenVoiceMonitor,  LVR_SetVoiceMonitorMsgCB, LVR_StartVoiceMonitor,     LVR_StopVoiceMonitor,
    LVR_CloseVoiceMonitor, LVR_SetVoiceMonitorSound, LVR_SetVoiceMonitorVolume, LVR_OpenTalkback,
    LVR_SetTalkbackMsgCB,  LVR_StartTalkback,        LVR_StopTalkback,          LVR_CloseTalkback,
    LVR_SetTalkbackSound,  LVR_SetTalkbackVolume,
};

std::atomic<const VoiceLivraneCalls*> g_calls{&kLivraneCalls};

const VoiceLivraneCalls& Calls()
{
    return *g_calls.load();
}

CSingletonSlot<CVoiceMonitor> g_monitor;
CSingletonSlot<CVoiceTalkback> g_talkback;
CSingletonSlot<CVoiceBroadcast> g_broadcast;

} // namespace

const VoiceLivraneCalls& LivraneVoiceCalls()
{
    return kLivraneCalls;
}

void SetVoiceLivraneCalls(const VoiceLivraneCalls* calls)
{
    g_calls = calls ? calls : &kLivraneCalls;
}

void CVoiceNotify::Set(QObject* window, UINT message)
{
    std::lock_guard lock(m_mutex);
    m_window = window;
    m_message = message;
}

void CVoiceNotify::Post(int status)
{
    std::lock_guard lock(m_mutex);
    if (m_window)
        PostWindowMessage(m_window.data(), m_message, static_cast<WPARAM>(static_cast<intptr_t>(status)), 0);
}

CVoiceSessions CVoiceSessions::Process()
{
    return CVoiceSessions{*CVoiceMonitor::GetInstance(), *CVoiceTalkback::GetInstance(),
                          *CVoiceBroadcast::GetInstance()};
}

// ---- Monitoring ------------------------------------------------------------------

CVoiceMonitor* CVoiceMonitor::GetInstance()
{
    return g_monitor.Get([] { return new CVoiceMonitor(*CVMgrDevice::GetInstance()); });
}

void CVoiceMonitor::ReleaseInstance()
{
    g_monitor.Release();
}

CVoiceMonitor::~CVoiceMonitor()
{
    Stop();
}

int CVoiceMonitor::Start(int deviceId, int channel)
{
    if (m_session)
        return 1;
    m_deviceId = 0;
    CVDvsDevice* device = m_devices.FindDevice(deviceId);
    if (!device)
        return -9; // nothing to listen to: no session is opened
    const std::string idNo = device->GetIdno();
    LVR_HANDLE session = nullptr;
    int result = Calls().openMonitor(idNo.c_str(), channel, 0, 0, 1, &session);
    if (result != 0 || !session)
        return result != 0 ? result : 1;
    m_session = session;
    Calls().setMonitorMsgCB(m_session, this, &CVoiceMonitor::StatusCallback);
    result = Calls().startMonitor(m_session);
    if (result != 0) {
        Calls().stopMonitor(m_session);
        Calls().closeMonitor(m_session);
        m_session = nullptr;
        return result;
    }
    m_deviceId = deviceId;
    m_channel = channel;
    return 0;
}

int CVoiceMonitor::Stop()
{
    if (!m_session)
        return 1;
    Calls().stopMonitor(m_session);
    Calls().closeMonitor(m_session);
    m_session = nullptr;
    m_deviceId = 0;
    m_channel = -1;
    return 0;
}

int CVoiceMonitor::SetSound(int flag)
{
    if (!m_session)
        return 1;
    Calls().setMonitorSound(m_session, flag);
    return 0;
}

void CVoiceMonitor::SetVolume(int volume)
{
    if (m_session)
        Calls().setMonitorVolume(m_session, volume);
}

void CVoiceMonitor::StatusCallback(int status, void* user)
{
    if (auto* self = static_cast<CVoiceMonitor*>(user))
        self->m_notify.Post(status);
}

// ---- Talk-back -------------------------------------------------------------------

CVoiceTalkback* CVoiceTalkback::GetInstance()
{
    return g_talkback.Get([] { return new CVoiceTalkback(); });
}

void CVoiceTalkback::ReleaseInstance()
{
    g_talkback.Release();
}

CVoiceTalkback::~CVoiceTalkback()
{
    Stop();
}

int CVoiceTalkback::Start(const char* idNo, int channel)
{
    if (m_session)
        return 1;
    if (!idNo)
        return 1;
    LVR_HANDLE session = nullptr;
    int result = Calls().openTalkback(idNo, channel, 0, &session);
    if (result != 0 || !session)
        return result != 0 ? result : 1;
    m_session = session;
    Calls().setTalkbackMsgCB(m_session, this, &CVoiceTalkback::StatusCallback);
    result = Calls().startTalkback(m_session);
    if (result != 0) {
        Calls().closeTalkback(m_session);
        m_session = nullptr;
        return result;
    }
    std::memset(m_idNo, 0, sizeof(m_idNo));
    std::strncpy(m_idNo, idNo, sizeof(m_idNo) - 1);
    return 0;
}

int CVoiceTalkback::Stop()
{
    if (!m_session)
        return 1;
    Calls().stopTalkback(m_session);
    Calls().closeTalkback(m_session);
    m_session = nullptr;
    std::memset(m_idNo, 0, sizeof(m_idNo));
    return 0;
}

int CVoiceTalkback::SetSound()
{
    if (!m_session)
        return 1;
    Calls().setTalkbackSound(m_session, 1);
    return 0;
}

void CVoiceTalkback::SetVolume(int volume)
{
    if (m_session)
        Calls().setTalkbackVolume(m_session, volume);
}

bool CVoiceTalkback::IsDevice(const char* idNo) const
{
    return idNo && std::strncmp(m_idNo, idNo, sizeof(m_idNo)) == 0;
}

void CVoiceTalkback::StatusCallback(int status, void* user)
{
    if (auto* self = static_cast<CVoiceTalkback*>(user))
        self->m_notify.Post(status);
}

// ---- Broadcast -------------------------------------------------------------------

CVoiceBroadcast* CVoiceBroadcast::GetInstance()
{
    return g_broadcast.Get([] { return new CVoiceBroadcast(); });
}

void CVoiceBroadcast::ReleaseInstance()
{
    g_broadcast.Release();
}

int CVoiceBroadcast::Prepare()
{
    if (m_session)
        return 1;
    m_soundFlag = false;
    m_devices.clear();
    return 0;
}

int CVoiceBroadcast::AddDevice(int, int)
{
    return 1;
}

int CVoiceBroadcast::RemoveDevice(int, int)
{
    return 1;
}

int CVoiceBroadcast::StopAll()
{
    return m_session ? 0 : 1;
}

int CVoiceBroadcast::StopSound()
{
    if (!m_session)
        return 1;
    m_soundFlag = false;
    return 0;
}
