/*
 * Keeps the single broadcast object and answers by its session handle. Without a session Prepare
 * empties the device list and returns 0, while both stop calls return 1; AddDevice and
 * RemoveDevice return 1 for any input.
 */
#include "client/voice/CVoiceBroadcast.h"

#include "common/CSingletonSlot.h"

namespace {
CSingletonSlot<CVoiceBroadcast> g_broadcast;
} // namespace

CVoiceBroadcast* CVoiceBroadcast::GetInstance()
{
    return g_broadcast.Get([] { return new CVoiceBroadcast(); });
}

void CVoiceBroadcast::ReleaseInstance()
{
    g_broadcast.Release();
}

int CVoiceBroadcast::Prepare()
{
    if (m_session)
        return 1;
    m_soundFlag = false;
    m_devices.clear();
    return 0;
}

int CVoiceBroadcast::AddDevice(int, int)
{
    return 1;
}

int CVoiceBroadcast::RemoveDevice(int, int)
{
    return 1;
}

int CVoiceBroadcast::StopAll()
{
    return m_session ? 0 : 1;
}

int CVoiceBroadcast::StopSound()
{
    if (!m_session)
        return 1;
    m_soundFlag = false;
    return 0;
}
