// Base of every session that sends to a data server: file uploads, the
// device upgrade order and the device configuration set.
//
// The thread asks the login server for a data server (addressing), opens a
// send connection with the upload block, moves to the resume offset the
// data server gives, sends the derived session's pieces (at most 4096
// bytes each, one Data frame at a time) and an End frame, and hands every
// frame the server sends to OnServerFrame until the session is finished.
// A lost connection is opened again, up to the reconnect count.
//
// Messages (SessionMsgCallback): (1, code), (2, 0) done, (3, percent).
// Threads: as CIDataRecv.
#pragma once

#include "common/CBaseThread.h"
#include "common/CMutexLock.h"
#include "protocol/CAVParse.h"
#include "protocol/DataServerPackets.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/src/CSessionSocket.h"

#include <atomic>
#include <vector>

// Percent done of a transfer, in 64-bit arithmetic; 0 for a total of 0.
int PercentDone(uint64_t done, uint64_t total);

class CIDataSend {
public:
    CIDataSend();
    virtual ~CIDataSend();
    CIDataSend(const CIDataSend&) = delete;
    CIDataSend& operator=(const CIDataSend&) = delete;

    int SetMsgCallback(void* user, SessionMsgCallback function);
    // 0 while the thread runs (refused); else starts it and returns 1.
    int Start();
    // Sets the finished flag; 0 when nothing ran, else stops the thread
    // and returns 1.
    int Stop();
    bool IsRunning() const { return m_thread.IsRunning(); }
    // The u32 at 0 of the data-server record.
    uint32_t ServerValue() const;

    static constexpr size_t kPieceBytes = 4096;
    static constexpr DWORD kOpenTimeoutMs = 10000;
    static constexpr DWORD kSilenceMs = 60000;
    static constexpr DWORD kKeepAliveMs = 5000;

protected:
    // Moves to the resume offset that the data server gave; false when the
    // data has no such offset (the upload then fails).
    virtual bool SeekTo(uint32_t offset);
    // The next piece of at most *length bytes into buffer; false when
    // there is no more data (the End frame follows).
    virtual bool ReadNextPiece(uint8_t* buffer, size_t* length, uint32_t* value, uint32_t* offset);
    // A frame from the server: its type and the bytes after the 8-byte
    // frame header.
    virtual void OnServerFrame(uint8_t type, const uint8_t* body, size_t length);

    void PostMsg(int type, int value);
    void Finish() { m_finished = true; }

    UploadBlock m_block{}; // written before Start

private:
    uint32_t ThreadMain();
    int Open(uint32_t* resumeOffset);
    int WorkLoop();
    bool SendPending();
    int ReceiveFrames();

    CMutexLock m_msgLock;
    SessionMsgCallback m_msgFn = nullptr;
    void* m_msgUser = nullptr;
    CBaseThread m_thread;
    CAVParse m_parse;
    CSessionSocket m_socket;
    DataServerRecord m_server{};
    std::atomic<bool> m_finished{false};
    // The frame being sent and how much of it went out (session thread).
    std::vector<uint8_t> m_sendFrame;
    size_t m_sendDone = 0;
    bool m_endSent = false;
    DWORD m_lastSend = 0;
    DWORD m_lastReceive = 0;
};
