// What the main window needs of the statistics window: it is created
// hidden as the main window's child, fills the work rectangle as panel 3,
// and lays itself out again when the event pane is shown or hidden. The
// statistics subsystem implements it.
#pragma once

class QWidget;

class IStatisticWindow {
public:
    virtual ~IStatisticWindow() = default;
    // The window that the main window moves, shows and hides.
    virtual QWidget* Window() = 0;
    virtual void OnEventPaneShown(bool shown) = 0;
};
