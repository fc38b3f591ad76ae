// One live session of our live-media library: a TCP connection to the
// login server's media service that asks for one stream of a device
// channel and hands every frame to the registered data callback
// (PROTOCOL.md).
//
// Status through the message callback: 0 once frames flow; -2 when the
// server refuses, the connection cannot be made, breaks or stays silent;
// -9 when the device is offline or has no such channel. A failed session
// stays failed until it is stopped and started again.
//
// Threads: the public members run on the caller's thread; the callbacks
// run on the session's worker, one at a time, under the callback lock.
// Setting a callback takes that lock, so once SetDataCallback (or
// SetMessageCallback) has returned the old callback is never called
// again. Stop wakes the worker's socket waits and joins it.
#pragma once

#include "net/CWakeableThread.h"
#include "platform/livrane/LiveProtocol.h"
#include "platform/livrane/LivraneCallbacks.h"

#include <atomic>
#include <mutex>
#include <string>

// A non-blocking connect whose wait also ends on the wake pipe, so a stop
// never waits for a slow peer. INVALID_SOCKET when it fails or is woken.
SOCKET LiveConnectWake(const std::string& host, int port, int wakeFd, DWORD ms);

class CLiveSession {
public:
    CLiveSession(const char* idNo, int channel, int stream, int mode, int reserved);
    // A snapshot session: one picture file of the channel, in pieces at
    // file offsets; the end status (-12 complete, else the failure code)
    // goes to the message callback as it stands.
    struct SnapshotKind {};
    CLiveSession(SnapshotKind, const char* idNo, int channel);
    ~CLiveSession();
    CLiveSession(const CLiveSession&) = delete;
    CLiveSession& operator=(const CLiveSession&) = delete;

    void SetMessageCallback(void* user, LVR_LiveMsgCallback callback);
    void SetDataCallback(void* user, LVR_LiveDataCallback callback);
    void SetSnapshotDataCallback(void* user, LVR_SnapshotDataCallback callback);
    bool IsSnapshot() const { return m_snapshot; }
    // 0 when the worker started; 1 when it runs already.
    int Start();
    // 0 when a worker was stopped; 1 when none ran.
    int Stop();
    void EnableAudio();
    int BitRateKbps() const { return m_kbps.load(); }

    static constexpr DWORD kConnectMs = 10000;
    static constexpr DWORD kAnswerMs = 15000;
    static constexpr DWORD kSilenceMs = 15000;
    static constexpr DWORD kKeepAliveMs = 5000;

private:
    uint32_t Work();
    // The connection's life; returns the status it ended with.
    int RunConnection(SOCKET socket, const std::string& sessionId);
    int ReadAnswer(SOCKET socket);
    // Handles the packets parsed so far; false with *status set when the
    // stream ended.
    bool HandlePackets(int* status);
    void Report(int status);
    void CountBytes(size_t bytes);

    const LiveOpenRequest m_request;
    const bool m_snapshot = false;

    std::recursive_mutex m_callbackLock; // guards the four fields below; held while a callback runs
    void* m_msgUser = nullptr;
    LVR_LiveMsgCallback m_msgCallback = nullptr;
    void* m_dataUser = nullptr;
    LVR_LiveDataCallback m_dataCallback = nullptr;
    LVR_SnapshotDataCallback m_pieceCallback = nullptr;

    std::atomic<bool> m_audioWanted{false};
    std::atomic<int> m_kbps{0};

    // Worker only.
    bool m_audioSent = false;
    bool m_flowReported = false;
    DWORD m_rateStart = 0;
    uint64_t m_rateBytes = 0;
    CStreamPacketParser m_parser;

    CWakeableThread m_worker;
};
