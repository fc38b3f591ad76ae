/*
 * Tracks which streams are being recorded and owns the recording objects. StartRecord makes one
 * through the installed factory, so SetFactory has to come first; StopRecord stops and destroys
 * it, and both then refresh the device's display. The state queries go through Find, which looks
 * at a per-device count before it builds the string key, so the count and the map must change
 * together.
 */
#include "client/model/CVideoRecord.h"

#include "client/core/format/TextFormat.h"
#include "client/model/CVMgrDevice.h"
#include "common/CSingletonSlot.h"

#include <new>

namespace {

CSingletonSlot<CVideoRecord> g_instance;

CVideoRecord::Factory& FactorySlot()
{
    // A function-local static is built on first use, so a factory can be installed during start-up
    // whatever the initialization order. It serves every registry, not just the process-wide one.
    static CVideoRecord::Factory factory;
    return factory;
}

CVideoRecord::RefreshHook& RefreshSlot()
{
    static CVideoRecord::RefreshHook hook;
    return hook;
}

} // namespace

CVideoRecord::CVideoRecord(DeviceSource devices) : m_devices(std::move(devices)) {}

CVideoRecord::CVideoRecord(CVMgrDevice& devices) : m_devices([&devices] { return &devices; }) {}

CVideoRecord::~CVideoRecord()
{
    // Stops what still records without a refresh, so the device model is not looked up during
    // destruction.
    for (auto& [key, recording] : m_records)
        recording->Stop();
}

CVideoRecord* CVideoRecord::GetInstance()
{
    return g_instance.Get([]() -> CVideoRecord* {
        // The process's model may be released and made again while the
        // registry lives (a test's sessions): it is looked up at each call.
        auto* records = new (std::nothrow) CVideoRecord([] { return CVMgrDevice::GetInstance(); });
        if (records)
            CVMgrDevice::SetChannelRecordState(records);
        return records;
    });
}

void CVideoRecord::ReleaseInstance()
{
    // Detached before the release, or the device model would keep a pointer to a destroyed
    // registry. Without an instance there is nothing to detach.
    if (g_instance.Has())
        CVMgrDevice::SetChannelRecordState(nullptr);
    g_instance.Release();
}

void CVideoRecord::SetFactory(Factory factory)
{
    FactorySlot() = std::move(factory);
}

void CVideoRecord::SetRefreshHook(RefreshHook hook)
{
    RefreshSlot() = std::move(hook);
}

void CVideoRecord::Refresh(int deviceId)
{
    CVMgrDevice* model = m_devices ? m_devices() : nullptr;
    CVDvsDevice* device = model ? model->FindDevice(deviceId) : nullptr;
    // StopRecord does not check the model, so a recording can be stopped after its device has left
    // it; then there is nothing to redraw.
    if (!device)
        return;
    if (RefreshSlot())
        RefreshSlot()(device);
    else
        model->UpdateViews(device, 0, 1);
}

bool CVideoRecord::StartRecord(int deviceId, int channel, int stream, int recordType)
{
    CVMgrDevice* model = m_devices ? m_devices() : nullptr;
    if (!model || !model->FindDevice(deviceId) || !FactorySlot())
        return false;
    std::string key = MakeVideoKey(deviceId, channel, stream);
    if (m_records.count(key))
        return false; // already recording: keep that recording
    // Stream 0 is refused while stream 1 records, and stream 1 while stream 0 does.
    if (m_records.count(MakeVideoKey(deviceId, channel, stream == 0 ? 1 : 0)))
        return false; // the other stream of this channel records
    std::unique_ptr<IVideoRecording> recording = FactorySlot()();
    if (!recording)
        return false;
    // Start returns nothing, so the entry is kept whatever the outcome; IsStreamRunning and
    // IsWriteOk tell how it went.
    recording->Start(deviceId, channel, stream, recordType);
    m_records.emplace(key, std::move(recording));
    ++m_recordingsOf[deviceId];
    Refresh(deviceId);
    return true;
}

void CVideoRecord::StopRecord(int deviceId, int channel, int stream)
{
    auto it = m_records.find(MakeVideoKey(deviceId, channel, stream));
    if (it == m_records.end())
        return;
    it->second->Stop();
    m_records.erase(it);
    // Find tests whether the entry exists, not its value, so it has to go at zero: with two
    // recordings the first stop leaves 1, the second removes the entry.
    if (auto count = m_recordingsOf.find(deviceId); count != m_recordingsOf.end() && --count->second <= 0)
        m_recordingsOf.erase(count);
    // Comes after the erase, so that a view asking IsRecording during the refresh already gets
    // false.
    Refresh(deviceId);
}

const IVideoRecording* CVideoRecord::Find(int deviceId, int channel, int stream) const
{
    if (m_recordingsOf.find(deviceId) == m_recordingsOf.end())
        return nullptr;
    auto it = m_records.find(MakeVideoKey(deviceId, channel, stream));
    // The map keeps ownership; the pointer is good until StopRecord removes the entry.
    return it == m_records.end() ? nullptr : it->second.get();
}

bool CVideoRecord::IsRecording(int deviceId, int channel, int stream) const
{
    return Find(deviceId, channel, stream) != nullptr;
}

bool CVideoRecord::IsStreamRunning(int deviceId, int channel, int stream) const
{
    const IVideoRecording* r = Find(deviceId, channel, stream);
    return r && r->IsStreamRunning();
}

bool CVideoRecord::IsWriteOk(int deviceId, int channel, int stream) const
{
    const IVideoRecording* r = Find(deviceId, channel, stream);
    return r && r->IsWriteOk();
}

std::string CVideoRecord::GetFileName(int deviceId, int channel, int stream) const
{
    const IVideoRecording* r = Find(deviceId, channel, stream);
    return r ? r->GetFileName() : std::string();
}
