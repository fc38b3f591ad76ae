// What the main window hands on to the other subsystems' windows: the
// settings every video cell follows (all preview pages and the alarm video
// window's page), PTZ and colour for the selected cell, the voice window's
// sessions, the device dialogs a device's kind picks and the modal dialogs
// of other windows (never two at once). No widgets.
// User-interface thread only.
#pragma once

#include "base/WinTypes.h"
#include "client/services/CMainServices.h"

#include <functional>
#include <string>

class CVDvsDevice;
class IPreviewPage;
class QWidget;

class CMainServiceCalls {
public:
    // services: the window's services (kept for the window's life).
    explicit CMainServiceCalls(const CMainServices& services) : m_services(services) {}

    // ---- Video cells ----------------------------------------------------------
    void MuteAllCells();
    void SetVolumeAllCells(int volume);
    void ApplyPlayModeToAllCells();
    void ApplyAspectToAllCells();
    void ApplyDelayToAllCells();
    // The selected cell: of the alarm video window in alarm-video mode, else
    // of the current preview page.
    void SendPtzToSelectedCell(int action, int value, int speed);
    void SetSelectedCellColor(int brightness, int contrast, int hue, int saturation);
    void SetAlarmVideoMode(bool on) { m_alarmVideoMode = on; }

    // ---- Voice ------------------------------------------------------------------
    void ShowVoIP(VoiceKind kind);
    void PrepareVoice(VoiceKind kind);
    // 0 when the operator keeps a running talk-back.
    int StopTalkAndMonitor();
    void StopVoice(VoiceKind kind);
    // With the add flag the device's broadcast scope (scope, id), else one
    // target (kind, device, channel).
    void StartVoice(VoiceKind kind, int deviceId, int scope, bool add, int channel);
    void StopVoiceOfDevice(VoiceKind kind, int deviceId, int channel);
    // The volume pop-up's value (0..100) in the low word.
    int GetVolume() const;

    // ---- Device dialogs -----------------------------------------------------------
    // JT/T 808 terminals (type 0x6201) and other devices have their own
    // parameter and information dialogs.
    void OpenParamConfig(CVDvsDevice* device);
    void OpenDevInfo(CVDvsDevice* device);
    void AddToEquipmentPromote(int kind, int id);
    int ShowEquipmentPromote();

    // ---- Modal dialogs of other windows ---------------------------------------
    // Each is refused while it (the view manager) or either of the other
    // two (snapshot, user log: the modal-busy flag) already runs.
    void ShowViewManager(QWidget* parent, int page);
    void ShowUserLog(QWidget* parent, int page);
    void CaptureSnapshot(QWidget* parent, int deviceId, int channel);

    // Closes the cells of the first four preview pages (and stops their
    // tree polling) once the operator has been idle for idleSeconds (the
    // setting the window hands in; 0 or less: never); windowActivityTick:
    // the window's last input when the application keeps none.
    void CloseCellsWhenIdle(DWORD windowActivityTick, int idleSeconds);

private:
    void ForEachCellPage(const std::function<void(IPreviewPage*)>& call);
    IPreviewPage* SelectedCellPage();

    const CMainServices& m_services;
    bool m_alarmVideoMode = false;
    bool m_modalBusy = false;
    bool m_viewManagerRunning = false;
};
