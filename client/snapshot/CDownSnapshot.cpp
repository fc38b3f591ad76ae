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
    CSnapshotSessionHandle session;
    if (LVR_OpenSnapshot(session.Receive(), device->GetIdno().c_str(), GetChannel()) != 0 || !session) {
        CloseFile();
        return 0;
    }
    LVR_SetSnapshotMsgCB(session.Get(), this, &CDownSnapshot::MsgCallback);
    LVR_SetSnapshotDataCB(session.Get(), this, &CDownObject::DataCallback);
    if (LVR_StartSnapshot(session.Get()) != 0) {
        session.Reset(); // no callback comes after it: the file can close
        CloseFile();
        return 0;
    }
    m_session = std::move(session);
    return 1;
}

int CDownSnapshot::Stop()
{
    if (!m_session)
        return 0;
    m_session.Reset();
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
