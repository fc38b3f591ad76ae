// The device tree menu's one maintenance request (suspend or resume a
// device's operation): a second request asks first and drops the pending
// one; the reply marks the devices it names and their items show it.
//
// User-interface thread only, but for the request's callback (a library
// thread), which posts the reply to this object.
#pragma once

#include "platform/ui/LiveTargets.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/include/VaderIdHandles.h"

#include <QObject>

#include <cstdint>
#include <vector>

class CVDvsDevice;
class CVMgrDevice;
class IDevTreeSelection;
class QWidget;

// The reply to a maintenance request and the request's number (a reply of
// a dropped request, still queued, names an older one).
struct MaintenanceReply {
    CMngCmdMsgPtr message;
    uintptr_t request = 0;
};

class CDevMaintenanceRequest : public QObject {
public:
    // tree: whose device items show the reply; window: parent of the
    // boxes; devices: the model the reply's devices are marked in.
    CDevMaintenanceRequest(IDevTreeSelection& tree, QWidget* window, CVMgrDevice& devices);
    ~CDevMaintenanceRequest() override;
    CDevMaintenanceRequest(const CDevMaintenanceRequest&) = delete;
    CDevMaintenanceRequest& operator=(const CDevMaintenanceRequest&) = delete;

    // Sends the device's request (suspend 1 suspends, 0 resumes).
    void Run(CVDvsDevice* device, int suspend);
    bool IsPending() const { return static_cast<bool>(m_maintenance); }

protected:
    bool event(QEvent* event) override { return DeliverPosted(event) || QObject::event(event); }

private:
    friend class CPostedAccess;
    // The reply of the pending maintenance request (released as it goes).
    void OnPosted(MaintenanceReply reply);
    void Release();
    static void OnSetInfoCB(_IDNMngCmdMsg* message, void* user);

    IDevTreeSelection& m_tree;
    QWidget* m_window;
    CVMgrDevice& m_devices;

    // The one pending maintenance request: its handle, its number among the
    // live requests (the callback's key; platform/ui/LiveTargets.h) and the
    // ids it named.
    CCommandRequestHandle m_maintenance;
    CLiveTarget m_maintenanceRequest;
    std::vector<uint32_t> m_maintenanceIds;
};
