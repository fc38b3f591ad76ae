#include "client/treepane/CDevMaintenanceRequest.h"

#include "client/core/ClientHelpers.h"
#include "client/core/LangMessageBox.h"
#include "client/core/LangTexts.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/treepane/IDevTreeSelection.h"
#include "platform/ui/widgets/MessageBoxService.h"

#include <algorithm>

CDevMaintenanceRequest::CDevMaintenanceRequest(IDevTreeSelection& tree, QWidget* window, CVMgrDevice& devices)
    : m_tree(tree), m_window(window), m_devices(devices)
{
}

CDevMaintenanceRequest::~CDevMaintenanceRequest()
{
    Release();
}

void CDevMaintenanceRequest::Release()
{
    // Its reply is no longer posted, then the request is given back.
    m_maintenanceRequest.Release();
    m_maintenance.Reset();
}

void CDevMaintenanceRequest::OnSetInfoCB(_IDNMngCmdMsg* message, void* user)
{
    if (!message)
        return;
    // The request's number goes with the reply, so the request knows it;
    // a reply no live request takes is released here.
    PostToLiveTarget<CDevMaintenanceRequest>(
        user, MaintenanceReply{CMngCmdMsgPtr(message), reinterpret_cast<uintptr_t>(user)});
}

void CDevMaintenanceRequest::Run(CVDvsDevice* device, int suspend)
{
    if (!device)
        return;
    if (m_maintenance) {
        if (UiMessageBox(m_window, LangText(80132), MessageButtons::YesNo) != IDYES)
            return;
        Release();
    }
    m_maintenanceIds.assign(1, static_cast<uint32_t>(device->GetId()));
    m_maintenanceRequest = CLiveTarget(this);
    VADERID_MCSetDevMaintenanceManage(m_maintenanceIds.data(), 1, suspend, m_maintenanceRequest.User(),
                                      &CDevMaintenanceRequest::OnSetInfoCB, m_maintenance.Receive());
    if (!m_maintenance)
        m_maintenanceRequest.Release();
}

void CDevMaintenanceRequest::OnPosted(MaintenanceReply reply)
{
    const _IDNMngCmdMsg* message = reply.message.get();
    if (!message || !m_maintenance || reply.request != m_maintenanceRequest.Number())
        return; // a dropped request
    Release();
    // A reply tells the operator without waiting: nothing below waits on
    // a box while other replies and statuses come.
    if (message->errorCode != 0) {
        UiMessageBoxAsync(m_window, QString::fromStdString(GetErrorCodeText(message->errorCode)), MessageButtons::Ok,
                          nullptr);
        return;
    }
    const auto* ids = reinterpret_cast<const uint32_t*>(message->result[0]);
    // The reply names at most the ids this request sent.
    const size_t count = std::min<size_t>(message->result[1], m_maintenanceIds.size());
    const bool suspend = message->result[2] != 0;
    for (size_t i = 0; ids && i < count; ++i) {
        CVDvsDevice* device = m_devices.FindDevice(static_cast<int>(ids[i]));
        if (!device || device->IsInMaintenance() == suspend)
            continue;
        device->SetMaintenance(suspend);
        m_tree.UpdateDeviceImage(device, nullptr);
    }
    // The devices show their new state before the operator is told.
    ShowLangNotice(80130, m_window);
}
