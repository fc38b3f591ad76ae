/*
 * Polls the device model on a one-second timer and mirrors usable positions as map markers. A pass
 * first drops the markers of devices that left the model, then creates or moves the others and
 * hands the same values to the focus window and the vehicle selection. Both maps are keyed by
 * device id and cleared together, so a shown time never outlives its marker. The destructor still
 * calls the map, which must therefore outlive the feed.
 */
#include "client/karvela/CMapFleetFeed.h"

#include "client/core/CurrentFormatSettings.h"
#include "client/core/format/AlarmDescribe.h"
#include "client/core/format/TextFormat.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/services/CMainServices.h"

#include <QTimer>

CMapFleetFeed::CMapFleetFeed(CVMgrDevice& devices, const CMainServices* services, IMapPane* map, QObject* parent)
    : QObject(parent), m_devices(devices), m_services(services), m_map(map), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &CMapFleetFeed::Refresh);
    m_timer->start(1000);
}

CMapFleetFeed::~CMapFleetFeed()
{
    Clear();
}

void CMapFleetFeed::Clear()
{
    for (auto& [id, record] : m_markers)
        m_map->DeleteVehicleMarker(record);
    m_markers.clear();
    m_shownTime.clear();
}

void CMapFleetFeed::Refresh()
{
    if (m_services && m_services->HasEventPane()) {
        Clear();
        m_timer->stop();
        return;
    }
    CVMgrDevice::DeviceInfoMap devices;
    m_devices.GetAllDevices(&devices);
    for (auto it = m_markers.begin(); it != m_markers.end();) {
        // erase returns the following entry, so the iterator is stepped by hand only for markers
        // that stay.
        if (!devices.count(it->first)) {
            m_map->DeleteVehicleMarker(it->second);
            m_shownTime.erase(it->first);
            it = m_markers.erase(it);
        } else
            ++it;
    }
    for (const auto& [id, info] : devices) {
        CVDvsDevice* device = m_devices.FindDevice(id);
        if (!device)
            continue;
        const _IDNGpsStatus& status = device->GetStatus().gps;
        std::string lng, lat;
        // A device without a usable position is skipped, but a marker it already has stays at its
        // last place.
        if (!FormatGpsLngLat(status, &lng, &lat))
            continue;
        // A status is drawn once: after time T is shown, later passes skip the device until its
        // dateTime differs from T.
        auto shown = m_shownTime.find(id);
        if (shown != m_shownTime.end() && shown->second == status.dateTime && m_markers.count(id))
            continue;
        // For an unseen id this creates a null entry, and the reference lets AddVehicleMarker
        // write the new record straight into m_markers.
        _tagVehicleMarker*& record = m_markers[id];
        if (!record)
            m_map->AddVehicleMarker(&record, device, 0);
        SYSTEMTIME time{};
        DecodeDevTime(&time, status);
        // The heading lies above the low 23 bits: 90 << 23 comes out as 90.
        const int heading = static_cast<int>(status.status2 >> 23);
        const int state = device->GetOnline() ? 0 : 1;
        const FormatSettings settings = CurrentFormatSettings();
        const std::string speed = FormatGpsSpeed(status, settings.speedUnit);
        m_map->UpdateVehicleMarker(record, device->GetName(), lng, lat, speed, FormatSystemTime(time), heading,
                                   device->GetName() + " " + speed, state, GetDevStatusText(status, settings));
        m_shownTime[id] = status.dateTime;
        if (m_services && m_services->positionFocus && m_services->positionFocus->IsFocusDevice(id))
            m_services->positionFocus->OnVehicleRunning(device, device->GetStatus(), lng, lat, speed,
                                                        FormatSystemTime(time), heading, device->GetName(), state,
                                                        GetDevStatusText(status, settings));
        if (m_services && m_services->mapSelectVehicle)
            m_services->mapSelectVehicle->UpdateVehicleState(device, status, -1);
    }
}
