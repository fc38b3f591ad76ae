// The device tree menu's SMS commands (reboot, server address, network
// switch) sent to the selected device, or to every device of the selected
// group or of the root, under the device's login the operator confirms
// (and may keep for the devices after it).
//
// User-interface thread only, as the tree.
#pragma once

#include "client/model/CClientModel.h"

#include <string>

class CVDvsDevice;
class IDevTreeSelection;
class QWidget;
struct CMainServices;

class CDevSmsCommands {
public:
    // tree: the selection the commands go to; window: parent of the boxes.
    // services never null, every slot filled.
    CDevSmsCommands(IDevTreeSelection& tree, QWidget* window, const CClientModel& model, const CMainServices* services);
    CDevSmsCommands(const CDevSmsCommands&) = delete;
    CDevSmsCommands& operator=(const CDevSmsCommands&) = delete;

    // command: 0 reboot, 1 server address, 2 network switch.
    void Run(int command);

private:
    bool CommandFor(CVDvsDevice* device, int command, bool quiet);

    IDevTreeSelection& m_tree;
    QWidget* m_window;
    CClientModel m_model;
    const CMainServices* m_services;

    // The SMS commands' remembered login.
    std::string m_smsUser, m_smsPassword;
    bool m_smsRemembered = false;
};
