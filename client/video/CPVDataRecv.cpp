/*
 * Passes what one library session delivers on to a list of consumers. A join opens the session if
 * there is none and then enters the list; the static callbacks turn the user pointer back into the
 * object, which walks the list under the consumer lock. The latest status is kept beside the list
 * for consumers that join after it came.
 */
#include "client/video/CPVDataRecv.h"

#include "client/model/CVMgrDevice.h"
#include "common/CAutoLock.h"
#include "platform/livrane/LivraneMedia.h"

#include <algorithm>

CPVDataRecv::~CPVDataRecv()
{
    {
        CAutoLock lock(&m_consumerLock);
        // Emptied before Close, so a callback that still comes in finds nobody to call.
        m_consumers.clear();
    }
    Close();
}

void CPVDataRecv::AddConsumer(CPVDataProc* consumer, int deviceId, int channel, int stream, int connectMode)
{
    // A stream opened for an unknown device stays closed; each join tries
    // again, so a device that arrived since gets its session.
    if (!m_session)
        Open(deviceId, channel, stream, connectMode);
    {
        CAutoLock lock(&m_consumerLock);
        m_consumers.push_back(consumer);
    }
    // A late joiner learns the state of a stream that runs or failed.
    const int status = m_lastStatus;
    // Read after the consumer entered the list: an earlier status is found here, a later one comes
    // through the list, and one in between can arrive both ways, so consumers must bear a repeated
    // status.
    if (status != kNoStatus && consumer)
        consumer->OnStatus(status);
}

void CPVDataRecv::RemoveConsumer(CPVDataProc* consumer)
{
    bool empty;
    {
        CAutoLock lock(&m_consumerLock);
        const auto it = std::find(m_consumers.begin(), m_consumers.end(), consumer);
        if (it != m_consumers.end())
            m_consumers.erase(it);
        empty = m_consumers.empty();
    }
    // Closed with the consumer lock released, so a callback waiting for that lock can finish.
    if (empty)
        Close();
}

bool CPVDataRecv::IsEmpty()
{
    CAutoLock lock(&m_consumerLock);
    return m_consumers.empty();
}

void CPVDataRecv::Open(int deviceId, int channel, int stream, int connectMode)
{
    if (m_session)
        return;
    CVDvsDevice* device = m_devices.FindDevice(deviceId);
    if (!device)
        return;
    {
        CAutoLock lock(&m_consumerLock);
        if (m_consumers.capacity() < 16)
            m_consumers.reserve(16); // joins rarely grow the list; the fan-out never does
    }
    void* session = nullptr;
    // An error code and a null session both leave m_session null, so the next join tries again.
    if (LVR_OpenLive(device->GetIdno().c_str(), channel, stream, connectMode, 1, &session) != 0 || !session)
        return;
    m_session = session;
    // Both callbacks are in place before the start, so the first status and frame are not missed.
    LVR_SetLiveMsgCB(session, this, &CPVDataRecv::StatusCallback);
    LVR_SetLiveDataCB(session, this, &CPVDataRecv::DataCallback);
    LVR_StartLive(session, 0);
}

void CPVDataRecv::Close()
{
    // Reset even without a session, so a reopened stream does not greet its first consumer with an
    // old status.
    m_lastStatus = kNoStatus;
    if (!m_session)
        return;
    // The callbacks go first: once removed they are never called again.
    LVR_SetLiveMsgCB(m_session, nullptr, nullptr);
    LVR_SetLiveDataCB(m_session, nullptr, nullptr);
    LVR_StopLive(m_session);
    LVR_CloseLive(m_session);
    m_session = nullptr;
}

void CPVDataRecv::EnableAudio()
{
    if (m_session)
        LVR_EnableAudio(m_session, 1);
}

void CPVDataRecv::GetBitRate(int* kbps)
{
    if (!kbps)
        return;
    *kbps = 0;
    if (m_session)
        LVR_GetBitRate(m_session, kbps);
}

void CPVDataRecv::StatusCallback(int status, void* user)
{
    if (user)
        static_cast<CPVDataRecv*>(user)->OnStatus(status);
}

void CPVDataRecv::DataCallback(const char* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh,
                               void* user)
{
    if (user)
        static_cast<CPVDataRecv*>(user)->OnData(data, length, tag, timeLow, timeHigh);
}

void CPVDataRecv::OnStatus(int status)
{
    m_lastStatus = status;
    CAutoLock lock(&m_consumerLock);
    for (CPVDataProc* consumer : m_consumers)
        if (consumer)
            consumer->OnStatus(status);
}

void CPVDataRecv::OnData(const char* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh)
{
    CAutoLock lock(&m_consumerLock);
    for (CPVDataProc* consumer : m_consumers)
        if (consumer)
            consumer->OnData(data, length, tag, timeLow, timeHigh);
}
