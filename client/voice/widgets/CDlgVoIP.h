// The network voice window: the broadcast, talk-back and monitoring panes
// under a toolbar that switches between them, and the rules between the
// kinds (a talk-back excludes monitoring and broadcasting). A modeless
// pop-up the main window creates hidden; its close box only hides it.
//
// User-interface thread only.
#pragma once

#include "IVoicePaneOwner.h"

#include <QDialog>

#include <functional>

class CDlgPaneBcast;
class CDlgPaneMonitor;
class CDlgPaneTalkback;
class QAction;
class QToolBar;

// What the voice window asks of the rest of the client.
struct VoiceWindowHooks {
    // The volume pop-up's value (0..100).
    std::function<int()> volume;
    // The preview pane marks a monitored channel's cell (flag 1) or not.
    std::function<void(int deviceId, int channel, int flag)> setMonitorMark;
    // Drops the volume pop-up under a point (global coordinates).
    std::function<void(const QPoint&)> showVolume;
};

class CDlgVoIP : public QDialog, public IVoicePaneOwner {
public:
    explicit CDlgVoIP(QWidget* parent = nullptr);
    ~CDlgVoIP() override;

    void SetHooks(VoiceWindowHooks hooks) { m_hooks = std::move(hooks); }
    const VoiceWindowHooks& Hooks() const { return m_hooks; }
    int Volume() const override { return m_hooks.volume ? m_hooks.volume() : 75; }
    void SetMonitorMark(int deviceId, int channel, int flag) override
    {
        if (m_hooks.setMonitorMark)
            m_hooks.setMonitorMark(deviceId, channel, flag);
    }

    // Shows that pane (1 broadcast, 2 talk-back, 3 monitoring).
    void ShowPane(int kind);
    int GetShownKind() const { return m_shown; }
    // Shows and centres the window when hidden, then the pane.
    void ShowVoIP(int kind);
    // 1 when the kind may start (after the operator's answer); 0 otherwise.
    int PrepareSwitch(int kind) override;
    int StopTalkAndMonitor();
    void StopBroadcast();
    void StopTalkback();
    void StopMonitor();
    void AddTarget(int kind, int deviceId, int channel);
    void AddBroadcastTargets(int scope, int id);
    void RemoveTarget(int kind, int deviceId, int channel);

    CDlgPaneBcast* GetPaneBcast() const { return m_bcast; }
    CDlgPaneTalkback* GetPaneTalkback() const { return m_talk; }
    CDlgPaneMonitor* GetPaneMonitor() const { return m_monitor; }
    // The navigation pane's broadcast pane, made on first use.
    CDlgPaneBcast* GetNavBcastPane();
    QAction* ToolAction(int kind) const;
    QAction* VolumeAction() const { return m_volume; }
    bool IsBroadcastRunning() const;

    void reject() override;

private:
    VoiceWindowHooks m_hooks;
    QToolBar* m_toolbar = nullptr;
    QAction* m_actions[3] = {};
    QAction* m_volume = nullptr;
    CDlgPaneBcast* m_bcast = nullptr;
    CDlgPaneTalkback* m_talk = nullptr;
    CDlgPaneMonitor* m_monitor = nullptr;
    CDlgPaneBcast* m_navBcast = nullptr; // parented by the navigation pane
    int m_shown = 0;
};
