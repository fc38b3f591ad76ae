// The main window's Devices menu: built from the entry list of
// DeviceMenuEntries.h (in its order, with its submenus and separators), and
// the dispatch of its commands onto the device dialogs. An entry acts on the
// device tree's selection, on one device (the tree's, else the picker asks
// for one) or on nothing, as its list entry says.
//
// User-interface thread only.
#pragma once

#include "client/device/DeviceMenuEntries.h"

#include <QObject>

class CDeviceDialogs;
enum class DeviceKind; // DeviceTypes.h
class QMainWindow;

class CDeviceCommandMenu : public QObject {
public:
    // Adds the Devices menu to the window's menu bar, before its last (help)
    // menu; the menu owns the returned object. Null (nothing added) without
    // a window or dialogs, or when the bar has the menu already. dialogs
    // outlives the window.
    static CDeviceCommandMenu* Install(QMainWindow* window, CDeviceDialogs* dialogs);

    // Runs an entry's command as the menu does: finds its target first.
    void Trigger(devmenu::Command command);
    // Runs a command on the selection (kind, id: 1 every device, 2 a group
    // with its sub-groups, 3 one device) or, for the one-device commands, on
    // the device id (nothing for an unknown device).
    // A device of another kind than the command's is refused with a
    // message that says why.
    void Run(devmenu::Command command, int kind, int id);

    // The kind of device a one-device command's order can go to: the JT/T
    // 808 commands to terminals, the recorder commands (disk, traffic,
    // motion, SMS) to recorders, the others to any device.
    static DeviceKind KindOf(devmenu::Command command);

private:
    CDeviceCommandMenu(QMainWindow* window, CDeviceDialogs& dialogs, QObject* parent);
    // The tree's device when it can take the command, else the picker's,
    // which lists only the devices that can; 0 when the picker is
    // cancelled.
    int PickDevice(devmenu::Command command);
    void RunOnDevice(devmenu::Command command, int deviceId);

    QMainWindow* m_window;
    CDeviceDialogs& m_dialogs;
};

// The Devices menu of the client's main window (CDeviceCommandMenu::Install).
inline void InstallDeviceMenu(QMainWindow* window, CDeviceDialogs* dialogs)
{
    CDeviceCommandMenu::Install(window, dialogs);
}
