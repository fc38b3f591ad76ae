// The network voice window: the broadcast, talk-back and monitoring panes
// under a toolbar that switches between them, and the rules between the
// kinds (a talk-back excludes monitoring and broadcasting). A modeless
// pop-up the main window creates hidden; its close box only hides it.
//
// User-interface thread only.
#pragma once

#include "client/model/CClientModel.h"
#include "client/services/IVoiceWindowHost.h"
#include "client/voice/CVoiceSessions.h"
#include "client/voice/widgets/IVoicePaneOwner.h"

#include <QDialog>

#include <optional>

class CDlgPaneBcast;
class CDlgPaneMonitor;
class CDlgPaneTalkback;
class QAction;
class QToolBar;

class CDlgVoIP : public QDialog, public IVoicePaneOwner {
public:
    // model, voice and host: kept, not owned; they outlive the window.
    CDlgVoIP(const CClientModel& model, const CVoiceSessions& voice, IVoiceWindowHost& host, QWidget* parent = nullptr);
    ~CDlgVoIP() override;

    int Volume() const override { return m_host.Volume(); }
    void SetMonitorMark(int deviceId, int channel, int flag) override
    {
        m_host.SetMonitorMark(deviceId, channel, flag);
    }

    void ShowPane(VoiceKind kind);
    VoiceKind GetShownKind() const { return m_shown.value_or(VoiceKind::Broadcast); }
    // Shows and centres the window when hidden, then the pane.
    void ShowVoIP(VoiceKind kind);
    // 1 when the kind may start (after the operator's answer); 0 otherwise.
    int PrepareSwitch(VoiceKind kind) override;
    int StopTalkAndMonitor();
    void StopBroadcast();
    void StopTalkback();
    void StopMonitor();
    void AddTarget(VoiceKind kind, int deviceId, int channel);
    void AddBroadcastTargets(int scope, int id);
    void RemoveTarget(VoiceKind kind, int deviceId, int channel);

    CDlgPaneBcast* GetPaneBcast() const { return m_bcast; }
    CDlgPaneTalkback* GetPaneTalkback() const { return m_talk; }
    CDlgPaneMonitor* GetPaneMonitor() const { return m_monitor; }
    // The navigation pane's broadcast pane, made on first use.
    CDlgPaneBcast* GetNavBcastPane();
    QAction* ToolAction(VoiceKind kind) const;
    QAction* VolumeAction() const { return m_volume; }
    bool IsBroadcastRunning() const;
    // The sessions the panes start and stop.
    const CVoiceSessions& Sessions() const { return m_voice; }

    void reject() override;

private:
    CClientModel m_model;
    CVoiceSessions m_voice;
    IVoiceWindowHost& m_host;
    QToolBar* m_toolbar = nullptr;
    QAction* m_actions[3] = {};
    QAction* m_volume = nullptr;
    CDlgPaneBcast* m_bcast = nullptr;
    CDlgPaneTalkback* m_talk = nullptr;
    CDlgPaneMonitor* m_monitor = nullptr;
    CDlgPaneBcast* m_navBcast = nullptr; // parented by the navigation pane
    std::optional<VoiceKind> m_shown;    // none until the first pane shows
};
