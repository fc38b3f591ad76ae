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

#include "common/CMutexLock.h"
#include "client/video/CPVDataRecv.h"

#include <map>
#include <string>

class CVideoDataRecv {
public:
    static CVideoDataRecv* GetInstance();
    // Deletes the registry and every stream still in it (consumers are
    // not told); at the application's shut-down.
    static void ReleaseInstance();

    void AddConsumer(int deviceId, int channel, int stream, CPVDataProc* consumer);
    void RemoveConsumer(int deviceId, int channel, int stream, CPVDataProc* consumer);
    CPVDataRecv* FindStream(int deviceId, int channel, int stream);
    // 0 when nobody joined the stream; else 1 after asking for its audio.
    int EnableAudio(int deviceId, int channel, int stream);
    // 0 when nobody joined the stream; else 1 with its bit rate in kbit/s.
    int GetBitRate(int deviceId, int channel, int stream, int* kbps);
    size_t StreamCount();

private:
    CVideoDataRecv() = default;
    ~CVideoDataRecv();

    CMutexLock m_lock; // the registry lock; guards m_streams
    std::map<std::string, CPVDataRecv*> m_streams;
};
