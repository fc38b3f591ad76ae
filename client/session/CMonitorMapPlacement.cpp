#include "client/session/CMonitorMapPlacement.h"

#include "client/core/LangTexts.h"
#include "client/model/CVMgrDevice.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

void CMonitorMapPlacement::OnTicked(int index, bool checked)
{
    MonitorRow* row = m_rows.Row(index);
    if (!row)
        return;
    if (!checked) {
        Remove(index);
        return;
    }
    // A question answered in place runs the event loop: the row is looked
    // up again. One answered later ticks the row and selects the marker.
    const int deviceId = row->deviceId;
    const bool placed = CanPlace(true, deviceId, true);
    index = m_rows.IndexOf(deviceId);
    row = m_rows.Row(index);
    if (!row) {
        // The row went while the question was open.
    } else if (!placed) {
        m_rows.SetChecked(index, false);
    } else if (CVDvsDevice* device = m_rows.FindById(deviceId)) {
        if (IMonitorMap* map = m_rows.Map()) {
            const bool shown = row->marker != nullptr;
            row->marker = map->AddVehicleMarker(row->marker, device, 0);
            if (!shown && row->marker)
                row->shownOrder = m_mapLimit.NextOrder();
            m_rows.SetMapTip(index, std::string());
            m_markers.UpdateRowMarker(index, device, false);
            if (row->marker)
                map->SelectVehicleMarker(row->marker, 0);
        }
    }
}

void CMonitorMapPlacement::Track(int index)
{
    MonitorRow* row = m_rows.Row(index);
    if (!row || row->marker)
        return;
    // The question runs the event loop: the row is looked up again.
    const int deviceId = row->deviceId;
    if (CanPlace(true, deviceId)) {
        const int now = m_rows.IndexOf(deviceId);
        if (now >= 0 && !m_rows.Row(now)->marker)
            Place(now, m_rows.FindById(deviceId));
    }
}

bool CMonitorMapPlacement::CanPlace(bool ask, int deviceId, bool select)
{
    // Only the operator's own act is asked about: anything else waits off a
    // full map.
    switch (CMapLimit::Decide(m_rows.CountOnMap(), m_rows.Settings().mapVehiclesMax, ask)) {
    case CMapLimit::Place::Now:
        return true;
    case CMapLimit::Place::Wait:
        return false;
    case CMapLimit::Place::Ask:
        break;
    }
    // One question at a time: while it is open, a vehicle that asks again
    // waits for its answer; while any other box is open, the map stays as
    // it is (the answer without asking).
    if (m_questionOpen) {
        if (deviceId > 0 && std::find(m_placeWaiting.begin(), m_placeWaiting.end(), deviceId) == m_placeWaiting.end())
            m_placeWaiting.push_back(deviceId);
        return false;
    }
    IMonitorListView* view = m_rows.View();
    if (!view || !view->CanAskNow()) {
        // Another box (a notice) is open beside the window: the vehicle
        // stays off the map, and the notice says why.
        NoteWaitingOffMap(deviceId);
        return false;
    }
    // The question does not wait for its answer: the caller goes on with
    // the vehicle off the map (the row unticked), and the answer places it
    // with the vehicles that asked meanwhile. Alarms, statuses and the
    // re-login go on while the question is open.
    m_questionOpen = true;
    m_placeWaiting.clear();
    m_placeSelect = select ? deviceId : 0;
    m_placeCentre = {0, false};
    QPointer<QObject> context(&m_context);
    const IMonitorListView::Answer answer = view->AskToReplaceOnMap(&m_context, [this, context](bool agreed) {
        if (context)
            OnQuestionAnswered(agreed);
    });
    if (answer == IMonitorListView::Answer::Open) {
        // The asking vehicle waits first in line.
        if (deviceId > 0) {
            std::erase(m_placeWaiting, deviceId);
            m_placeWaiting.insert(m_placeWaiting.begin(), deviceId);
        }
        return false;
    }
    // Answered before the question returned (a service that answers in
    // place, turning the event loop meanwhile): the caller places this
    // vehicle.
    m_questionOpen = false;
    m_placeSelect = 0;
    m_placeCentre = {0, false};
    std::vector<int> waiting;
    waiting.swap(m_placeWaiting);
    if (answer != IMonitorListView::Answer::Yes)
        return false; // the waiting vehicles stay off the map, as this one
    // Vehicles may have left the map while the question was open.
    TakeOffLongestShown(1);
    if (!waiting.empty()) {
        // After the caller has placed its own vehicle.
        QTimer::singleShot(0, &m_context, [this, waiting] { PlaceWaitingVehicles(waiting); });
    }
    return true;
}

void CMonitorMapPlacement::OnQuestionAnswered(bool agreed)
{
    m_questionOpen = false;
    std::vector<int> waiting;
    waiting.swap(m_placeWaiting);
    const int select = std::exchange(m_placeSelect, 0);
    const auto [centre, centreSelect] = std::exchange(m_placeCentre, {0, false});
    if (!agreed)
        return; // the vehicles stay off the map, their rows unticked
    // Each takes the place of the vehicle shown longest, in the order asked.
    PlaceWaitingVehicles(waiting);
    IMonitorListView* view = m_rows.View();
    if (const int index = m_rows.IndexOf(centre);
        centre > 0 && index >= 0 && view && view->CurrentMonitorRow() == index)
        m_markers.Centre(index, centreSelect); // still the chosen row
    const int index = m_rows.IndexOf(select);
    MonitorRow* row = m_rows.Row(index);
    CVDvsDevice* device = m_rows.FindById(select);
    if (select > 0 && row && row->marker && device && m_rows.Map()) {
        m_markers.UpdateRowMarker(index, device, false);
        m_rows.Map()->SelectVehicleMarker(row->marker, 0);
    }
}

void CMonitorMapPlacement::PlaceWaitingVehicles(const std::vector<int>& deviceIds)
{
    for (int id : deviceIds) {
        const int index = m_rows.IndexOf(id);
        CVDvsDevice* device = m_rows.FindById(id);
        if (index < 0 || !device || m_rows.IsChecked(index))
            continue;
        TakeOffLongestShown(1);
        Place(index, device);
    }
}

int CMonitorMapPlacement::TakeOffLongestShown(int room, bool keepInView)
{
    IMonitorMap* map = m_rows.Map();
    std::vector<CMapLimit::Shown> shown;
    for (int index = 0; index < m_rows.Count(); ++index)
        if (const MonitorRow* row = m_rows.Row(index); row && row->marker)
            shown.push_back({row->deviceId, row->shownOrder, !keepInView || !map || map->IsMarkerInView(row->marker)});
    const std::vector<int> leaving = CMapLimit::TakeOff(std::move(shown), m_rows.Settings().mapVehiclesMax, room);
    for (int id : leaving)
        Remove(m_rows.IndexOf(id));
    return static_cast<int>(leaving.size());
}

int CMonitorMapPlacement::FitToLimit()
{
    const int gone = TakeOffLongestShown(0, true);
    if (gone > 0)
        ShowNotice(FormatLangText(
            91101, "The map now shows at most %d vehicles: %d vehicles left it, those out of its view first.",
            m_rows.Settings().mapVehiclesMax, gone));
    return gone;
}

void CMonitorMapPlacement::NoteWaitingOffMap(int deviceId)
{
    const int index = m_rows.IndexOf(deviceId);
    CVDvsDevice* device = m_rows.FindById(deviceId);
    if (!device || !m_rows.Map())
        return;
    const std::string text = FormatLangText(91100, "The map is full (%d vehicles): %s waits off the map.",
                                            m_rows.Settings().mapVehiclesMax, device->GetName().c_str());
    if (index >= 0)
        m_rows.SetMapTip(index, text);
    ShowNotice(text);
}

void CMonitorMapPlacement::CentreOncePlaced(int deviceId, bool select)
{
    const MonitorRow* row = m_rows.RowOf(deviceId);
    if (row && !row->marker &&
        std::find(m_placeWaiting.begin(), m_placeWaiting.end(), deviceId) != m_placeWaiting.end())
        m_placeCentre = {deviceId, select};
}

void CMonitorMapPlacement::ShowNotice(const std::string& text)
{
    m_mapNotice = text;
    if (IMonitorListView* view = m_rows.View())
        view->MapNoticeChanged(text);
}

void CMonitorMapPlacement::Remove(int index)
{
    MonitorRow* row = m_rows.Row(index);
    if (!row)
        return;
    if (row->marker && m_rows.Map())
        m_rows.Map()->DeleteVehicleMarker(row->marker);
    row->marker = nullptr;
    m_rows.SetChecked(index, false);
}

void CMonitorMapPlacement::Place(int index, CVDvsDevice* device)
{
    MonitorRow* row = m_rows.Row(index);
    if (!row || !device)
        return;
    IMonitorMap* map = m_rows.Map();
    if (map) {
        const bool shown = row->marker != nullptr;
        row->marker = map->AddVehicleMarker(row->marker, device, 0);
        if (!shown && row->marker)
            row->shownOrder = m_mapLimit.NextOrder();
    }
    m_rows.SetMapTip(index, std::string());
    // Without a map the tick still says the vehicle is followed on it.
    m_rows.SetChecked(index, map ? row->marker != nullptr : true);
}
