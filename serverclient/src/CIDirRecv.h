// Base of every query session: a handle with its own thread that connects
// to the current server of the login, sends one request, receives Data
// frames of rows until an End frame, keeps the connection alive and
// reports the outcome through its message callback: (1, code) on failure,
// (3, 0) when every row was delivered.
//
// Threads: the open, callback setters, Start, stops and delete come from
// the caller's thread; ConnectAndRequest, OnRecord and the callbacks run on
// the session thread. The message callback runs under m_msgLock; row
// callbacks of the derived queries run without a lock of this class.
#pragma once

#include "common/CBaseThread.h"
#include "common/CMutexLock.h"
#include "protocol/CAVParse.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/src/CSessionSocket.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CIDirRecv {
public:
    CIDirRecv();
    // Stops the thread and closes the connection.
    virtual ~CIDirRecv();
    CIDirRecv(const CIDirRecv&) = delete;
    CIDirRecv& operator=(const CIDirRecv&) = delete;

    int SetMsgCallback(void* user, QueryMsgCallback function);
    // 1 while the thread runs; else clears the end flag, resets the
    // splitter, starts the thread and returns 0.
    int Start();
    // 1 when no thread runs; else closes the connection, waits for the
    // thread and returns 0.
    int StopWait();
    // 0 when no thread runs; else stops the thread (closing every
    // connection it opens meanwhile) and returns 1.
    int StopClose();
    bool IsRunning() const { return m_thread.IsRunning(); }

    // Timings of the session.
    static constexpr DWORD kSendTimeoutMs = 10000;  // also the connect time-out
    static constexpr DWORD kReplyTimeoutMs = 12000; // the 52-byte reply header
    static constexpr DWORD kSilenceMs = 60000;
    static constexpr DWORD kKeepAliveMs = 3000;

protected:
    // One attempt: connect and send the request. On failure code is the
    // error to report and retry says whether another attempt may help.
    virtual bool ConnectAndRequest(int* code, int* retry);
    // A Data frame: its 8-byte sub-header and the record after it.
    virtual void OnRecord(const uint8_t* subHeader, const uint8_t* record, size_t length);
    virtual bool IsFinished() { return false; }

    // The common attempt of every query: connect to the current server,
    // send the request and read the 52-byte reply whose command must be
    // replyCommand. A non-zero result byte refuses without retry.
    bool SendRequest(const std::vector<uint8_t>& request, uint16_t replyCommand, int* code, int* retry);
    void PostMsg(int type, int code);
    bool IsStopping() const;

    std::atomic<bool> m_ended{false}; // set by an End frame (session thread)

private:
    uint32_t ThreadMain();
    bool Attempts();
    void ReceiveLoop();
    void HandleFrames();
    void StopThreadClosing();

    CMutexLock m_msgLock; // guards the message callback pair
    QueryMsgCallback m_msgFn = nullptr;
    void* m_msgUser = nullptr;
    CSessionSocket m_socket;
    CBaseThread m_thread;
    CAVParse m_parse; // frame splitter, session thread only
    DWORD m_lastKeepAlive = 0;
    DWORD m_lastReceive = 0;
};
