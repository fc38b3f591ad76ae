#include "client/model/CDevGet3gInfo.h"

#include "client/model/CVDvsDevice.h"
#include "platform/ui/WindowMessage.h"

CDevGet3gInfo::~CDevGet3gInfo()
{
    Release();
}

int CDevGet3gInfo::Start(CVDvsDevice* device, QObject* owner)
{
    if (!device)
        return 1;
    Release();
    m_device = device;
    m_owner = owner;
    std::string idno(device->GetIdnoRaw());
    return VADERID_MCReadNetFlowStatistics(idno.c_str(), this, &CDevGet3gInfo::OnReplyCB, &m_handle);
}

void CDevGet3gInfo::Release()
{
    if (!m_handle)
        return;
    VADERID_MCReleaseHandle(m_handle);
    m_handle = nullptr;
}

void CDevGet3gInfo::OnReplyCB(_IDNMngCmdMsg* message, void* user)
{
    if (!user) {
        if (message)
            VADERID_MCReleaseMsg(message);
        return;
    }
    static_cast<CDevGet3gInfo*>(user)->PostReply(message);
}

void CDevGet3gInfo::PostReply(_IDNMngCmdMsg* message)
{
    if (!message)
        return;
    if (!PostWindowMessage(m_owner, kWmMcReply, reinterpret_cast<uintptr_t>(message), reinterpret_cast<intptr_t>(this),
                           [message] { VADERID_MCReleaseMsg(message); }))
        VADERID_MCReleaseMsg(message);
}
