/*
 * Carries out the map pane's requests on the windows around it: commands, voice and device dialogs
 * go to the main window, drawings to the map marks pane, and region hits and monitoring texts to
 * or from the event pane. Window() is asked again in each method that needs the main window, so
 * nothing here holds on to one that has closed. While there is no main window, queries give a
 * neutral answer and requests to it do nothing.
 */
#include "client/karvela/CMapPaneHost.h"

#include "client/events/CDlgPaneEvent.h"
#include "client/mainwindow/CDlgMain.h"
#include "client/mainwindow/CZuqClientDlg.h"
#include "client/model/CVDvsDevice.h"
#include "client/track/widgets/CDlgPaneMyMapInfo.h"
#include "client/track/widgets/CDlgPaneTrackNew.h"
#include "client/treepane/CDlgPaneDev.h"
#include "platform/ui/PostedEvent.h"

int CMapPaneHost::Layout()
{
    // Two steps can be missing, the main window and its work area; either one gives layout 0, so a
    // caller can't tell that answer from a real layout 0.
    CZuqClientDlg* window = Window();
    return window && window->GetDlgMain() ? window->GetDlgMain()->GetLayout() : 0;
}

void CMapPaneHost::RunCommand(int command)
{
    if (CZuqClientDlg* window = Window())
        window->OnCommand(command);
}

bool CMapPaneHost::PreviewShown()
{
    CZuqClientDlg* window = Window();
    return window && window->GetDlgMain() && window->GetDlgMain()->IsPreviewVisible();
}

void CMapPaneHost::PreviewAllChannels(CVDvsDevice* device)
{
    CZuqClientDlg* window = Window();
    if (window && window->GetPaneDev())
        window->GetPaneDev()->PreviewAllChannels(device);
}

void CMapPaneHost::TalkBack(CVDvsDevice* device)
{
    if (CZuqClientDlg* window = Window()) {
        window->ShowVoIP(VoiceKind::Talkback);
        window->StartVoice(VoiceKind::Talkback, device->GetId(), 0, false, 0);
    }
}

void CMapPaneHost::DeviceInfo(CVDvsDevice* device)
{
    if (CZuqClientDlg* window = Window())
        window->OpenDevInfo(device);
}

void CMapPaneHost::ParamConfig(CVDvsDevice* device)
{
    if (CZuqClientDlg* window = Window())
        window->OpenParamConfig(device);
}

void CMapPaneHost::Upgrade(CVDvsDevice* device)
{
    if (CZuqClientDlg* window = Window()) {
        window->Calls().ShowEquipmentPromote();
        window->AddToEquipmentPromote(3, device->GetId());
    }
}

// The marker menu hands the track pane its vehicle and opens it.
void CMapPaneHost::TrackReplay(CVDvsDevice* device)
{
    // Without a device or a track pane no vehicle is handed over, yet the panel below still opens.
    if (device && m_trackPane)
        m_trackPane->SetDevice(device->GetId(), 0);
    if (CZuqClientDlg* window = Window())
        window->ShowPanel(Panel::TrackReplay);
}

CPostTarget<MapPointsLoaded> CMapPaneHost::DeviceTree()
{
    // The target is null while no main window exists, so callers have to allow for an empty one.
    CZuqClientDlg* window = Window();
    return window ? window->GetPaneDev() : nullptr;
}

void CMapPaneHost::AddDrawnMark(const _tagMyMapInfo& drawn)
{
    if (m_mapMarks)
        m_mapMarks->AddDrawnMark(drawn);
}

// The event pane hands the region's vehicles to the search results.
void CMapPaneHost::RegionVehicle(int deviceId, int index)
{
    PostTo(&m_events, MapRegionVehicle{deviceId, index});
}

bool CMapPaneHost::MonitorRow(CVDvsDevice* device, MarkerTexts* out)
{
    _tagVehicleMarker* marker = nullptr;
    VehicleMarkerTexts texts;
    // The event pane fills the marker and the texts together. On false, out is left untouched, so
    // the caller must not read it then.
    if (!m_events.GetMonitorMarkerTexts(device, &marker, &texts))
        return false;
    // The record is the event pane's own marker pointer, handed on and not copied. The texts
    // change names on the way: deviceTime becomes time, textA summary and textB details.
    out->record = marker;
    out->name = texts.name;
    out->longitude = texts.longitude;
    out->latitude = texts.latitude;
    out->speed = texts.speed;
    out->time = texts.deviceTime;
    out->summary = texts.textA;
    out->details = texts.textB;
    out->heading = texts.heading;
    out->iconState = texts.iconState;
    return true;
}

std::string CMapPaneHost::MarkerTip(CVDvsDevice* device)
{
    return m_events.MonitorMarkerTip(device);
}

// The tree's selection is what the device information and the other
// followers show; a vehicle the tree already has selected (or one of its
// channels) stays as it is.
void CMapPaneHost::VehiclePicked(CVDvsDevice* device)
{
    CZuqClientDlg* window = Window();
    CDlgPaneDev* tree = window ? window->GetPaneDev() : nullptr;
    // Comparing first keeps a click on the vehicle already selected from running the tree's
    // selection again.
    if (!device || !tree || tree->GetSelectedDevice(nullptr) == device)
        return;
    tree->SelectDevice(device->GetId());
}
