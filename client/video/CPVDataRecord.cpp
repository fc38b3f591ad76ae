#include "client/video/CPVDataRecord.h"

#include "client/core/LangTexts.h"
#include "client/model/CVDvsDevice.h"
#include "client/model/CVMgrDevice.h"
#include "client/video/CVideoDataRecv.h"
#include "common/CAutoLock.h"
#include "recording/include/Ostrana.h"

#include <mutex>

namespace {

// Posts are made under the lock, so that a pane taken out (SetTargets with
// a null target) receives none from then on.
std::mutex g_targetLock;              // guards g_pane
CPVDataRecord::CDevTreeTarget g_pane; // the device tree pane (null: none)

template <class T>
void PostToPane(T payload)
{
    std::lock_guard<std::mutex> guard(g_targetLock);
    g_pane.Post(std::move(payload));
}

} // namespace

void CPVDataRecord::SetTargets(CDevTreeTarget pane)
{
    std::lock_guard<std::mutex> guard(g_targetLock);
    g_pane = pane;
}

CPVDataRecord::~CPVDataRecord()
{
    Stop();
}

void CPVDataRecord::Start(int deviceId, int channel, int stream, int recordType)
{
    CVDvsDevice* device = m_devices.FindDevice(deviceId);
    if (!device)
        return;
    {
        CAutoLock lock(&m_recordLock);
        if (m_handle)
            return;
        m_deviceId = deviceId;
        m_channel = channel;
        m_mainStream = stream == 0 ? 1 : 0;
        m_recordType = recordType;
        m_deviceName = device->GetName();
        m_channelName = device->GetChannelName(channel);
        IREC_OpenRecHandle(device->GetIdno().c_str(), deviceId, channel, recordType, &m_handle);
        IREC_SetRecMsgCB(m_handle, this, &CPVDataRecord::RecMsgCallback);
    }
    m_streams.AddConsumer(deviceId, channel, GetStream(), this);
}

void CPVDataRecord::Stop()
{
    {
        CAutoLock lock(&m_recordLock);
        if (!m_handle)
            return;
        IREC_SetRecMsgCB(m_handle, nullptr, nullptr);
        IREC_CloseRecHandle(m_handle);
        m_handle = nullptr;
    }
    m_streams.RemoveConsumer(m_deviceId, m_channel, GetStream(), this);
}

std::string CPVDataRecord::GetFileName() const
{
    char path[260] = {};
    {
        CAutoLock lock(&m_recordLock);
        if (!m_handle)
            return {};
        IREC_GetFileName(m_handle, path);
    }
    return path;
}

void CPVDataRecord::OnData(const char* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh)
{
    CAutoLock lock(&m_recordLock);
    if (m_handle)
        IREC_InputRecData(m_handle, reinterpret_cast<const uint8_t*>(data), length, tag, timeLow, timeHigh);
}

void CPVDataRecord::OnStatus(int status)
{
    m_streamRunning = status == 0 ? 1 : 0;
    if (status == -2 || status == -9) {
        PostToPane(_tagRecordFailure{m_deviceId, m_channel, GetStream(), status});
        return;
    }
    PostVideoState();
}

void CPVDataRecord::PostVideoState()
{
    PostToPane(DeviceVideoState{m_deviceId});
}

void CPVDataRecord::RecMsgCallback(int code, int, void* user)
{
    if (user)
        static_cast<CPVDataRecord*>(user)->OnRecMsg(code);
}

void CPVDataRecord::OnRecMsg(int code)
{
    m_recRunning = code == 0 ? 1 : 0;
    // The device model belongs to the user-interface thread: the names
    // were taken when the recording started.
    // 1: no root can take a file; 2: the root's path leaves no room for a
    // record file's (the operator chooses a shorter one).
    const int textId = code == 0 ? 39751 : code == 2 ? 24050 : 39750;
    PostToPane(
        _tagRecordEventLine{m_recRunning ? 0 : 1, FormatLangText(91193, "%s(%s): %s", m_deviceName.c_str(),
                                                                 m_channelName.c_str(), GetLangText(textId).c_str())});
    PostVideoState();
}
