// What the video cells and pages ask of the main window (IPreviewHost):
// the alarm-video routing, sound and voice, notices and event lines, full
// screen, the snapshot dialogs, the PTZ request, the monitoring row and map
// selection of a cell's vehicle and the camera pane's repaint.
// User-interface thread only.
#pragma once

#include "client/services/IPreviewHost.h"
#include "client/snapshot/widgets/CSnapshotService.h"

class CClientModel;
class CZuqClientDlg;
struct CMainServices;

class CMainWindowPreviewHost : public IPreviewHost {
public:
    // window and services: kept, not owned; they outlive the host.
    CMainWindowPreviewHost(const CClientModel& model, CZuqClientDlg* window, const CMainServices* services)
        : m_window(window), m_services(services), m_snapshots(model)
    {
    }
    void SetAlarmVideoMode(int flag) override;
    void MuteAllCells() override;
    int StopTalkAndMonitor() override;
    int GetVolume() override;
    void ShowPopupMessage(const std::string& text, const std::string& title) override;
    void AddSystemEvent(_tagEventInfo* line) override;
    void ToggleFullScreen() override;
    bool IsFullScreen() override;
    bool IsPreviewPoppedOut() override;
    void CaptureSnapshot(int deviceId, int channel) override;
    void ShowSnapshot(const std::string& file, int deviceId, int channel) override;
    void ApplyAspectToAllCells() override;
    void ApplyPlayModeToAllCells() override;
    void SelectMonitorVehicle(int deviceId, bool select) override;
    // The navigation's camera pane shows the selected cell's channel.
    void InvalidateCamPane() override;
    // The work area's map labels vehicles from the client's texts (map
    // kind 1), as the device tree decides it.
    bool HasStreetMap() override;
    void SendPtz(const std::string& idno, int channel, int action, int speed, int value) override;
    void StartVoice(VoiceKind kind, int deviceId, int channel) override;
    void StopVoice(VoiceKind kind, int deviceId, int channel) override;

private:
    CZuqClientDlg* m_window;
    const CMainServices* m_services;
    CSnapshotService m_snapshots;
};
