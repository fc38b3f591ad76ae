// The monitoring list's vehicles on the map and the map's limit: which rows
// have a marker (a row's tick says so), the order markers came onto the map
// and the settings' mapVehiclesMax (CMapLimit).
//
// A vehicle asked for by the operator at a full map brings the question
// whether the vehicle shown longest leaves (one question at a time, never
// waited on; vehicles asking while it is open wait for its answer); any
// other vehicle (one coming online, an alarm's linkage) waits off the map
// and the list says so (the map-limit notice). Each marker keeps the place
// in the order it came onto the map; a lowered limit takes the vehicles
// shown longest off, those out of the map's view first.
//
// Works on the list's rows (CMonitorRows) and their markers
// (CMonitorMarkers); the view asks the question. User-interface thread only.
#pragma once

#include "client/session/CMonitorMarkers.h"
#include "client/session/CMonitorRows.h"
#include "client/session/MapLimit.h"

#include <QObject>

#include <string>
#include <utility>
#include <vector>

class CVDvsDevice;

class CMonitorMapPlacement {
public:
    CMonitorMapPlacement(CMonitorRows& rows, CMonitorMarkers& markers) : m_rows(rows), m_markers(markers) {}
    CMonitorMapPlacement(const CMonitorMapPlacement&) = delete;
    CMonitorMapPlacement& operator=(const CMonitorMapPlacement&) = delete;

    // The last word on the map's limit; empty until there is one.
    const std::string& Notice() const { return m_mapNotice; }
    bool IsQuestionOpen() const { return m_questionOpen; }

    // Whether a vehicle's marker may go on the map now. ask: the operator's
    // own act (a full map asks; anything else waits off it); deviceId: the
    // vehicle asking (0: none); select: its marker is selected once placed
    // after a later answer.
    bool CanPlace(bool ask, int deviceId = 0, bool select = false);
    // The row's marker goes on the map (the row ticked).
    void Place(int index, CVDvsDevice* device);
    // The row's marker leaves the map (the row unticked).
    void Remove(int index);
    // The row's tick changed: ticked, its marker goes on the map (asked at
    // a full map) and is selected; unticked, it leaves.
    void OnTicked(int index, bool checked);
    // The operator asks for the row's marker (asked at a full map).
    void Track(int index);
    // The vehicle waits off the map: its row's map tip and the notice say so.
    void NoteWaitingOffMap(int deviceId);
    // A vehicle chosen while it waits for the question's answer is centred
    // (select: and selected) once the answer placed it.
    void CentreOncePlaced(int deviceId, bool select);
    // See CMonitorList::FitMapToLimit.
    int FitToLimit();

private:
    void OnQuestionAnswered(bool agreed);
    void PlaceWaitingVehicles(const std::vector<int>& deviceIds);
    // keepInView: the limit was lowered, and the vehicles out of the map's
    // view leave before those the operator sees.
    int TakeOffLongestShown(int room, bool keepInView = false);
    void ShowNotice(const std::string& text);

    CMonitorRows& m_rows;
    CMonitorMarkers& m_markers;
    CMapLimit m_mapLimit;                         // the order vehicles came onto the map
    bool m_questionOpen = false;                  // the map-limit question waits for its answer
    std::vector<int> m_placeWaiting;              // vehicles that wait for the answer, in order
    int m_placeSelect = 0;                        // the vehicle whose marker the answer selects
    std::pair<int, bool> m_placeCentre{0, false}; // the vehicle the answer centres (and select)
    std::string m_mapNotice;                      // the last word on the map's limit
    QObject m_context;                            // the answer's receiver, gone with the placement
};
