// One live stream (device id, channel, stream): the live-media library's
// session for it and the consumers it hands every status and frame to.
//
// The first consumer opens the session, the last one leaving closes it.
// A stream whose device the device model did not hold when it was joined
// opens nothing, and the next join tries again.
//
// Threads and locks: AddConsumer, RemoveConsumer, Open, Close, EnableAudio
// and GetBitRate run on the user-interface or a polling thread under the
// registry's lock; the callbacks on the live-media library's thread. The
// consumer lock guards the consumer list; each frame is handed to every
// consumer while it is held, copying and allocating nothing. Removing a
// consumer waits for a fan-out under way, so afterwards the consumer gets
// nothing more.
#pragma once

#include "client/video/CPVDataProc.h"
#include "common/CMutexLock.h"

#include <atomic>
#include <vector>

class CVMgrDevice;

class CPVDataRecv {
public:
    static constexpr int kNoStatus = 0xFFFF;

    // devices: kept, not owned; it names the stream's device to the
    // live-media library and outlives the stream.
    explicit CPVDataRecv(CVMgrDevice& devices) : m_devices(devices) {}
    // Clears the consumers (they are not told) and closes the session.
    virtual ~CPVDataRecv();
    CPVDataRecv(const CPVDataRecv&) = delete;
    CPVDataRecv& operator=(const CPVDataRecv&) = delete;

    // connectMode: how the live-media library reaches the device (the
    // operator's video setting), used when the join opens the session.
    void AddConsumer(CPVDataProc* consumer, int deviceId, int channel, int stream, int connectMode);
    void RemoveConsumer(CPVDataProc* consumer);
    // Opens the session unless one is open or the device is unknown.
    void Open(int deviceId, int channel, int stream, int connectMode);
    void Close();
    void EnableAudio();
    void GetBitRate(int* kbps);

    bool IsEmpty();
    bool IsOpen() const { return m_session != nullptr; }

    // The live-media library's callbacks; user is the CPVDataRecv.
    static void StatusCallback(int status, void* user);
    static void DataCallback(const char* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh,
                             void* user);

    void OnStatus(int status);
    void OnData(const char* data, int length, uint32_t tag, uint32_t timeLow, uint32_t timeHigh);

private:
    CVMgrDevice& m_devices;
    void* m_session = nullptr;             // registry lock; null while closed
    CMutexLock m_consumerLock;             // guards m_consumers
    std::vector<CPVDataProc*> m_consumers; // joining order; reserved ahead
    std::atomic<int> m_lastStatus{kNoStatus};
};
