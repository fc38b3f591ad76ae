/*
 * Adapters that let code working with vehicles drive the map panes, the focus window, the vehicle
 * selection and the device information pane without knowing the concrete windows. The monitoring
 * adapter hands marker records back to its caller, while the statistics adapter builds its own
 * pane and keeps the records itself, keyed by device id. The followers pass a vehicle's new status
 * only to windows that exist and, for the focus window, that show this vehicle. At the end come a
 * helper that sends a vehicle to the selection window and the factory for the focus window's
 * information pane.
 */
#include "client/karvela/CMapLinks.h"

#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/events/CDlgPaneEvent.h"
#include "client/map/CDlgMapSelectVehicle.h"
#include "client/map/CDlgPaneMap.h"
#include "client/map/CDlgPositionFocus.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/CMainServices.h"
#include "client/treepane/CDlgPopDevInfo.h"
#include "platform/miravel/map/MiravelMap.h"
#include "platform/ui/PostedEvent.h"

#include <cstdio>

// ---- The monitoring map --------------------------------------------------------------

int CMonitorMapOnPane::GetMapKind()
{
    return m_pane->GetMapType();
}

bool CMonitorMapOnPane::IsMapReady()
{
    // The map itself can still be missing, so it is tested before MAP_IsMapReady is asked about
    // it; both cases answer false.
    return m_pane->GetMap() && MAP_IsMapReady(m_pane->GetMap()) != 0;
}

_tagVehicleMarker* CMonitorMapOnPane::AddVehicleMarker(_tagVehicleMarker* existing, CVDvsDevice* device, int flags)
{
    if (!device)
        return existing;
    // The old record is deleted before the new one is made, so the caller must replace its pointer
    // with the returned one. With a null device nothing is touched and the existing record stays
    // valid.
    if (existing)
        m_pane->DeleteVehicleMarker(existing);
    // A marker the map could not place yet keeps its record: the next
    // update places it.
    _tagVehicleMarker* record = nullptr;
    m_pane->AddVehicleMarker(&record, device, flags);
    return record;
}

void CMonitorMapOnPane::DeleteVehicleMarker(_tagVehicleMarker* marker)
{
    m_pane->DeleteVehicleMarker(marker);
}

bool CMonitorMapOnPane::IsMarkerInView(_tagVehicleMarker* marker)
{
    return m_pane->IsVehicleMarkerInView(marker);
}

void CMonitorMapOnPane::UpdateVehicleMarker(_tagVehicleMarker* marker, const VehicleMarkerTexts& texts)
{
    m_pane->UpdateVehicleMarker(marker, texts.name, texts.longitude, texts.latitude, texts.speed, texts.deviceTime,
                                texts.heading, texts.textA, texts.iconState, texts.textB);
}

void CMonitorMapOnPane::SelectVehicleMarker(_tagVehicleMarker* marker, int flags)
{
    m_pane->SelectVehicleMarker(marker, flags);
}

void CMonitorMapOnPane::SetVehicleAlarm(_tagVehicleMarker* marker, int alarm)
{
    m_pane->SetVehicleAlarm(marker, alarm);
}

void CMonitorMapOnPane::CenterOnGpsPosition(const std::string& longitude, const std::string& latitude)
{
    m_pane->CenterOnGpsPosition(longitude, latitude);
}

void CMonitorMapOnPane::SetMarkerMenu(_tagVehicleMarker* marker, const std::string& name,
                                      const std::vector<std::string>& channelNames)
{
    m_pane->SetMarkerChannels(marker, name, channelNames);
}

void CMonitorMapOnPane::ClearAlarmMarking()
{
    m_pane->ClearAlarmMarking();
}

// ---- The windows that follow the vehicles ----------------------------------------------

void CMapWindowsFollower::OnVehicleRunning(CVDvsDevice* device, const _IDNVehicleRunning& record,
                                           const VehicleMarkerTexts& texts)
{
    if (!device || !m_services)
        return;
    // The focus window follows one vehicle at a time through this test: while it is on device 7, a
    // status of device 8 does not reach it.
    if (IPositionFocus* focus = m_services->positionFocus)
        if (focus->IsFocusDevice(device->GetId()))
            focus->OnVehicleRunning(device, record, texts.longitude, texts.latitude, texts.speed, texts.deviceTime,
                                    texts.heading, texts.TextA(), texts.iconState, texts.textB);
    // The selection window is updated for whatever device reports, but only if the configuration
    // switches the vehicle search on.
    if (theUIConfig.map_search_vehicle_support != 0)
        if (IMapSelectVehicle* results = m_services->mapSelectVehicle)
            results->UpdateVehicleState(device, record.gps, -1);
}

void CMapWindowsFollower::UpdateAlarmAddress(CVDvsDevice* device)
{
    if (device && m_services && m_services->positionFocus && m_services->positionFocus->IsFocusDevice(device->GetId()))
        m_services->positionFocus->UpdateAlarmAddress(device);
}

// ---- The device information pane ----------------------------------------------------

CDevInfoFollower::CDevInfoFollower(CDlgPaneDevInfo* pane) : m_pane(pane) {}

CDevInfoFollower::~CDevInfoFollower() = default;

void CDevInfoFollower::UpdateStatus(CVDvsDevice* device, const _IDNVehicleRunning& record)
{
    // Without a pane the status is dropped here; nothing is kept for a pane that comes later.
    if (m_pane)
        m_pane->UpdateStatus(device, record);
}

void CDevInfoFollower::UpdateAlarmAddress(CVDvsDevice* device)
{
    if (m_pane)
        m_pane->UpdateAlarmAddress(device);
}

// ---- The statistics vehicle map --------------------------------------------------------

CStatisticMapOnPane::CStatisticMapOnPane(const CClientModel& model, QWidget* parent, IMapPane** slot)
    : m_model(model), m_pane(new CDlgPaneMap(model, CDlgPaneMap::kModeStatistics, parent)), m_slot(slot)
{
    m_pane->hide();
    m_pane->OnInitDialog();
    // The pane is published only after OnInitDialog has run, so whoever reads the slot finds it
    // initialised. The slot is optional and must stay valid as long as this object, since the
    // destructor reads it again.
    if (m_slot)
        *m_slot = m_pane;
}

CStatisticMapOnPane::~CStatisticMapOnPane()
{
    // The slot is cleared only while it still holds this pane, so another pane stored there in the
    // meantime is left in place.
    if (m_slot && *m_slot == m_pane.data())
        *m_slot = nullptr;
    if (m_pane)
        for (auto& [id, record] : m_markers)
            m_pane->DeleteVehicleMarker(record);
    m_markers.clear();
    // The pane goes last because the markers above are deleted through it.
    delete m_pane.data();
}

QWidget* CStatisticMapOnPane::Window()
{
    return m_pane;
}

void CStatisticMapOnPane::AddPlainVehicleMarker(int deviceId)
{
    if (!m_pane)
        return;
    // Removing the old marker first keeps one marker per device and stops its record from being
    // lost when the entry is overwritten. It also means that a device missing from the model ends
    // up with no marker at all.
    DeleteVehicleMarker(deviceId);
    CVDvsDevice* device = m_model.devices.FindDevice(deviceId);
    if (!device)
        return; // a device the model no longer holds gets no marker
    _tagVehicleMarker* record = nullptr;
    m_pane->AddPlainVehicleMarker(&record, device);
    m_markers[deviceId] = record;
}

void CStatisticMapOnPane::UpdateVehicleMarker(int deviceId, const std::string& name, double longitude, double latitude,
                                              int heading, const std::string& tipHtml)
{
    // Only a device added before through AddPlainVehicleMarker can be moved; an unknown id is
    // ignored and creates no entry.
    auto found = m_markers.find(deviceId);
    if (!m_pane || found == m_markers.end())
        return;
    char lng[32], lat[32];
    // The pane takes coordinates as text, here with six decimals: 113.5 becomes "113.500000". The
    // buffer size bounds the write, and a normal coordinate such as "-180.000000" needs just 12
    // bytes with its terminator.
    std::snprintf(lng, sizeof lng, "%.6f", longitude);
    std::snprintf(lat, sizeof lat, "%.6f", latitude);
    m_pane->UpdateVehicleMarker(found->second, name, lng, lat, "", "", heading, tipHtml, 0, "");
}

void CStatisticMapOnPane::SelectVehicleMarker(int deviceId)
{
    auto found = m_markers.find(deviceId);
    if (m_pane && found != m_markers.end())
        m_pane->SelectVehicleMarker(found->second, 0);
}

void CStatisticMapOnPane::SetMapCenter(const std::string& longitude, const std::string& latitude)
{
    if (m_pane)
        m_pane->SetMapCenter(longitude, latitude);
}

void CStatisticMapOnPane::DeleteVehicleMarker(int deviceId)
{
    auto found = m_markers.find(deviceId);
    if (found == m_markers.end())
        return;
    // The pane deletes the record together with its marker while it exists. Once the pane is gone,
    // only the record is left and is freed directly. Either way the entry must be erased
    // afterwards, as its pointer is no longer valid.
    if (m_pane)
        m_pane->DeleteVehicleMarker(found->second);
    else
        delete found->second;
    m_markers.erase(found);
}

void ShowRegionVehicle(CDlgMapSelectVehicle* results, int deviceId, int index)
{
    if (!results)
        return;
    if (!results->isVisible())
        results->show();
    // The window is shown first and then gets the device id and index as one posted message,
    // instead of being called directly from here.
    PostTo(results, CDlgMapSelectVehicle::RegionVehicle{deviceId, index});
}

namespace {

// The device information pane inside a focus window (the window deletes it
// through its widget).
class CFocusInfoPane : public CDlgPaneDevInfo, public IDevInfoPaneView {
public:
    CFocusInfoPane(const IFormatLookup& lookup, QWidget* parent) : CDlgPaneDevInfo(lookup, parent) {}
    QWidget* Window() override { return this; }
    // The interface and the pane base have functions of the same name, so this override serves the
    // interface and forwards to the base. The qualified name is needed: a plain ShowDevice call
    // would call this override again without end.
    void ShowDevice(CVDvsDevice* device) override { CDlgPaneDevInfo::ShowDevice(device); }
    void UpdateStatus(CVDvsDevice* device, const _IDNVehicleRunning& record) override
    {
        CDlgPaneDevInfo::UpdateStatus(device, record);
    }
    void UpdateAlarmAddress(CVDvsDevice* device) override { CDlgPaneDevInfo::UpdateAlarmAddress(device); }
};

} // namespace

CDlgPositionFocus::InfoPaneFactory FocusInfoPane(const IFormatLookup& lookup)
{
    // The lambda keeps a reference to lookup, not a copy, so lookup must outlive the returned
    // factory. Each call creates a new pane under the given parent.
    return [&lookup](QWidget* parent) -> IDevInfoPaneView* { return new CFocusInfoPane(lookup, parent); };
}
