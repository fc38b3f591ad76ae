// The broadcast pane: the list of devices a broadcast would reach (all, a
// group with its descendants, or one device). User-interface thread only.
#pragma once

#include "client/voice/widgets/CDlgPaneVoice.h"

class CDlgPaneBcast : public CDlgPaneVoice {
public:
    CDlgPaneBcast(const CClientModel& model, const CVoiceSessions& voice, IVoicePaneOwner* owner,
                  QWidget* parent = nullptr);
    ~CDlgPaneBcast() override;
    void AddDevice(int deviceId);
    // scope 1 all devices, 2 a group with its descendants, 3 one device.
    void AddDevices(int scope, int id);
    void RemoveDevice(int deviceId);
    void RemoveSelected();
    void Clear();
    // After a reload of the device list: group names again, gone devices out.
    void RefreshGroupNames();
    // Before a cell turns its sound on.
    void StopSound();

protected:
    bool AcceptsNodeKind(int) const override { return true; }
    void OnDropChannel(int deviceId, int) override { AddDevices(3, deviceId); }
    void OnDropNode(int kind, int id) override { AddDevices(kind, id); }
    void OnStatus(int) override {}
    void FillMenu(QMenu* menu) override;

private:
    bool Prepare();
    void AppendRow(CVDvsDevice* device);
};
