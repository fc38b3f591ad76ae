// What the system settings sheet asks of the other windows when the
// operator applies it: the video cells, the event pane's map count, the
// track pane and the main window. The client's start implements it; tests
// put a recorder in its place. User-interface thread only.
#pragma once

class ISystemSetHost {
public:
    virtual ~ISystemSetHost() = default;
    // The first four preview pages restart their cells' idle count.
    virtual void ResetIdleTimers() = 0;
    // Vehicles holding a marker on the map (the event pane's count).
    virtual int CountVehiclesOnMap() = 0;
    // After the map's limit changed: the vehicles shown longest leave the
    // map until the rest fit, and the operator is told (the event pane's
    // FitMapToLimit). Returns how many left.
    virtual int FitMapToLimit() { return 0; }
    // The track pane's mileage unit label.
    virtual void SetMileageUnit(int unit) = 0;
    // Play mode, picture aspect and buffer delays to every video cell.
    virtual void ReapplyCells() = 0;
    // Closes the main window on a later turn of the loop, for the restart (PostClose).
    virtual void CloseMainWindow() = 0;
    // The settings were saved (the map's limit also before FitMapToLimit):
    // the login session follows them from now on.
    virtual void SettingsChanged() {}
};
