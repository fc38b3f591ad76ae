// What the camera pane of the navigation column asks of the main window:
// PTZ and colour for the selected video cell, and the navigation pane's
// camera-pane state. The main window implements it; tests put a recorder
// in its place. User-interface thread only.
#pragma once

class ICameraPaneHost {
public:
    virtual ~ICameraPaneHost() = default;
    // A PTZ action (with its value and speed) for the selected cell's channel.
    virtual void SendPtzToSelectedCell(int action, int value, int speed) = 0;
    // The picture colour of the selected cell (each 0 ... 255).
    virtual void SetSelectedCellColor(int brightness, int contrast, int hue, int saturation) = 0;
    // Whether the navigation pane shows the camera pane expanded.
    virtual bool IsCameraPaneExpanded() const = 0;
    // Collapses an expanded camera pane or expands a collapsed one.
    virtual void ToggleCameraPane() = 0;
};
