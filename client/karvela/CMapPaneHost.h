// The main map pane's ties to the windows around it: the main window's work
// area, commands and device dialogs, the preview pane its channel menu plays
// into, the map marks pane (a finished drawing becomes a new mark), the
// track replay pane (a vehicle's track), the event pane (a drawn region's
// vehicles, the monitoring rows' texts and tips), and the device tree (a
// vehicle clicked on the map becomes the tree's selection, which the device
// information follows).
//
// User-interface thread only.
#pragma once

#include "client/services/IMapPaneHost.h"

class CDlgPaneEvent;
class CDlgPaneMyMapInfo;
class CDlgPaneTrackNew;
class CZuqClientDlg;

class CMapPaneHost : public IMapPaneHost {
public:
    // current: the main window while it exists (null before and after).
    // preview, mapMarks and trackPane may be null (none: nothing happens).
    // Everything is kept, not owned, and outlives the host.
    CMapPaneHost(CZuqClientDlg* const* current, IPreviewPane* preview, CDlgPaneEvent& events,
                 CDlgPaneMyMapInfo* mapMarks, CDlgPaneTrackNew* trackPane)
        : m_current(current), m_preview(preview), m_events(events), m_mapMarks(mapMarks), m_trackPane(trackPane)
    {
    }

    int Layout() override;
    void RunCommand(int command) override;
    bool PreviewShown() override;
    IPreviewPane* Preview() override { return m_preview; }
    void PreviewAllChannels(CVDvsDevice* device) override;
    void TalkBack(CVDvsDevice* device) override;
    void DeviceInfo(CVDvsDevice* device) override;
    void ParamConfig(CVDvsDevice* device) override;
    void Upgrade(CVDvsDevice* device) override;
    void TrackReplay(CVDvsDevice* device) override;
    CPostTarget<MapPointsLoaded> DeviceTree() override;
    void AddDrawnMark(const _tagMyMapInfo& drawn) override;
    void RegionVehicle(int deviceId, int index) override;
    bool MonitorRow(CVDvsDevice* device, MarkerTexts* out) override;
    std::string MarkerTip(CVDvsDevice* device) override;
    // No message of its own: the pane shows a message box.
    bool ShowMessage(const std::string&) override { return false; }
    void VehiclePicked(CVDvsDevice* device) override;

private:
    CZuqClientDlg* Window() const { return m_current ? *m_current : nullptr; }

    CZuqClientDlg* const* m_current;
    IPreviewPane* m_preview;
    CDlgPaneEvent& m_events;
    CDlgPaneMyMapInfo* m_mapMarks;
    CDlgPaneTrackNew* m_trackPane;
};
