// The selection a command of the device tree's menu acts on, what the
// command's handler reaches through (the tree, the menu's window, the main
// window's services and owner, the model and the menu's parts), and the
// devices of a group or of all.
//
// User-interface thread only, as the tree.
#pragma once

#include "client/model/CClientModel.h"

#include <vector>

class CDevMaintenanceRequest;
class CDevSmsCommands;
class CDevTreePreview;
class CVDevGroup;
class CVDvsDevice;
class CVMgrDevice;
class IDevPaneOwner;
class IDevTreeSelection;
class QWidget;
struct CMainServices;

// The selection a command of the menu acts on, taken when it runs.
struct DevMenuTarget {
    bool item = false; // an item is selected
    CVDvsDevice* device = nullptr;
    int channel = -1;
    bool channelItem = false;
    CVDevGroup* group = nullptr;
    bool groupOrRoot = false; // a group or the root item
    // The target triple of the selection: 3 a device, 2 a group, 1 all.
    int kind = 1;
    int targetId = 0;
};

// What a handler of the menu's commands works with; everything is the
// menu's (or the pane's) and outlives the command.
struct DevMenuContext {
    IDevTreeSelection& tree;
    // The tree's window, parent of the commands' boxes.
    QWidget* window;
    // Null: nothing of the main window.
    IDevPaneOwner* owner;
    const CClientModel& model;
    const CMainServices* services;
    CDevTreePreview& preview;
    CDevSmsCommands& sms;
    CDevMaintenanceRequest& maintenance;
};

// A handler of the menu's commands; each is given the context, the
// selection and the command id.
using DevMenuHandler = void (*)(const DevMenuContext&, const DevMenuTarget&, int);

// The devices of a target (2 a group with its descendants, 1 all), in id
// order.
std::vector<CVDvsDevice*> DevicesOfTarget(CVMgrDevice& model, int kind, int groupId);
