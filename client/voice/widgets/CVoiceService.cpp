#include "client/voice/widgets/CVoiceService.h"

#include "client/voice/widgets/CDlgPaneBcast.h"
#include "client/voice/widgets/CDlgPaneMonitor.h"
#include "client/voice/widgets/CDlgPaneTalkback.h"
#include "client/voice/CVoiceSessions.h"

void CVoiceService::StopVoice(int kind)
{
    if (kind == 1)
        m_window->StopBroadcast();
    else if (kind == 2)
        m_window->StopTalkback();
    else if (kind == 3)
        m_window->StopMonitor();
}

bool CVoiceService::IsTalkDevice(const std::string& idno)
{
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
    m_window->GetPaneBcast()->RefreshGroupNames();
    m_window->GetNavBcastPane()->RefreshGroupNames();
}
