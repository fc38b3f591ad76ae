// The settings the login session and its roads follow, handed in as values
// at the start and again when the operator changes them: the session reads
// no process-wide settings itself. The client's start builds them from the
// settings files (ReadSessionSettings, client/karvela/StartSettings.h) and
// hands the main window that reading for the operator's later changes.
#pragma once

#include "client/core/format/FormatSettings.h"

#include <string>

// What the texts of the rows, markers and tooltips show: the text builders
// (EventRowTexts, VehicleStatusTexts) take it as an argument, and hand its
// FormatSettings part (the speed unit, the device states, the values and
// the unload names) to the texts of client/core/format.
struct CStatusTextSettings : FormatSettings {
    // One character per alarm image (device part missing, storage faults,
    // ...); one that is not '0' hides that alarm from the markers' state
    // and the status texts.
    std::string hiddenAlarmImages;
    // Alarm acknowledgements are counted: a marker on a map whose labels
    // the client draws shows only offline, moving or normal.
    bool alarmAcksCounted = false;
    // A marker's short summary shows the time and the speed (else a blank).
    bool simpleSummary = false;
    // The tooltip names the company, the line.
    bool companyShown = false;
    bool lineShown = false;
    // The mileage is counted; the tooltip shows the total, the day's.
    bool mileageCounted = false;
    bool mileageTotalShown = false;
    bool mileageDailyShown = false;
    // The tooltip shows the device's and the vehicle's measured value:
    // FormatSettings::deviceValueShown, vehicleValueShown.
    // A status without a valid position shows the last valid one in the
    // monitoring list (else the position cells clear).
    bool lastValidPosition = false;
    // The monitoring list sorts by speed: its speed cell shows the last
    // valid status's speed, written by the sort.
    bool sortBySpeed = false;

    // Whether the index-th alarm image is hidden.
    bool IsAlarmImageHidden(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < hiddenAlarmImages.size() &&
               hiddenAlarmImages[static_cast<size_t>(index)] != '0';
    }
};

struct CSessionSettings {
    // The poll also reports the devices' maintenance, damage and traffic
    // (read once: the channel is opened with it).
    bool serviceStatuses = false;
    // A vehicle in maintenance counts no damage.
    bool maintenanceCounted = false;
    // The device tree shows each device's traffic.
    bool trafficShown = false;
    // A vehicle coming online joins the monitoring list (and the online
    // vehicles join it at the start).
    bool onlineJoinsMonitoring = true;
    // Every vehicle's position is shown: one going offline stays listed,
    // and the first vehicle the list starts with is not selected.
    bool everyVehicleShown = false;
    // The superior platform's pushed messages are taken.
    bool superiorMessages = false;
    // The stream a linked recording records (0: main, 1: sub).
    int linkedRecordStream = 0;
    // The folder of the alarm sounds (ends in '/').
    std::string soundFolder;

    // ---- The alarm list ---------------------------------------------------
    // The most alarm rows kept (0: no limit; beyond 1000 or below 0: 200).
    int alarmRowsMax = 0;
    // An acknowledged alarm's row leaves the list.
    bool confirmedAlarmLeaves = false;
    // The source of the rows' addresses (0 none, 1 and 3 web sources, 2 the
    // address map) and whether positions are corrected for the map.
    int addressSource = 0;
    int gpsFix = 1;

    // ---- The monitoring list and its map markers --------------------------
    // The most vehicles the map shows.
    int mapVehiclesMax = 3;
    // On a map whose labels the client draws: whether choosing a vehicle
    // selects its marker.
    bool selectAfterTreeSelect = false;
    // On such a map the client draws the labels of the vehicles.
    bool clientLabels = false;
    // Markers flash while their vehicle has an alarm pending.
    bool alarmFlash = false;

    // What the texts show.
    CStatusTextSettings texts;
};
