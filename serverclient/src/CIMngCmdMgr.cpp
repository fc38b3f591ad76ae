#include "serverclient/src/CIMngCmdMgr.h"

#include "base/TickClock.h"
#include "common/CAutoLock.h"
#include "common/CommonHelpers.h"
#include "protocol/MngCmdPackets.h"
#include "protocol/PacketHeader.h"
#include "serverclient/src/BrevantGlobals.h"
#include "serverclient/src/CIDirLogin.h"
#include "serverclient/src/CIMngCmd.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

namespace {
std::mutex g_instanceMutex;
CIMngCmdMgr* g_instance = nullptr;

bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}
} // namespace

CIMngCmdMgr* CIMngCmdMgr::GetInstance()
{
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    if (!g_instance)
        g_instance = new CIMngCmdMgr();
    return g_instance;
}

void CIMngCmdMgr::DeleteInstance()
{
    CIMngCmdMgr* instance = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_instanceMutex);
        instance = g_instance;
    }
    // The worker is stopped outside the instance lock: a reply callback it
    // is still running may give its message back (VADERID_MCReleaseMsg asks
    // for the instance), and joining it under the lock would wait for ever.
    if (instance)
        instance->StopWork();
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    if (g_instance == instance) {
        delete g_instance;
        g_instance = nullptr;
    }
}

CIMngCmdMgr::CIMngCmdMgr()
{
    OpenBrevantDebugLog();
}

CIMngCmdMgr::~CIMngCmdMgr()
{
    StopWork();
    CAutoLock lock(&m_lock);
    for (CIMngCmd* command : m_commands)
        delete command;
    for (_IDNMngCmdMsg* message : m_messages)
        delete message;
    m_commands.clear();
    m_messages.clear();
    m_pending.clear();
    lock.Unlock();
}

int CIMngCmdMgr::StartWork()
{
    if (m_worker.IsRunning())
        return 1;
    {
        // A send on the caller's thread reads the socket under the send lock.
        CAutoLock lock(&m_lock);
        std::lock_guard<std::mutex> guard(m_sendLock);
        if (m_socket == INVALID_SOCKET) {
            if (CreateUdpSocket(&m_socket) != 0)
                return 1;
            // Replies of a whole fleet may arrive at once, strays among them.
            m_receiveBufferBytes = SetLargeRecvBuffer(m_socket, kReceiveBufferBytes);
        }
    }
    m_lastPassTick = GetTickCount();
    if (m_worker.Start([this] { return Work(); }) != 0) {
        CloseDescriptor();
        return 1;
    }
    return 0;
}

// Taken out under the lock before it is closed, so a send on another
// thread never writes to a descriptor closed (and perhaps reused) meanwhile.
void CIMngCmdMgr::CloseDescriptor()
{
    SOCKET socket;
    {
        CAutoLock lock(&m_lock);
        std::lock_guard<std::mutex> guard(m_sendLock);
        socket = m_socket;
        m_socket = INVALID_SOCKET;
    }
    if (socket != INVALID_SOCKET)
        CloseSocket(socket);
}

int CIMngCmdMgr::StopWork()
{
    m_worker.Stop();
    CloseDescriptor();
    // Pending commands will get no outcome now: their send reference goes,
    // and those nobody holds are freed.
    CAutoLock lock(&m_lock);
    std::vector<CIMngCmd*> pending;
    for (auto& [sequence, command] : m_pending)
        pending.push_back(command);
    m_pending.clear();
    for (CIMngCmd* command : pending) {
        command->m_delivered = true;
        DropRef(command);
    }
    return 0;
}

void CIMngCmdMgr::RegMsgCB(void* user, MngCmdMsgCallback function)
{
    CAutoLock lock(&m_lock);
    m_user = user;
    m_callback = function;
}

bool CIMngCmdMgr::AssignSequence(CIMngCmd* command)
{
    // After a wrap, numbers still pending are skipped.
    for (int tries = 0; tries < 0x10000; ++tries) {
        ++m_sequence;
        if (!m_pending.count(m_sequence)) {
            command->m_sequence = m_sequence;
            m_pending[m_sequence] = command;
            if (m_pending.size() == 1)
                m_worker.Wake(); // asleep for a pass period: passes come every kReceiveWaitMs again
            return true;
        }
    }
    return false;
}

int CIMngCmdMgr::Send(std::unique_ptr<CIMngCmd> owned, VADERID_HANDLE* handle)
{
    const LoginServerInfo target = CurrentLoginServer();
    if (!target.loggedIn)
        return kNoAnswer;
    CIMngCmd* command = owned.get();
    command->m_maxSends = (command->Kind() == 6 || command->Kind() == 15) ? 1 : GetReconnectCount();
    // The packet: body by the kind, then the header in front of it.
    const size_t bodyLength = command->FillBody(command->m_packet + kPacketHeaderBytes);
    command->m_packetLength = kPacketHeaderBytes + bodyLength;
    sockaddr_in address;
    const bool resolved = MakeAddress(target.address.c_str(), target.port, &address);
    // The datagram goes out after the lock is let go: a send on loopback
    // runs the receiver's side of the stack too, and the manager thread
    // delivering replies meanwhile would wait for it. The bytes are copied
    // first, since the command may be freed (StopWork) once the lock is free.
    uint8_t packet[sizeof(command->m_packet)];
    size_t packetLength = 0;
    {
        CAutoLock lock(&m_lock);
        if (!AssignSequence(command))
            return kNoAnswer;
        owned.release();
        m_commands.insert(command);
        command->m_refs = 1; // the send reference
        if (handle) {
            *handle = command;
            command->m_handleHeld = true;
            ++command->m_refs;
        }
        _IDNPacketHeader header{};
        BuildPacketHeader(&header, command->MainType(), command->Command(),
                          static_cast<uint32_t>(command->m_packetLength), target.sessionId.c_str(), command->m_sequence,
                          0);
        memcpy(command->m_packet, &header, sizeof(header));
        // Counted as sent now: a reply can come only after the send below,
        // and a resend pass looks at the count and the time under the lock.
        NoteSend(command, resolved ? &address : nullptr);
        packetLength = command->m_packetLength;
        memcpy(packet, command->m_packet, packetLength);
    }
    if (resolved)
        SendDatagram(packet, packetLength, address);
    return 0;
}

void CIMngCmdMgr::NoteSend(CIMngCmd* command, const sockaddr_in* target)
{
    if (target)
        command->m_target = m_serverEndpoint = *target;
    ++command->m_sends;
    command->m_lastSendTick = GetTickCount();
}

void CIMngCmdMgr::SendDatagram(const uint8_t* packet, size_t length, const sockaddr_in& target)
{
    std::lock_guard<std::mutex> guard(m_sendLock);
    if (m_socket != INVALID_SOCKET)
        SendToAddr(m_socket, packet, length, target, 200);
}

void CIMngCmdMgr::SendPacket(CIMngCmd* command, const sockaddr_in* target)
{
    NoteSend(command, target);
    if (target)
        SendDatagram(command->m_packet, command->m_packetLength, *target);
}

uint32_t CIMngCmdMgr::Work()
{
    uint8_t buffer[kPacketBufferBytes];
    while (!m_worker.WaitStopEvent(0)) {
        // With no command waiting for its reply a pass has nothing to resend
        // or time out: the thread sleeps until a datagram, a new command
        // (which wakes it) or the stop, and passes once a pass period.
        bool idle;
        {
            CAutoLock lock(&m_lock);
            idle = m_pending.empty();
        }
        const WaitResult waited =
            WaitSocketOrWake(m_socket, false, m_worker.WakeFd(), idle ? kPassPeriodMs : kReceiveWaitMs);
        if (waited == WaitResult::Woken)
            m_worker.Drain(); // a new command; the stop's flag is set before its wake
        else if (waited == WaitResult::Ready)
            Drain(buffer, sizeof(buffer));
        if (GetElapsedTicks(m_lastPassTick) >= kPassPeriodMs) {
            m_lastPassTick = GetTickCount();
            Pass();
        }
    }
    return 0;
}

void CIMngCmdMgr::Drain(uint8_t* buffer, size_t size)
{
    for (int i = 0; i < kMaxDrainPerTurn; ++i) {
        sockaddr_in from{};
        const int received = RecvFromRaw(m_socket, buffer, size, &from);
        if (received < 0) {
            if (IgnoreUdpReset(m_socket, errno) != 0)
                return;
            continue; // a reset reported once: the queue goes on
        }
        if (received == 0)
            return; // nothing more queued (or an empty datagram)
        ++m_received;
        HandleDatagram(buffer, static_cast<size_t>(received), from);
    }
}

void CIMngCmdMgr::HandleDatagram(const uint8_t* data, size_t length, const sockaddr_in& from)
{
    _IDNPacketHeader header;
    CIMngCmd* command = nullptr;
    int code = 0;
    {
        CAutoLock lock(&m_lock);
        if (!SameEndpoint(from, m_serverEndpoint)) {
            ++m_strangerDrops; // not where the commands go
            m_lastStranger = from;
            return;
        }
        if (!IsValidPacket(data, length) || !ReadPacketHeader(data, length, &header) ||
            !IsMngCmdReply(header.mainType, header.command))
            return;
        auto it = m_pending.find(header.sequence);
        if (it == m_pending.end())
            return; // unknown, or already answered or timed out
        command = it->second;
        if (!SameEndpoint(from, command->m_target)) {
            ++m_strangerDrops; // the server changed since this command went out
            m_lastStranger = from;
            return;
        }
        if (command->Command() + 1 != header.command || command->MainType() != header.mainType)
            return; // a reply to another kind under a reused number
        m_pending.erase(it);
        const bool readable = command->TakeAnswer(data + kPacketHeaderBytes, length - kPacketHeaderBytes);
        // A refusal keeps its own code; a success must carry its record.
        code = MapServerResult(header.result);
        if (code == 0 && !readable)
            code = kBadReply;
        command->m_answered = true;
        command->m_delivered = true;
        ++command->m_refs; // held while the delivery runs
    }
    Deliver(command, code);
}

// One line per pass at most, however many strays came meanwhile.
void CIMngCmdMgr::LogStrangerDrops()
{
    const uint64_t drops = m_strangerDrops.load();
    if (drops == m_loggedDrops)
        return;
    char sender[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &m_lastStranger.sin_addr, sender, sizeof(sender));
    DebugPrintA(0, "CIMngCmdMgr: dropped %llu replies from other hosts than the server (last %s:%d)",
                static_cast<unsigned long long>(drops - m_loggedDrops), sender, ntohs(m_lastStranger.sin_port));
    m_loggedDrops = drops;
}

void CIMngCmdMgr::Pass()
{
    LogStrangerDrops();
    std::vector<CIMngCmd*> timedOut;
    // The server's address is looked up once per pass, at the first resend.
    std::optional<sockaddr_in> target;
    bool resolved = false;
    {
        CAutoLock lock(&m_lock);
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            CIMngCmd* command = it->second;
            const DWORD sinceSend = GetElapsedTicks(command->m_lastSendTick);
            if (command->m_sends < command->m_maxSends) {
                if (sinceSend >= kResendAfterMs) {
                    if (!resolved) {
                        resolved = true;
                        const LoginServerInfo server = CurrentLoginServer();
                        sockaddr_in address;
                        if (MakeAddress(server.address.c_str(), server.port, &address))
                            target = address;
                    }
                    SendPacket(command, target ? &*target : nullptr);
                }
                ++it;
            } else if (sinceSend >= kTimeoutAfterMs) {
                command->m_delivered = true;
                ++command->m_refs; // held while the delivery runs
                timedOut.push_back(command);
                it = m_pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (CIMngCmd* command : timedOut)
        Deliver(command, kNoAnswer);
}

void CIMngCmdMgr::Deliver(CIMngCmd* command, int code)
{
    auto* message = new _IDNMngCmdMsg{};
    command->FillMessage(message, code);
    {
        CAutoLock lock(&m_lock);
        m_messages.insert(message);
    }
    // The message takes over the send reference.
    bool delivered = command->CallOwnCallback(message);
    if (!delivered) {
        m_lock.Lock();
        void* user = m_user;
        MngCmdMsgCallback callback = m_callback;
        m_lock.Unlock();
        if (callback && user) {
            callback(message, user);
            delivered = true;
        }
    }
    CAutoLock lock(&m_lock);
    if (!delivered) {
        m_messages.erase(message);
        delete message;
        DropRef(command); // the send reference
    }
    DropRef(command); // the delivery's own
}

void CIMngCmdMgr::DropRef(CIMngCmd* command)
{
    if (--command->m_refs <= 0)
        FreeCommand(command);
}

void CIMngCmdMgr::FreeCommand(CIMngCmd* command)
{
    auto it = m_pending.find(command->m_sequence);
    if (it != m_pending.end() && it->second == command)
        m_pending.erase(it);
    m_commands.erase(command);
    delete command;
}

int CIMngCmdMgr::ReleaseMsg(_IDNMngCmdMsg* message)
{
    CAutoLock lock(&m_lock);
    if (!message || !m_messages.erase(message))
        return 1;
    auto* command = static_cast<CIMngCmd*>(message->command);
    delete message;
    if (m_commands.count(command))
        DropRef(command);
    return 0;
}

int CIMngCmdMgr::ReleaseHandle(VADERID_HANDLE handle)
{
    auto* command = static_cast<CIMngCmd*>(handle);
    {
        CAutoLock lock(&m_lock);
        if (!command || !m_commands.count(command) || !command->m_handleHeld)
            return 0;
        command->m_handleHeld = false; // the caller's reference is ours to drop now
    }
    // The caller's reference keeps the command alive while its callback
    // pair is cleared; the command's lock is taken without the manager's,
    // so a delivery running on the manager thread cannot deadlock with us.
    command->ClearCallback();
    CAutoLock lock(&m_lock);
    DropRef(command);
    return 0;
}

size_t CIMngCmdMgr::LiveCommandCount()
{
    CAutoLock lock(&m_lock);
    return m_commands.size();
}

size_t CIMngCmdMgr::LiveMessageCount()
{
    CAutoLock lock(&m_lock);
    return m_messages.size();
}
