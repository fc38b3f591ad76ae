// A device information block (alarm type 128) shown in the device tree
// pane: the device item's new name and channel items, and what shows or
// uses the channels follows them (the preview's titles, the channel
// groups, and the cells, the recordings and the voice monitoring of a
// channel the device no longer has). Made for one block and dropped.
//
// User-interface thread only, as the tree.
#pragma once

#include "client/model/CClientModel.h"
#include "serverclient/include/VaderId.h"

class CDevItemIndex;
class CDevTreeMenu;
class CQtDevTreeView;
struct CMainServices;

class CDevInfoUpdate {
public:
    // Everything is the pane's and outlives the update.
    CDevInfoUpdate(CQtDevTreeView& view, CDevItemIndex& index, const CClientModel& model, const CMainServices& services,
                   CDevTreeMenu& menu)
        : m_view(view), m_index(index), m_model(model), m_services(services), m_menu(menu)
    {
    }

    // The block, applied to the model already (oldChannelCount: the
    // device's channels before it), shown; nothing when the tree has no
    // item of its device.
    void Apply(const _IDNAlarmExtInfo& block, int oldChannelCount);

private:
    CQtDevTreeView& m_view;
    CDevItemIndex& m_index;
    const CClientModel& m_model;
    const CMainServices& m_services;
    CDevTreeMenu& m_menu;
};
