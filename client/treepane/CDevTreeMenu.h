// The device tree's context menu and the commands behind it: preview,
// monitoring, voice, device dialogs, control, JT/T 808 and maintenance
// requests, SMS commands, local recording. What it needs of the tree (the
// selection, a device's image) comes through IDevTreeSelection; the other
// windows through the main window's services and IDevPaneOwner.
//
// User-interface thread only, but for the maintenance request's callback
// (a library thread), which posts the reply to the menu.
#pragma once

#include "client/model/CClientModel.h"
#include "client/model/DeviceMenuPlan.h"
#include "platform/ui/LiveTargets.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CMainServices;
class CVDevGroup;
class CVDvsDevice;
class IDevPaneOwner;
class QMenu;
class QWidget;

// What the menu asks of the tree it serves.
class IDevTreeSelection {
public:
    enum class ItemKind { None, Root, Group, Device, Channel };
    // The text of the tree's root item.
    static constexpr int kRootTextId = 11003;

    virtual ~IDevTreeSelection() = default;
    virtual ItemKind SelectedKind() = 0;
    // The selected device (channel: the selected channel, -1 for the
    // device itself); null when no device or channel is selected.
    virtual CVDvsDevice* GetSelectedDevice(int* channel) = 0;
    // The selected group; null when none is.
    virtual CVDevGroup* GetSelectedGroup() = 0;
    // The device's item shows its state anew (status: null for the stored one).
    virtual void UpdateDeviceImage(CVDvsDevice* device, const _IDNGpsStatus* status) = 0;
};

// The reply to a maintenance request and the request's number (a reply of
// a dropped request, still queued, names an older one).
struct MaintenanceReply {
    CMngCmdMsgPtr message;
    uintptr_t request = 0;
};

class CDevTreeMenu : public QObject {
public:
    using ItemKind = IDevTreeSelection::ItemKind;
    // At most this many channels record locally at once.
    static constexpr int kMaxLocalRecordings = 64;

    // tree: the selection the commands act on; window: the tree's window,
    // parent of the menu's boxes. services never null, every slot filled;
    // owner may be null (nothing of the main window then).
    CDevTreeMenu(IDevTreeSelection& tree, QWidget* window, IDevPaneOwner* owner, const CClientModel& model,
                 const CMainServices* services);
    ~CDevTreeMenu() override;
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
    void PreviewChannel(int deviceId, int channel, int mainStream, int* played, int* covered);
    void PreviewAllChannels(CVDvsDevice* device);
    void PreviewSelected(int mainStream);
    void CloseChannelEverywhere(CVDvsDevice* device, int channel);
    bool HasPendingMaintenance() const { return static_cast<bool>(m_maintenance); }
    // How a file is shown in the desktop's file manager (tests replace it).
    static void SetShowFileHook(std::function<void(const std::string& path)> hook);

    // The handlers of the command table (defined with it).
    struct Handlers;

protected:
    bool event(QEvent* event) override { return DeliverPosted(event) || QObject::event(event); }

private:
    friend class CPostedAccess;
    // The reply of the pending maintenance request (released as it goes).
    void OnPosted(MaintenanceReply reply);
    void SendJT808(CVDvsDevice* device, uint32_t messageId, const std::string& body);
    void SendControl(CVDvsDevice* device, int code);
    void RunSmsCommand(int command);
    bool SmsCommandFor(CVDvsDevice* device, int command, bool quiet);
    void RunMaintenance(CVDvsDevice* device, int suspend);
    void ReleaseMaintenance();
    void RunGroupCommand(int command);
    void ShowFileOf(const std::string& file);
    static void OnSetInfoCB(_IDNMngCmdMsg* message, void* user);

    IDevTreeSelection& m_tree;
    QWidget* m_window;
    IDevPaneOwner* m_owner;
    CClientModel m_model;
    const CMainServices* m_services;

    // The answer to "replace the selected cell?" within one action that
    // opens several channels: no action runs, asking (no answer yet), or
    // the answer (0 no, 1 yes).
    static constexpr int kCoverNoAction = -2;
    static constexpr int kCoverAsking = -1;
    int m_coverAnswer = kCoverNoAction;
    // Within one action that opens a device's channels: the numbers of the
    // cells its channels already play in, told once at its end (null
    // outside such an action).
    std::vector<int>* m_alreadyPlaying = nullptr;
    // The one pending maintenance request: its handle, its number among the
    // live requests (the callback's key; platform/ui/LiveTargets.h) and the
    // ids it named.
    CCommandRequestHandle m_maintenance;
    CLiveRequest m_maintenanceRequest;
    std::vector<uint32_t> m_maintenanceIds;
    // The SMS commands' remembered login.
    std::string m_smsUser, m_smsPassword;
    bool m_smsRemembered = false;
};
