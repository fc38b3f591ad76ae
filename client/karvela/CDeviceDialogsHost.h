// What the device command dialogs ask of the main window: the device
// tree's selection while the main window exists.
//
// User-interface thread only.
#pragma once

#include "client/services/IDeviceDialogsHost.h"

class CZuqClientDlg;

class CDeviceDialogsHost : public IDeviceDialogsHost {
public:
    // current: the main window while it exists (null before and after);
    // kept, not owned, it outlives the host.
    explicit CDeviceDialogsHost(CZuqClientDlg** current) : m_current(current) {}

    std::pair<int, int> DeviceTreeSelection() override { return SelectionOf(*m_current); }

    // The window's tree selection as (kind, id): a device 3, a group 2,
    // else (no window, no tree, nothing selected) 1.
    static std::pair<int, int> SelectionOf(CZuqClientDlg* window);

private:
    CZuqClientDlg** m_current;
};
