/*
 * Passes voice requests from the rest of the client on to the voice window, its panes and its
 * talk-back session, keeping no copy of their state, so an answer holds for the moment of the
 * call.
 */
#include "client/voice/widgets/CVoiceService.h"

#include "client/voice/CVoiceSessions.h"
#include "client/voice/widgets/CDlgPaneBcast.h"
#include "client/voice/widgets/CDlgPaneMonitor.h"
#include "client/voice/widgets/CDlgPaneTalkback.h"

void CVoiceService::StopVoice(VoiceKind kind)
{
    switch (kind) {
    case VoiceKind::Broadcast:
        m_window->StopBroadcast();
        break;
    case VoiceKind::Talkback:
        m_window->StopTalkback();
        break;
    case VoiceKind::Monitor:
        m_window->StopMonitor();
        break;
    }
}

bool CVoiceService::IsTalkDevice(const std::string& idno)
{
    // A device number matches only while a talk-back runs.
    const CVoiceTalkback& talk = m_window->Sessions().talkback;
    return talk.IsRunning() && talk.IsDevice(idno.c_str());
}

bool CVoiceService::IsMonitorChannel(int deviceId, int channel)
{
    return m_window->GetPaneMonitor()->IsMonitored(deviceId, channel);
}

QWidget* CVoiceService::MonitorPane()
{
    return m_window->GetPaneMonitor();
}

void CVoiceService::RefreshGroupNames()
{
    // Both panes are told, so neither keeps old group names.
    m_window->GetPaneBcast()->RefreshGroupNames();
    m_window->GetNavBcastPane()->RefreshGroupNames();
}
