/*
 * Passes requests from the video cells and pages on to the main window, the panes held in the
 * services and the PTZ function. The window and services pointers are used without a null test, so
 * both must be set when the host is built. A single pane may be absent, so it is looked up again
 * at each call; without it a request takes a fallback, does nothing or answers false.
 */
#include "client/karvela/CMainWindowPreviewHost.h"

#include "client/mainwindow/CDlgMain.h"
#include "client/mainwindow/CDlgPaneNav.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/services/CMainServices.h"
#include "client/services/IMapPane.h"
#include "serverclient/include/VaderId.h"

#include <QRect>

void CMainWindowPreviewHost::SetAlarmVideoMode(int flag)
{
    // Any non-zero flag switches the mode on, so 2 counts the same as 1.
    m_window->Calls().SetAlarmVideoMode(flag != 0);
}

void CMainWindowPreviewHost::MuteAllCells()
{
    m_window->Calls().MuteAllCells();
}

int CMainWindowPreviewHost::StopTalkAndMonitor()
{
    return m_window->Calls().StopTalkAndMonitor();
}

int CMainWindowPreviewHost::GetVolume()
{
    return m_window->Calls().GetVolume();
}

void CMainWindowPreviewHost::ShowPopupMessage(const std::string& text, const std::string& title)
{
    m_window->ShowPopupMessage(text, title);
}

void CMainWindowPreviewHost::AddSystemEvent(_tagEventInfo* line)
{
    // The line needs exactly one taker: the event pane if there is one, otherwise the pool it goes
    // back to. Callers must treat it as given away after this call.
    if (m_services->eventPane)
        m_services->eventPane->AddSystemEvent(line);
    else
        EventInfoPool().PutObj(line);
}

void CMainWindowPreviewHost::ToggleFullScreen()
{
    m_window->ToggleFullScreen();
}

bool CMainWindowPreviewHost::IsFullScreen()
{
    return m_window->IsFullScreenMode();
}

bool CMainWindowPreviewHost::IsPreviewPoppedOut()
{
    return m_window->GetDlgMain() && m_window->GetDlgMain()->IsPreviewPoppedOut();
}

void CMainWindowPreviewHost::CaptureSnapshot(int deviceId, int channel)
{
    m_window->CaptureSnapshot(deviceId, channel);
}

void CMainWindowPreviewHost::ShowSnapshot(const std::string& file, int deviceId, int channel)
{
    m_snapshots.ShowPicture(m_window, file, deviceId, channel);
}

void CMainWindowPreviewHost::ApplyAspectToAllCells()
{
    m_window->Calls().ApplyAspectToAllCells();
}

void CMainWindowPreviewHost::ApplyPlayModeToAllCells()
{
    m_window->Calls().ApplyPlayModeToAllCells();
}

void CMainWindowPreviewHost::SelectMonitorVehicle(int deviceId, bool select)
{
    if (m_services->monitorList)
        m_services->monitorList->SelectMonitorVehicle(deviceId, select);
}

void CMainWindowPreviewHost::InvalidateCamPane()
{
    if (CDlgPaneNav* nav = m_window->GetPaneNav())
        nav->InvalidateCamPane(QRect(), false);
}

bool CMainWindowPreviewHost::HasStreetMap()
{
    return m_services->map && m_services->map->GetMapType() == 1;
}

void CMainWindowPreviewHost::SendPtz(const std::string& idno, int channel, int action, int speed, int value)
{
    VADERID_MCSendPtz(idno.c_str(), channel, action, speed, value);
}

void CMainWindowPreviewHost::StartVoice(VoiceKind kind, int deviceId, int channel)
{
    m_window->ShowVoIP(kind);
    m_window->StartVoice(kind, deviceId, 3, false, channel);
}

void CMainWindowPreviewHost::StopVoice(VoiceKind kind, int deviceId, int channel)
{
    // Talkback is stopped as a whole, so device and channel are ignored and ShowVoIP is not
    // called. Other kinds are stopped for the given device and channel.
    if (kind == VoiceKind::Talkback) {
        m_window->StopVoice(kind);
        return;
    }
    m_window->ShowVoIP(kind);
    m_window->StopVoiceOfDevice(kind, deviceId, channel);
}
