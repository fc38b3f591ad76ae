// Base of every session that receives from a data server: device
// configuration download, file download, server playback and the search of
// recordings on the vehicle.
//
// The thread asks the login server for a data server over UDP (addressing),
// opens a TCP connection to it with the download block, then handles the
// frames it sends: Data, PlaybackRecord, End and Error, with keep-alives.
// A lost connection is opened again (the derived session updates its block
// to resume) up to the reconnect count.
//
// Messages (SessionMsgCallback): (1, code) once when the session fails,
// (3, 0) at the end of the data, and what the derived session adds.
//
// Threads: setters, Start, Stop and delete on the caller's thread; the
// frame handlers and every callback on the session thread, each callback
// pair under its own lock.
#pragma once

#include "common/CBaseThread.h"
#include "common/CMutexLock.h"
#include "protocol/CAVParse.h"
#include "protocol/DataServerPackets.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/src/CSessionSocket.h"

#include <atomic>

class CIDataRecv {
public:
    CIDataRecv();
    virtual ~CIDataRecv();
    CIDataRecv(const CIDataRecv&) = delete;
    CIDataRecv& operator=(const CIDataRecv&) = delete;

    int SetMsgCallback(void* user, SessionMsgCallback function);
    int SetDataCallback(void* user, SessionDataCallback function);
    int SetRecordCallback(void* user, PlaybackDataCallback function);
    // 1 while the thread runs; else starts it, 0.
    int Start();
    // 1 when nothing ran; else stops the thread, closing every connection
    // it opens meanwhile, 0.
    int Stop();
    bool IsRunning() const { return m_thread.IsRunning(); }

    static constexpr DWORD kOpenTimeoutMs = 10000;
    static constexpr DWORD kSilenceMs = 60000;
    static constexpr DWORD kKeepAliveMs = 4000;
    static constexpr DWORD kReopenDelayMs = 1000;
    static constexpr DWORD kAddressingDelayMs = 500;

protected:
    virtual void BeforeReconnect() {}
    // A Data frame: its {value, kind} sub-header and payload.
    virtual void OnDataFrame(const uint8_t* subHeader, const uint8_t* data, size_t length);
    // A PlaybackRecord frame: its 48-byte sub-header and the media data.
    virtual void OnRecordFrame(const uint8_t* subHeader, const uint8_t* data, size_t length);

    void PostMsg(int type, int value);
    void PostData(const void* data, int length, int offset);
    void PostRecord(const uint8_t* subHeader, const void* data, int length);
    // Ends the session after the derived session reported its failure: the
    // loop leaves without another attempt and without another message.
    void EndWithReported();
    bool IsStopping() const { return m_thread.WaitStopEvent(0); }
    bool HasEnded() const { return m_ended; }
    bool IsReceiving() const { return m_started && m_socket.IsOpen(); }
    CSessionSocket& Socket() { return m_socket; }

    DownloadBlock m_block{}; // written before Start and in BeforeReconnect

private:
    enum class LoopEnd { Done, Retry, Reported };

    uint32_t ThreadMain();
    int Open();
    LoopEnd ReceiveLoop(int* code);
    LoopEnd HandleFrames(int* code);

    CMutexLock m_msgLock, m_dataLock, m_recordLock;
    SessionMsgCallback m_msgFn = nullptr;
    void* m_msgUser = nullptr;
    SessionDataCallback m_dataFn = nullptr;
    void* m_dataUser = nullptr;
    PlaybackDataCallback m_recordFn = nullptr;
    void* m_recordUser = nullptr;

    CBaseThread m_thread;
    CAVParse m_parse;
    CSessionSocket m_socket;
    DataServerRecord m_server{};
    std::atomic<bool> m_started{false}; // receiving from the data server
    std::atomic<bool> m_ended{false};   // End or a reported Error seen
    bool m_reported = false;            // session thread only
};

// The addressing exchange of every data-server session: asks the login
// server (UDP) for a data server for the block. 0 with the record filled;
// the mapped code of a refusal (not retried); failCode when no exchange
// succeeded within the reconnect count (each failure waits 500 ms). A stop
// ends it early with failCode.
int AskDataServer(uint32_t direction, const void* block, size_t blockLength, int failCode, const char* logName,
                  const CBaseThread& thread, int wakeFd, DataServerRecord* record);
