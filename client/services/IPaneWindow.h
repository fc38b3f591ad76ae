// A pane of a later subsystem that the work area or the main window only
// places: the channel-group, map-mark, camera and broadcast panes of the
// navigation column, and the track replay and record search panels. The
// subsystem implements it; a missing pane leaves an empty frame in its
// place. User-interface thread only.
#pragma once

class QWidget;

class IPaneWindow {
public:
    virtual ~IPaneWindow() = default;
    // The pane's window; the caller re-parents, moves, shows and hides it
    // but never deletes it.
    virtual QWidget* Window() = 0;
    // The panel is shown again: it lays itself out (the event pane may have
    // moved in or out).
    virtual void RecalcLayout() {}
};
