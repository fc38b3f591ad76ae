// A dialog or window that a command of the main window opens: the alarm
// setup, system settings, alarm shield, password, acknowledgement, icon
// legend, view manager, superior-platform messages, map search result, key
// monitoring and the device-count pop-ups. Each subsystem implements it for
// its dialogs; the main window keeps them by command id, and a command
// without one does nothing (its action is disabled).
// User-interface thread only.
#pragma once

class QWidget;

class ICommandDialog {
public:
    virtual ~ICommandDialog() = default;
    // Runs the dialog modally, or shows (or hides, for a toggle) the
    // modeless window, over parent.
    virtual void Run(QWidget* parent) = 0;
    // A modeless window is visible (the check mark of a toggle).
    virtual bool IsVisible() { return false; }
};

// A modal dialog opened on a page or cell: the view manager (cell index)
// and the user-log sheet (page).
class IPagedDialog {
public:
    virtual ~IPagedDialog() = default;
    virtual void Run(QWidget* parent, int page) = 0;
};

// The snapshot of a channel: downloads it under a progress dialog and shows
// the picture. User-interface thread only.
class ISnapshotService {
public:
    virtual ~ISnapshotService() = default;
    virtual void Capture(QWidget* parent, int deviceId, int channel) = 0;
};
