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
    Prepare(device, owner);
    return Send();
}

void CDevGet3gInfo::Prepare(CVDvsDevice* device, QObject* owner)
{
    Release();
    m_device = device;
    m_owner = owner;
    m_idno = device ? std::string(device->GetIdnoRaw()) : std::string();
}

int CDevGet3gInfo::Send()
{
    if (!m_device)
        return 1;
    Release();
    return VADERID_MCReadNetFlowStatistics(m_idno.c_str(), this, &CDevGet3gInfo::OnReplyCB, m_handle.Receive());
}

void CDevGet3gInfo::Release()
{
    m_handle.Reset();
}

void CDevGet3gInfo::OnReplyCB(_IDNMngCmdMsg* message, void* user)
{
    if (!user) {
        CMngCmdMsgPtr unasked(message);
        return;
    }
    auto* request = static_cast<CDevGet3gInfo*>(user);
    request->PostReply(message);
    if (request->m_answered)
        request->m_answered();
}

void CDevGet3gInfo::PostReply(_IDNMngCmdMsg* message)
{
    if (!message)
        return;
    CMngCmdMsgPtr reply(message);
    if (PostWindowMessage(m_owner, kWmMcReply, reinterpret_cast<uintptr_t>(message), reinterpret_cast<intptr_t>(this),
                          [message] { CMngCmdMsgPtr dropped(message); }))
        reply.release(); // the posted message owns it now
}
