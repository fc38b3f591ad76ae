// The talk-back pane: talks with one device both ways; a device refusing
// ends it with one warning line. User-interface thread only.
#pragma once

#include "client/voice/widgets/CDlgPaneVoice.h"

class CDlgPaneTalkback : public CDlgPaneVoice {
public:
    CDlgPaneTalkback(const CClientModel& model, const CVoiceSessions& voice, IVoicePaneOwner* owner,
                     QWidget* parent = nullptr);
    ~CDlgPaneTalkback() override;
    void StartTalk(int deviceId);
    void StopTalk();
    int GetDeviceId() const { return m_deviceId; }

protected:
    void OnDropChannel(int deviceId, int) override { StartTalk(deviceId); }
    void OnDropNode(int, int id) override { StartTalk(id); }
    void OnStatus(int status) override;
    void FillMenu(QMenu* menu) override;

private:
    int m_deviceId = -1;
};
