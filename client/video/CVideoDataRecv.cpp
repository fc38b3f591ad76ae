/*
 * Shares one stream among all consumers that ask for the same device, channel and stream number.
 * The first AddConsumer creates the entry, later ones join it, and the RemoveConsumer that empties
 * it deletes it. The remaining lookups never create a stream. The single instance is guarded by a
 * lock of its own, separate from the registry's.
 */
#include "client/video/CVideoDataRecv.h"

#include "client/core/format/TextFormat.h"
#include "client/model/CVMgrDevice.h"
#include "common/CAutoLock.h"

#include <mutex>

namespace {
std::mutex g_instanceLock;
CVideoDataRecv* g_instance = nullptr; // guarded by g_instanceLock
} // namespace

CVideoDataRecv* CVideoDataRecv::GetInstance()
{
    std::lock_guard lock(g_instanceLock);
    if (!g_instance)
        g_instance = new CVideoDataRecv(*CVMgrDevice::GetInstance());
    return g_instance;
}

// The pointer is cleared under the instance lock but deleted after it, so the streams are not torn
// down with that lock held. A second call deletes null, which does nothing.
void CVideoDataRecv::ReleaseInstance()
{
    CVideoDataRecv* registry;
    {
        std::lock_guard lock(g_instanceLock);
        registry = g_instance;
        g_instance = nullptr;
    }
    delete registry;
}

CVideoDataRecv::~CVideoDataRecv()
{
    CAutoLock lock(&m_lock);
    for (auto& entry : m_streams)
        delete entry.second;
    m_streams.clear();
}

void CVideoDataRecv::AddConsumer(int deviceId, int channel, int stream, CPVDataProc* consumer)
{
    // Held from the lookup to the insert, so two threads cannot each create the same stream.
    CAutoLock lock(&m_lock);
    const std::string key = MakeVideoKey(deviceId, channel, stream);
    const auto it = m_streams.find(key);
    CPVDataRecv* recv = it != m_streams.end() ? it->second : new CPVDataRecv(m_devices);
    recv->AddConsumer(consumer, deviceId, channel, stream, m_connectMode);
    if (it != m_streams.end())
        return;
    // A new stream that kept no consumer is dropped, so no empty entry reaches the map.
    if (recv->IsEmpty())
        delete recv;
    else
        m_streams.emplace(key, recv);
}

void CVideoDataRecv::RemoveConsumer(int deviceId, int channel, int stream, CPVDataProc* consumer)
{
    CAutoLock lock(&m_lock);
    const auto it = m_streams.find(MakeVideoKey(deviceId, channel, stream));
    if (it == m_streams.end())
        return;
    it->second->RemoveConsumer(consumer);
    if (it->second->IsEmpty()) {
        delete it->second;
        m_streams.erase(it);
    }
}

// The lock ends with the return, so the pointer is good only while the stream keeps a consumer.
CPVDataRecv* CVideoDataRecv::FindStream(int deviceId, int channel, int stream)
{
    CAutoLock lock(&m_lock);
    const auto it = m_streams.find(MakeVideoKey(deviceId, channel, stream));
    return it == m_streams.end() ? nullptr : it->second;
}

int CVideoDataRecv::EnableAudio(int deviceId, int channel, int stream)
{
    CAutoLock lock(&m_lock);
    const auto it = m_streams.find(MakeVideoKey(deviceId, channel, stream));
    if (it == m_streams.end())
        return 0;
    it->second->EnableAudio();
    return 1;
}

// On 0 the value behind kbps is left untouched.
int CVideoDataRecv::GetBitRate(int deviceId, int channel, int stream, int* kbps)
{
    CAutoLock lock(&m_lock);
    const auto it = m_streams.find(MakeVideoKey(deviceId, channel, stream));
    if (it == m_streams.end())
        return 0;
    it->second->GetBitRate(kbps);
    return 1;
}

size_t CVideoDataRecv::StreamCount()
{
    CAutoLock lock(&m_lock);
    return m_streams.size();
}
