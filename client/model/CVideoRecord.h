// The registry of live streams recorded to local files, keyed by
// MakeVideoKey (device id, channel, stream value).
//
// The recording itself belongs to the live-video subsystem; it is created
// through a factory that subsystem installs and driven through
// IVideoRecording. The registry works on the device model it is handed and
// tells the model's trees what records (IChannelRecordState).
// Threads: user-interface thread only.
#pragma once

#include "client/model/IChannelRecordState.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

class CVDvsDevice;
class CVMgrDevice;

// A device whose channels started or stopped playing or recording (posted
// to the device tree pane, whose item of the device shows its state anew).
struct DeviceVideoState {
    int deviceId = 0;
};

// The key of a local recording that reported a failure (posted to the
// device tree pane).
struct _tagRecordFailure {
    int deviceId;
    int channel;
    int stream;
    int status; // -2 or -9
};

// An event line of a local recording (posted to the device tree pane):
// failed 1 when no root can take the recording, 0 when a file opened
// again.
struct _tagRecordEventLine {
    int failed;
    std::string text;
};

class IVideoRecording {
public:
    virtual ~IVideoRecording() = default;
    // Starts recording (device id, channel, stream value, record type).
    virtual void Start(int deviceId, int channel, int stream, int recordType) = 0;
    virtual void Stop() = 0;
    // The stream reported running.
    virtual bool IsStreamRunning() const = 0;
    // No write failure was reported.
    virtual bool IsWriteOk() const = 0;
    virtual std::string GetFileName() const = 0;
    virtual int GetDeviceId() const = 0;
    virtual int GetChannel() const = 0;
    virtual int GetStream() const = 0;
};

class CVideoRecord : public IChannelRecordState {
public:
    using Factory = std::function<std::unique_ptr<IVideoRecording>()>;
    // Redraws a device's channel images after a start or stop; by default
    // the device model's views, without re-sorting.
    using RefreshHook = std::function<void(CVDvsDevice* device)>;

    // Where the registry finds the model whose devices record (null: none).
    using DeviceSource = std::function<CVMgrDevice*()>;
    explicit CVideoRecord(DeviceSource devices);
    // Over a model that outlives the registry.
    explicit CVideoRecord(CVMgrDevice& devices);
    ~CVideoRecord() override;
    CVideoRecord(const CVideoRecord&) = delete;
    CVideoRecord& operator=(const CVideoRecord&) = delete;

    // The process-wide registry, over whichever process-wide device model
    // lives at each call, made on first use; while it lives it is the device
    // models' record state.
    static CVideoRecord* GetInstance();
    static void ReleaseInstance();
    static void SetFactory(Factory factory);
    static void SetRefreshHook(RefreshHook hook);

    // The record types of a local recording: its files are named, and the
    // local search lists them, by it.
    static constexpr int kTypeNormal = 0;
    static constexpr int kTypeAlarm = 1; // started by an alarm's linkage

    // Nothing when the device model does not know the device, when no
    // factory is installed, when the key already records (the running
    // recording is kept, its type too), or when the other stream of the
    // channel records: the recording library keeps one file per device and
    // channel, so two streams would interleave in it. True when a
    // recording was started.
    bool StartRecord(int deviceId, int channel, int stream, int recordType = kTypeNormal);
    void StopRecord(int deviceId, int channel, int stream);
    bool IsRecording(int deviceId, int channel, int stream) const override;
    bool IsStreamRunning(int deviceId, int channel, int stream) const override;
    bool IsWriteOk(int deviceId, int channel, int stream) const override;
    std::string GetFileName(int deviceId, int channel, int stream) const;
    int GetCount() const { return static_cast<int>(m_records.size()); }

private:
    const IVideoRecording* Find(int deviceId, int channel, int stream) const;
    void Refresh(int deviceId);

    DeviceSource m_devices;
    std::map<std::string, std::unique_ptr<IVideoRecording>> m_records;
    // How many recordings each device has: the tree asks for every channel
    // of every device, and most devices record nothing.
    std::map<int, int> m_recordingsOf;
};
