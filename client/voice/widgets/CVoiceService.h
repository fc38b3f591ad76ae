// The main window's voice window behind IVoiceDialog.
#pragma once

#include "client/services/IVoiceDialog.h"
#include "client/voice/widgets/CDlgVoIP.h"

// Callers depend on the interface alone. Short calls are forwarded here in the class; those that
// pick a pane or a session have their bodies in the source file.
class CVoiceService : public IVoiceDialog {
public:
    // The window is borrowed: it is not deleted here and is used without a null check, so it must
    // exist for as long as calls are made.
    explicit CVoiceService(CDlgVoIP* window) : m_window(window) {}
    void ShowPane(VoiceKind kind) override { m_window->ShowVoIP(kind); }
    void PrepareSwitch(VoiceKind kind) override { m_window->PrepareSwitch(kind); }
    // Any non-zero result counts as true.
    bool StopTalkAndMonitor() override { return m_window->StopTalkAndMonitor() != 0; }
    void StopVoice(VoiceKind kind) override;
    void AddTarget(VoiceKind kind, int deviceId, int channel) override { m_window->AddTarget(kind, deviceId, channel); }
    void AddBroadcastTargets(int scope, int id) override { m_window->AddBroadcastTargets(scope, id); }
    void RemoveTarget(VoiceKind kind, int deviceId, int channel) override
    {
        m_window->RemoveTarget(kind, deviceId, channel);
    }
    bool IsTalkDevice(const std::string& idno) override;
    bool IsMonitorChannel(int deviceId, int channel) override;
    QWidget* MonitorPane() override;
    int Volume() override { return m_window->Volume(); }
    void RefreshGroupNames() override;

private:
    CDlgVoIP* m_window;
};
