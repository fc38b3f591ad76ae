#include "client/snapshot/CDownSnapshot.h"

#include "client/core/LangTexts.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"

CDownSnapshot::~CDownSnapshot()
{
    CDownSnapshot::Stop();
}

std::string CDownSnapshot::GetTitle() const
{
    return GetLangText(24002);
}

int CDownSnapshot::Start()
{
    if (m_session)
        return 0;
    CVDvsDevice* device = m_devices.FindDevice(GetDeviceId());
    if (!device)
        return 0; // nothing names the device to the server
    // Without a file the picture would be lost: the download is refused.
    if (!OpenFile())
        return 0;
    LVR_HANDLE session = nullptr;
    if (LVR_OpenSnapshot(&session, device->GetIdno().c_str(), GetChannel()) != 0 || !session) {
        CloseFile();
        return 0;
    }
    LVR_SetSnapshotMsgCB(session, this, &CDownSnapshot::MsgCallback);
    LVR_SetSnapshotDataCB(session, this, &CDownObject::DataCallback);
    if (LVR_StartSnapshot(session) != 0) {
        LVR_CloseSnapshot(session);
        CloseFile();
        return 0;
    }
    m_session = session;
    return 1;
}

int CDownSnapshot::Stop()
{
    if (!m_session)
        return 0;
    LVR_StopSnapshot(m_session);
    LVR_CloseSnapshot(m_session);
    m_session = nullptr;
    CloseFile();
    return 1;
}

void CDownSnapshot::MsgCallback(int code, void* user)
{
    auto* self = static_cast<CDownSnapshot*>(user);
    if (code == -12)
        self->Post(kDone, 0);
    else if (code != 0)
        self->Post(kFailed, code);
}
