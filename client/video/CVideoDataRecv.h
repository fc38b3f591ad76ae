// The live-stream registry: one CPVDataRecv per stream, named by the text
// "%d-%d-%d" of (device id, channel, stream), stream 0 the main stream and
// 1 the sub-stream. The registry owns its streams; consumers belong to
// whoever made them.
//
// Threads: every operation runs under the registry lock, which comes
// before a stream's consumer lock; the live-media library's callbacks
// never take it. Used on the user-interface thread and the polling
// threads of the cells.
#pragma once

#include "client/video/CPVDataRecv.h"
#include "common/CMutexLock.h"

#include <atomic>
#include <map>
#include <string>

class CVMgrDevice;

class CVideoDataRecv {
public:
    // The process's registry over the process's device model.
    static CVideoDataRecv* GetInstance();
    // Deletes the registry and every stream still in it (consumers are
    // not told); at the application's shut-down.
    static void ReleaseInstance();
    // devices: kept, not owned; the streams find their devices there. It
    // outlives the registry.
    explicit CVideoDataRecv(CVMgrDevice& devices) : m_devices(devices) {}
    ~CVideoDataRecv();
    CVideoDataRecv(const CVideoDataRecv&) = delete;
    CVideoDataRecv& operator=(const CVideoDataRecv&) = delete;

    // How the live-media library reaches the devices (the operator's video
    // setting, handed in by the client's start and again when the operator
    // changes it): the streams opened from then on use it. 0 until set.
    void SetConnectMode(int mode) { m_connectMode = mode; }
    int GetConnectMode() const { return m_connectMode; }

    void AddConsumer(int deviceId, int channel, int stream, CPVDataProc* consumer);
    void RemoveConsumer(int deviceId, int channel, int stream, CPVDataProc* consumer);
    CPVDataRecv* FindStream(int deviceId, int channel, int stream);
    // 0 when nobody joined the stream; else 1 after asking for its audio.
    int EnableAudio(int deviceId, int channel, int stream);
    // 0 when nobody joined the stream; else 1 with its bit rate in kbit/s.
    int GetBitRate(int deviceId, int channel, int stream, int* kbps);
    size_t StreamCount();

private:
    CVMgrDevice& m_devices;
    CMutexLock m_lock; // the registry lock; guards m_streams
    std::atomic<int> m_connectMode{0};
    std::map<std::string, CPVDataRecv*> m_streams;
};
