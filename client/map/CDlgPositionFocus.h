// The position focus window: one vehicle followed closely on a map of its
// own (marker id 1), kept centred as its running data arrive, beside the
// device information pane with the vehicle's values. The client's start
// makes one, modeless. User-interface thread only.
#pragma once

#include "client/services/IMapWindows.h"
#include "platform/miravel/map/MiravelMap.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;

class CDlgPositionFocus : public QDialog, public IPositionFocus {
public:
    // Makes the embedded information pane (none, or null: an empty place).
    using InfoPaneFactory = std::function<IDevInfoPaneView*(QWidget* parent)>;

    explicit CDlgPositionFocus(const InfoPaneFactory& infoPane = nullptr, QWidget* parent = nullptr);
    ~CDlgPositionFocus() override;

    int SetFocusDevice(CVDvsDevice* device) override;
    bool IsFocusDevice(int deviceId) override { return deviceId != 0 && deviceId == m_deviceId; }
    void OnVehicleRunning(CVDvsDevice* device, const _IDNVehicleRunning& record, const std::string& longitude,
                          const std::string& latitude, const std::string& speed, const std::string& time, int heading,
                          const std::string& summary, int iconState, const std::string& details) override;
    void UpdateAlarmAddress(CVDvsDevice* device) override;

    HMAP GetMap() const { return m_map; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr intptr_t kMarkerId = 1;
    void Layout();

    HMAP m_map = nullptr;
    int m_mapType = 0;
    int m_deviceId = 0;
    bool m_markerCreated = false;
    QWidget* m_mapHost = nullptr;
    QWidget* m_infoPlace = nullptr; // the hidden list 1112: the pane's place
    QLabel* m_runningLabel = nullptr;
    IDevInfoPaneView* m_info = nullptr;
    QRect m_infoRect;
};
