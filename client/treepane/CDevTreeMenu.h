// The device tree's context menu and the commands behind it: preview,
// monitoring, voice, device dialogs, control, JT/T 808 and maintenance
// requests, SMS commands, local recording. The menu plans and builds what
// the selection offers and runs a chosen command through its command table,
// whose handlers live by what they do (CDevMenuVideoVoice,
// CDevMenuMonitoring, CDevMenuDeviceCommands, CDevMenuJT808); it owns the
// parts that keep state between commands: the preview's (CDevTreePreview),
// the SMS commands' login (CDevSmsCommands) and the maintenance request
// (CDevMaintenanceRequest). What it needs of the tree (the selection, a
// device's image) comes through IDevTreeSelection; the other windows
// through the main window's services and IDevPaneOwner.
//
// User-interface thread only, but for the maintenance request's callback
// (a library thread), which posts the reply to the request.
#pragma once

#include "client/model/CClientModel.h"
#include "client/model/DeviceMenuPlan.h"
#include "client/treepane/CDevMaintenanceRequest.h"
#include "client/treepane/CDevMenuVideoVoice.h"
#include "client/treepane/CDevSmsCommands.h"
#include "client/treepane/CDevTreePreview.h"
#include "client/treepane/IDevTreeSelection.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

class CMainServices;
class CVDvsDevice;
class IDevPaneOwner;
class QMenu;
class QWidget;

class CDevTreeMenu {
public:
    using ItemKind = IDevTreeSelection::ItemKind;
    // At most this many channels record locally at once.
    static constexpr int kMaxLocalRecordings = CDevMenuVideoVoice::kMaxLocalRecordings;

    // tree: the selection the commands act on; window: the tree's window,
    // parent of the menu's boxes. services never null, every slot filled;
    // owner may be null (nothing of the main window then).
    CDevTreeMenu(IDevTreeSelection& tree, QWidget* window, IDevPaneOwner* owner, const CClientModel& model,
                 const CMainServices* services);
    CDevTreeMenu(const CDevTreeMenu&) = delete;
    CDevTreeMenu& operator=(const CDevTreeMenu&) = delete;

    // The plan of the selection's menu; empty without a selection.
    devmenu::MenuPlan PlanSelectionMenu();
    // Builds the selection's menu (null when it has no item); the caller
    // owns it. Its actions carry their command ids as data.
    QMenu* BuildSelectionMenu(QWidget* parent);
    // The right click: builds and runs the menu at the cursor.
    void OnTreeRClick();
    // A command of the menu (and the others the tree takes), through the
    // command table; an id the table does not hold does nothing.
    void OnMenuCommand(int command);
    // The ids of the command table, in its order (tests).
    static std::vector<int> MenuCommandIds();
    // Plays a channel in the current preview page: played and covered tell
    // whether it went to a cell and whether it replaced the selected one.
    void PreviewChannel(int deviceId, int channel, int mainStream, int* played, int* covered)
    {
        m_preview.PreviewChannel(deviceId, channel, mainStream, played, covered);
    }
    void PreviewAllChannels(CVDvsDevice* device) { m_preview.PreviewAllChannels(device); }
    void PreviewSelected(int mainStream) { m_preview.PreviewSelected(mainStream); }
    void CloseChannelEverywhere(CVDvsDevice* device, int channel) { m_preview.CloseChannelEverywhere(device, channel); }
    bool HasPendingMaintenance() const { return m_maintenance.IsPending(); }
    // How a file is shown in the desktop's file manager (tests replace it).
    static void SetShowFileHook(std::function<void(const std::string& path)> hook)
    {
        CDevMenuVideoVoice::SetShowFileHook(std::move(hook));
    }

private:
    IDevTreeSelection& m_tree;
    QWidget* m_window;
    IDevPaneOwner* m_owner;
    CClientModel m_model;
    const CMainServices* m_services;

    CDevTreePreview m_preview;
    CDevSmsCommands m_sms;
    // Its destructor drops a pending request (its reply no longer posted).
    CDevMaintenanceRequest m_maintenance;
};
