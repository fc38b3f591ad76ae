// The settings the login session and its roads follow, handed in as values
// at the start and again when the operator changes them: the session reads
// no process-wide settings itself. ReadSessionSettings builds them from the
// client's settings files (the client's start and the main window call it).
#pragma once

#include <string>

struct CSessionSettings {
    // The poll also reports the devices' maintenance, damage and traffic
    // (read once: the channel is opened with it).
    bool serviceStatuses = false;
    // A vehicle in maintenance counts no damage.
    bool maintenanceCounted = false;
    // The device tree shows each device's traffic.
    bool trafficShown = false;
    // A vehicle coming online joins the monitoring list.
    bool onlineJoinsMonitoring = true;
    // Every vehicle's position is shown: one going offline stays listed.
    bool everyVehicleShown = false;
    // The superior platform's pushed messages are taken.
    bool superiorMessages = false;
    // The stream a linked recording records (0: main, 1: sub).
    int linkedRecordStream = 0;
    // The folder of the alarm sounds (ends in '/').
    std::string soundFolder;
};

// The settings as the client's settings files hold them now.
CSessionSettings ReadSessionSettings();
