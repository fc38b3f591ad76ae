// The process-wide command manager: one UDP socket and one thread that
// number each device command, keep it until its reply, resend it, give up
// after a time and report every outcome once as an _IDNMngCmdMsg.
//
// A command is sent at once by the export that creates it. The manager
// thread receives the replies (waiting up to 200 ms each turn) and every
// 2000 ms walks the pending commands: a command not yet answered is sent
// again when 5000 ms passed since its last send and it has sends left, and
// is delivered with code 23 once 12000 ms passed after its last send.
// Times compare GetTickCount() values, so tests drive them with a fake
// clock.
//
// Replies count only from where their command was sent (the server's
// address and port): anything else is dropped, counted and logged, so a
// host that guesses a sequence number cannot answer in the server's name.
// The socket gets a receive buffer sized for bursts, and each time it is
// readable the thread reads every queued datagram.
//
// A reply whose result byte is 0 but whose body is not the record its kind
// keeps is delivered with kBadReply, never as a success with a zero answer.
//
// Outcomes go to the command's own callback, else to the global one (when
// its user pointer is set too). Callbacks run on the manager thread
// without the manager's lock held: a callback may release its message or
// its handle from inside.
//
// References: the send reference (held by the message once delivered),
// the caller's handle, and a short one while a delivery runs. A command
// is freed as soon as its last reference goes.
//
// Threads: the exports may be called from any thread; the pending map,
// the sequence counter and the lists of live commands and messages are
// guarded by m_lock.
#pragma once

#include "common/CMutexLock.h"
#include "net/CWakeableThread.h"
#include "net/NetSocket.h"
#include "serverclient/include/VaderId.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

class CIMngCmd;

class CIMngCmdMgr {
public:
    static constexpr DWORD kReceiveWaitMs = 200;
    static constexpr DWORD kPassPeriodMs = 2000;
    static constexpr DWORD kResendAfterMs = 5000;
    static constexpr DWORD kTimeoutAfterMs = 12000;
    static constexpr int kNoAnswer = 23;
    static constexpr int kBadReply = 9; // a reply that cannot be read
    // The receive buffer asked for; the kernel may grant less.
    static constexpr int kReceiveBufferBytes = 1 << 20;
    // Datagrams read in one go before the thread looks at its passes.
    static constexpr int kMaxDrainPerTurn = 4096;

    // Created on first use; DeleteInstance stops and frees it.
    static CIMngCmdMgr* GetInstance();
    static void DeleteInstance();

    ~CIMngCmdMgr();

    // 1 when the thread already runs or cannot start; else 0.
    int StartWork();
    // Stops the thread and closes the socket. Commands still pending are
    // dropped unless a message or the caller's handle holds them. 0.
    int StopWork();
    void RegMsgCB(void* user, MngCmdMsgCallback function);

    // Takes the command: 23 when no login is established (the command is
    // freed); else numbers, queues and sends it and returns 0. handle, when
    // given, receives the command handle, held until MCReleaseHandle.
    int Send(std::unique_ptr<CIMngCmd> command, VADERID_HANDLE* handle);
    // 0; 1 for a message the manager did not hand out (or already freed).
    int ReleaseMsg(_IDNMngCmdMsg* message);
    // Clears the command's own callback and drops the caller's reference.
    // 0 (also for null or an unknown handle).
    int ReleaseHandle(VADERID_HANDLE handle);

    // For tests: commands alive and messages not yet released.
    size_t LiveCommandCount();
    size_t LiveMessageCount();
    // Datagrams dropped because another host (or port) than the server's
    // sent them, since the manager was created.
    uint64_t StrangerDropCount() const { return m_strangerDrops.load(); }
    // Every datagram the thread has read.
    uint64_t ReceivedDatagramCount() const { return m_received.load(); }
    // The receive buffer the kernel granted at StartWork (0: none yet).
    int ReceiveBufferBytes() const { return m_receiveBufferBytes.load(); }

private:
    CIMngCmdMgr();

    uint32_t Work();
    // Reads every datagram queued on the socket (up to kMaxDrainPerTurn).
    void Drain(uint8_t* buffer, size_t size);
    void HandleDatagram(const uint8_t* data, size_t length, const sockaddr_in& from);
    void LogStrangerDrops();
    void Pass();
    bool AssignSequence(CIMngCmd* command);
    // One send of the command's packet to the resolved server address (none:
    // the address did not resolve, the send is counted all the same).
    // Under m_lock.
    void SendPacket(CIMngCmd* command, const sockaddr_in* target);
    // The count, time and target of a send, under m_lock.
    void NoteSend(CIMngCmd* command, const sockaddr_in* target);
    // The datagram onto the socket, under m_sendLock (with or without m_lock).
    void SendDatagram(const uint8_t* packet, size_t length, const sockaddr_in& target);
    void Deliver(CIMngCmd* command, int code);
    void DropRef(CIMngCmd* command);
    void FreeCommand(CIMngCmd* command);
    void CloseDescriptor();

    CWakeableThread m_worker;
    // Written by Start/StopWork under m_lock and m_sendLock while the thread
    // is stopped; read by the thread, and by sends under m_sendLock (taken
    // after m_lock where both are held, never the other way round).
    SOCKET m_socket = INVALID_SOCKET;
    std::mutex m_sendLock;

    CMutexLock m_lock;
    std::map<uint16_t, CIMngCmd*> m_pending;       // by sequence number
    std::unordered_set<CIMngCmd*> m_commands;      // every live command
    std::unordered_set<_IDNMngCmdMsg*> m_messages; // handed out, not released
    void* m_user = nullptr;
    MngCmdMsgCallback m_callback = nullptr;
    uint16_t m_sequence = 0;
    DWORD m_lastPassTick = 0;
    sockaddr_in m_serverEndpoint{}; // where the last command went

    std::atomic<uint64_t> m_strangerDrops{0};
    std::atomic<uint64_t> m_received{0};
    std::atomic<int> m_receiveBufferBytes{0};
    // Manager thread only: drops already logged, the last stranger seen.
    uint64_t m_loggedDrops = 0;
    sockaddr_in m_lastStranger{};
};
