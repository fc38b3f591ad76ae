/*
 * Turns the tree selection into a (kind, id) pair. A selected device is looked for before a group,
 * and a missing window, pane or selection falls through to (1, 0).
 */
#include "client/karvela/CDeviceDialogsHost.h"

#include "client/mainwindow/CZuqClientDlg.h"
#include "client/model/CVDevGroup.h"
#include "client/model/CVDvsDevice.h"
#include "client/treepane/CDlgPaneDev.h"

std::pair<int, int> CDeviceDialogsHost::SelectionOf(CZuqClientDlg* window)
{
    CDlgPaneDev* pane = window ? window->GetPaneDev() : nullptr;
    int channel = -1;
    if (CVDvsDevice* device = pane ? pane->GetSelectedDevice(&channel) : nullptr)
        return {3, device->GetId()};
    if (CVDevGroup* group = pane ? pane->GetSelectedGroup() : nullptr)
        return {2, group->GetId()};
    return {1, 0};
}
