// The voice monitoring pane: listens to one device channel at a time (98
// the device's microphone), with a row per channel asked for.
// User-interface thread only.
#pragma once

#include "client/voice/widgets/CDlgPaneVoice.h"

#include <map>
#include <utility>

class CDlgPaneMonitor : public CDlgPaneVoice {
public:
    CDlgPaneMonitor(const CClientModel& model, const CVoiceSessions& voice, IVoicePaneOwner* owner,
                    QWidget* parent = nullptr);
    ~CDlgPaneMonitor() override;
    void StartMonitor(int deviceId, int channel);
    // Removes every row and stops the session.
    void StopAll();
    // Stops the session when it listens to that device and channel.
    void StopChannel(int deviceId, int channel);
    bool IsMonitored(int deviceId, int channel) const;

protected:
    void OnDropChannel(int deviceId, int channel) override { StartMonitor(deviceId, channel); }
    void OnDropNode(int, int id) override { StartMonitor(id, 98); }
    void OnStatus(int status) override;
    void FillMenu(QMenu* menu) override;

private:
    void RemoveRow(int row);
    std::map<int, std::pair<int, int>> m_rows; // row data -> {device id, channel}
    int m_nextKey = 1;
};
