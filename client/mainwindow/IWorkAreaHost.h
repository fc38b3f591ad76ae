// What the work area's state (CWorkAreaState) asks of the window that
// places the work area's windows: the work area itself, or a test's
// recorder. User-interface thread only.
#pragma once

class IWorkAreaHost {
public:
    virtual ~IWorkAreaHost() = default;
    // Places every window of the work area for the current state.
    virtual void RecalcLayout() = 0;
    // Moves the video preview into its pop-out window.
    virtual void PopOutPreview() = 0;
    // Takes the video preview back from its pop-out window.
    virtual void DockPreviewBack() = 0;
    // Shows the map pane (it may have been hidden with the right column).
    virtual void ShowMapPane() = 0;
};
