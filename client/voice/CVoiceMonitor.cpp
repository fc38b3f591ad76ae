/*
 * Listens to one device channel at a time through the Livrane voice calls. A non-null m_session
 * means listening: Start refuses a second session, and Stop, SetSound and SetVolume do nothing
 * without one.
 */
#include "client/voice/CVoiceMonitor.h"

#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/voice/VoiceLivraneCalls.h"
#include "common/CSingletonSlot.h"

namespace {
CSingletonSlot<CVoiceMonitor> g_monitor;
} // namespace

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
    int result = CurrentVoiceLivraneCalls().openMonitor(idNo.c_str(), channel, 0, 0, 1, &session);
    // Success without a handle counts as failure too and becomes 1, so 0 from Start means a
    // running session.
    if (result != 0 || !session)
        return result != 0 ? result : 1;
    m_session = session;
    // Set before the start, so that early statuses are not missed.
    CurrentVoiceLivraneCalls().setMonitorMsgCB(m_session, this, &CVoiceMonitor::StatusCallback);
    result = CurrentVoiceLivraneCalls().startMonitor(m_session);
    if (result != 0) {
        // The session is already open here; left in m_session, it would make each later Start
        // return 1.
        CurrentVoiceLivraneCalls().stopMonitor(m_session);
        CurrentVoiceLivraneCalls().closeMonitor(m_session);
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
    CurrentVoiceLivraneCalls().stopMonitor(m_session);
    CurrentVoiceLivraneCalls().closeMonitor(m_session);
    m_session = nullptr;
    m_deviceId = 0;
    m_channel = -1;
    return 0;
}

int CVoiceMonitor::SetSound(int flag)
{
    if (!m_session)
        return 1;
    CurrentVoiceLivraneCalls().setMonitorSound(m_session, flag);
    return 0;
}

void CVoiceMonitor::SetVolume(int volume)
{
    if (m_session)
        CurrentVoiceLivraneCalls().setMonitorVolume(m_session, volume);
}

// user is the this pointer given to setMonitorMsgCB; the status is only posted on, not handled
// here.
void CVoiceMonitor::StatusCallback(int status, void* user)
{
    if (auto* self = static_cast<CVoiceMonitor*>(user))
        self->m_notify.Post(status);
}
