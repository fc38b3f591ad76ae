// A local recording of one live stream: joins the stream in the live-stream
// registry as a consumer beside any players (the same session) and hands
// every frame unchanged to a recording channel of the recording library.
// Reports the stream's state and the library's messages to the device tree
// pane: the video state, a record failure (-2, -9) and the event lines of
// texts 39750 (no root can take the recording) and 39751 (a file opened
// again).
//
// Threads: Start, Stop and the queries on the user-interface thread;
// OnData and OnStatus on the live-media library's thread under the
// stream's consumer lock (then the recording lock); OnRecMsg on the
// recording library's pool thread, which only posts.
#pragma once

#include "client/model/CVideoRecord.h"
#include "client/video/CPVDataProc.h"
#include "common/CMutexLock.h"
#include "platform/ui/PostedEvent.h"

#include <atomic>
#include <string>

class CVMgrDevice;
class CVideoDataRecv;

class CPVDataRecord : public CPVDataProc, public IVideoRecording {
public:
    // devices and streams: kept, not owned; they outlive the recording.
    CPVDataRecord(CVMgrDevice& devices, CVideoDataRecv& streams) : m_devices(devices), m_streams(streams) {}
    ~CPVDataRecord() override;
    CPVDataRecord(const CPVDataRecord&) = delete;
    CPVDataRecord& operator=(const CPVDataRecord&) = delete;

    // Where the posts go: the device tree pane, which takes the video state,
    // a record failure and an event line. A null target stops them.
    using CDevTreeTarget = CPostTarget<DeviceVideoState, _tagRecordFailure, _tagRecordEventLine>;
    static void SetTargets(CDevTreeTarget pane);

    // stream: 0 main, 1 sub-stream. Nothing when the device model lacks the
    // device or the recording runs.
    void Start(int deviceId, int channel, int stream, int recordType) override;
    void Stop() override;
    bool IsStreamRunning() const override { return m_streamRunning.load() != 0; }
    bool IsWriteOk() const override { return m_recRunning.load() != 0; }
    std::string GetFileName() const override;
    int GetDeviceId() const override { return m_deviceId; }
    int GetChannel() const override { return m_channel; }
    int GetStream() const override { return m_mainStream ? 0 : 1; }

    void OnStatus(int status) override;
    void OnData(const char* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh) override;

    static void RecMsgCallback(int code, int extra, void* user);
    void OnRecMsg(int code);

private:
    void PostVideoState();

    CVMgrDevice& m_devices;
    CVideoDataRecv& m_streams;
    void* m_handle = nullptr;        // the recording channel; null while stopped
    mutable CMutexLock m_recordLock; // guards m_handle
    int m_deviceId = 0, m_channel = 0;
    int m_mainStream = 0;
    int m_recordType = 0;
    std::string m_deviceName, m_channelName; // the event lines' names, set by Start
    std::atomic<int> m_streamRunning{0};
    std::atomic<int> m_recRunning{1};
};
