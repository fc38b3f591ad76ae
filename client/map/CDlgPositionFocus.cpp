/*
 * Shows one vehicle at a time on its own map, with an information pane to the left. SetFocusDevice
 * selects the vehicle and places its marker from the stored GPS status; OnVehicleRunning then
 * moves the marker with each record for that vehicle. If the map was not ready at selection, the
 * next matching record repeats the selection.
 */
#include "client/map/CDlgPositionFocus.h"

#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/core/format/TextFormat.h"
#include "client/model/CVDvsDevice.h"

#include <QLabel>

CDlgPositionFocus::CDlgPositionFocus(const InfoPaneFactory& infoPane, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CDlgPositionFocus"));
    setWindowTitle(QString::fromStdString(GetLangText(84200)));
    resize(900, 560);
    m_runningLabel = new QLabel(QString::fromUtf8("\xE8\xA1\x8C\xE9\xA9\xB6\xE6\x95\xB0\xE6\x8D\xAE"), this);
    m_runningLabel->setObjectName(QStringLiteral("Label1694"));
    m_runningLabel->setGeometry(8, 6, 200, 20);
    m_infoPlace = new QWidget(this);
    m_infoPlace->setObjectName(QStringLiteral("List1112"));
    m_infoPlace->hide();
    // Corner points are inclusive in QRect: right() is 288 and the width 281, so the map starts at
    // x 293.
    m_infoRect = QRect(QPoint(8, 34), QPoint(288, 520));
    m_mapHost = new QWidget(this);
    m_mapHost->setObjectName(QStringLiteral("MapHost1453"));
    m_mapHost->setGeometry(m_infoRect.right() + 5, 8, 500, 500);
    std::string page, lng, lat, zoom;
    theApp.ReadMapConfig(theUIConfig, &m_mapType, &page, &lng, &lat, &zoom);
    // Zero means success; after a failure the handle is kept null, which the destructor tests.
    if (MAP_CreateMapWnd(m_mapType, m_mapHost, &m_map) == 0)
        MAP_SetMapInfo(m_map, theApp.GetMapInfo().c_str(), "0", 1);
    else
        m_map = nullptr;
    // The factory may be empty; the dialog then works with the map alone.
    if (infoPane)
        m_info = infoPane(this);
    if (m_info && m_info->Window())
        m_info->Window()->show();
    Layout();
}

CDlgPositionFocus::~CDlgPositionFocus()
{
    // The map goes first, while its host widget still exists; the base class deletes that child
    // later.
    if (m_map)
        MAP_DestroyMapWnd(m_map);
    m_map = nullptr;
    // With a window, only the window is deleted, so the pane must be that widget or be freed along
    // with it.
    if (m_info && m_info->Window())
        delete m_info->Window();
    else
        delete m_info;
    m_info = nullptr;
}

void CDlgPositionFocus::Layout()
{
    // The information pane takes the list's place; the map the rest.
    m_infoRect.setBottom(height() - 10);
    if (m_info && m_info->Window())
        m_info->Window()->setGeometry(m_infoRect);
    // At 900 x 560 the top is 34 - 26 = 8 and the map gets 900 - 281 - 24 = 595 by 560 - 8 - 10 =
    // 542.
    const int top = m_infoRect.top() - 26;
    m_mapHost->setGeometry(m_infoRect.right() + 5, top, width() - m_infoRect.width() - 24, height() - top - 10);
    MAP_FitHostWnd(m_map);
}

void CDlgPositionFocus::resizeEvent(QResizeEvent*)
{
    Layout();
}

int CDlgPositionFocus::SetFocusDevice(CVDvsDevice* device)
{
    if (!device)
        return 0;
    setWindowTitle(QString::fromStdString(device->GetName()));
    // Every vehicle uses the same marker id, so the previous one's marker is removed first.
    MAP_DeleteMarker(m_map, kMarkerId);
    m_deviceId = device->GetId();
    // Cleared before the ready test, so that an early return leaves OnVehicleRunning to try again.
    m_markerCreated = false;
    if (m_info)
        m_info->ShowDevice(device);
    if (!MAP_IsMapReady(m_map))
        return 0;
    if (MAP_CreateMarker(m_map, kMarkerId) == 0)
        m_markerCreated = true;
    MAP_SetMarkerName(m_map, kMarkerId, device->GetName().c_str());
    std::string lng, lat;
    const _IDNGpsStatus& status = device->GetStatus().gps;
    std::string rawLng, rawLat;
    if (FormatGpsLngLat(status, &rawLng, &rawLat)) {
        theApp.FixLngLatText(rawLng, rawLat, &lng, &lat);
        MAP_SetCenterLngLat(m_map, lng.c_str(), lat.c_str());
    }
    const std::string summary = device->GetName();
    MAP_CenterVehicle2(m_map, kMarkerId, 0);
    MAP_UpdateMarker(m_map, kMarkerId, lng.c_str(), lat.c_str(), 0, 0, "", "", summary.c_str(), "");
    MAP_SetCenterLngLat(m_map, lng.c_str(), lat.c_str());
    if (theUIConfig.monitor_travel_line_support)
        MAP_ShowTravelLine(m_map, kMarkerId);
    return 1;
}

void CDlgPositionFocus::OnVehicleRunning(CVDvsDevice* device, const _IDNVehicleRunning& record,
                                         const std::string& longitude, const std::string& latitude,
                                         const std::string& speed, const std::string& time, int heading,
                                         const std::string& summary, int iconState, const std::string& details)
{
    if (!device || !IsFocusDevice(device->GetId()))
        return;
    // While the selection returns 0, the record is dropped.
    if (!m_markerCreated && !SetFocusDevice(device))
        return;
    std::string lng, lat;
    theApp.FixLngLatText(longitude, latitude, &lng, &lat);
    if (m_info)
        m_info->UpdateStatus(device, record);
    // Heading becomes one of eight sectors: 22 gives 0, 23 gives 1, and 350 gives 372 / 45 = 8,
    // which the mask wraps to 0.
    MAP_UpdateMarker(m_map, kMarkerId, lng.c_str(), lat.c_str(), ((heading + 22) / 45) & 7, iconState, speed.c_str(),
                     time.c_str(), summary.c_str(), details.c_str());
}

// Changes the pane only; the marker keeps its texts.
void CDlgPositionFocus::UpdateAlarmAddress(CVDvsDevice* device)
{
    if (m_info)
        m_info->UpdateAlarmAddress(device);
}
