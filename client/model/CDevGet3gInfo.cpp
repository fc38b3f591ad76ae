/*
 * Sends a data-flow read for one device and passes on its reply: Prepare copies the id-no, Send
 * issues the read with this object as the callback's user value, and OnReplyCB posts the reply
 * before it calls m_answered.
 */
#include "client/model/CDevGet3gInfo.h"

#include "client/model/CVDvsDevice.h"

CDevGet3gInfo::~CDevGet3gInfo()
{
    Release();
}

int CDevGet3gInfo::Start(CVDvsDevice* device, Owner owner)
{
    if (!device)
        return 1;
    Prepare(device, owner);
    return Send();
}

void CDevGet3gInfo::Prepare(CVDvsDevice* device, Owner owner)
{
    Release();
    m_device = device;
    m_owner = std::move(owner);
    m_idno = device ? std::string(device->GetIdnoRaw()) : std::string();
}

int CDevGet3gInfo::Send()
{
    if (!m_device)
        return 1;
    // Sending again first gives back the handle of the previous read.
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
        // With no request to post through, the reply is given back when this pointer leaves scope.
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
    // Not posted (no owner): the reply goes back as the payload goes.
    m_owner.Post(NetFlowReply{CMngCmdMsgPtr(message), this});
}
