/*
 * Runs one live or snapshot stream on a worker. Work connects to the address of the login state,
 * sends the open request, reads the answer and then stays in RunConnection, which receives bytes,
 * feeds the parser and lets HandlePackets pass media or snapshot pieces to the callbacks. The
 * callbacks and their user pointers are shared with the setters under m_callbackLock. An end that
 * was not asked for by Stop is reported as a status through the message callback.
 */
#include "platform/livrane/CLiveSession.h"

#include "base/TickClock.h"
#include "platform/livrane/LiveConnection.h"
#include "platform/livrane/Livrane.h"
#include "protocol/PacketHeader.h"
#include "protocol/WireBytes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Connects without blocking so that wakeFd can cut the wait short. The caller owns the returned
// socket; on failure it is closed here.
SOCKET LiveConnectWake(const std::string& host, int port, int wakeFd, DWORD ms)
{
    sockaddr_in address;
    if (!MakeAddress(host.c_str(), port, &address))
        return INVALID_SOCKET;
    const SOCKET s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return INVALID_SOCKET;
    int rc = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    // A socket that turns ready has only finished trying, so SO_ERROR tells whether it connected.
    // A timeout or a wake leaves rc at -1.
    if (rc != 0 && errno == EINPROGRESS && WaitSocketOrWake(s, true, wakeFd, ms) == WaitResult::Ready) {
        int error = 0;
        socklen_t len = sizeof(error);
        getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &len);
        rc = error == 0 ? 0 : -1;
    }
    if (rc != 0) {
        close(s);
        return INVALID_SOCKET;
    }
    SetRecvBufferSize(s, 1 << 20);
    return s;
}

namespace {

// A partly sent packet counts as a failure, as the stream could not be continued after it.
bool SendPacket(SOCKET socket, const std::vector<uint8_t>& bytes, int wakeFd)
{
    return SendAll(socket, bytes.data(), bytes.size(), 5000, wakeFd) == static_cast<int>(bytes.size());
}

} // namespace

// The id is cut at 31 bytes and a null one becomes empty; at most 31 bytes are read, so a
// full-length id needs no terminator.
CLiveSession::CLiveSession(const char* idNo, int channel, int stream, int mode, int reserved)
    : m_request{idNo ? std::string(idNo, strnlen(idNo, 31)) : std::string(), static_cast<uint32_t>(channel),
                static_cast<uint32_t>(stream), static_cast<uint32_t>(mode), static_cast<uint32_t>(reserved)}
{
}

// m_snapshot selects the open request, the expected reply and the packet handling for the whole
// life of the object.
CLiveSession::CLiveSession(SnapshotKind, const char* idNo, int channel)
    : m_request{idNo ? std::string(idNo, strnlen(idNo, 31)) : std::string(), static_cast<uint32_t>(channel), 0, 0, 0},
      m_snapshot(true)
{
}

// The worker runs on this object's members, so it has to end before they are destroyed.
CLiveSession::~CLiveSession()
{
    Stop();
}

// Callbacks run with this lock held, so a call from another thread waits for a running one and the
// old pair is not used afterwards.
void CLiveSession::SetMessageCallback(void* user, LVR_LiveMsgCallback callback)
{
    std::lock_guard lock(m_callbackLock);
    m_msgUser = user;
    m_msgCallback = callback;
}

// Both data callbacks share m_dataUser; setting one clears the other, which would otherwise be
// called with a user pointer not meant for it.
void CLiveSession::SetDataCallback(void* user, LVR_LiveDataCallback callback)
{
    std::lock_guard lock(m_callbackLock);
    m_dataUser = user;
    m_dataCallback = callback;
    m_pieceCallback = nullptr;
}

void CLiveSession::SetSnapshotDataCallback(void* user, LVR_SnapshotDataCallback callback)
{
    std::lock_guard lock(m_callbackLock);
    m_dataUser = user;
    m_pieceCallback = callback;
    m_dataCallback = nullptr;
}

// A running session counts as started and is left alone.
int CLiveSession::Start()
{
    if (m_worker.IsRunning())
        return 1;
    return m_worker.Start([this] { return Work(); });
}

int CLiveSession::Stop()
{
    return m_worker.Stop();
}

// Only notes the wish and wakes the worker, which does the sending itself. Asked for before the
// connection is up, it is sent once RunConnection starts.
void CLiveSession::EnableAudio()
{
    m_audioWanted = true;
    m_worker.Wake();
}

void CLiveSession::Report(int status)
{
    std::lock_guard lock(m_callbackLock);
    if (m_msgCallback)
        m_msgCallback(status, m_msgUser);
}

void CLiveSession::CountBytes(size_t bytes)
{
    m_rateBytes += bytes;
    const DWORD elapsed = GetElapsedTicks(m_rateStart);
    // Bits per millisecond equal kilobits per second: 250000 bytes in 1000 ms give 2000. The
    // one-second minimum also keeps the divisor from being zero.
    if (elapsed >= 1000) {
        m_kbps = static_cast<int>(m_rateBytes * 8 / elapsed);
        m_rateBytes = 0;
        m_rateStart = GetTickCount();
    }
}

uint32_t CLiveSession::Work()
{
    // State of the previous run is cleared so the session can start again; m_audioWanted is kept,
    // so audio is requested anew on the next connection.
    m_audioSent = false;
    m_flowReported = false;
    m_parser.Reset();
    m_kbps = 0;
    char address[80] = {};
    char sessionId[40] = {};
    int port = 0, linkType = 0;
    IRP_GetLoginState(address, &port, sessionId, &linkType);
    const SOCKET socket = LiveConnectWake(address, port, m_worker.WakeFd(), kConnectMs);
    if (socket == INVALID_SOCKET) {
        // A connect cut short by Stop is no failure and is not reported.
        if (!m_worker.WaitStopEvent(0))
            Report(-2);
        return 0;
    }
    // Stays -2 when the open request cannot be sent; otherwise the answer and then the
    // connection's end replace it.
    int status = -2;
    const std::vector<uint8_t> open =
        m_snapshot ? BuildSnapshotOpenRequest(sessionId, static_cast<uint8_t>(linkType),
                                              SnapshotOpenRequest{m_request.idNo, m_request.channel})
                   : BuildLiveOpenRequest(sessionId, static_cast<uint8_t>(linkType), m_request);
    if (SendPacket(socket, open, m_worker.WakeFd())) {
        status = ReadAnswer(socket);
        if (status == 0)
            status = RunConnection(socket, sessionId);
    }
    close(socket);
    if (!m_worker.WaitStopEvent(0))
        Report(status);
    m_kbps = 0;
    return 0;
}

int CLiveSession::ReadAnswer(SOCKET socket)
{
    return ReadLiveOpenAnswer(socket, m_worker, m_snapshot ? kSnapshotOpenReply : kLiveOpenReply, kAnswerMs);
}

// Returns the status that ended the stream, or 0 when Stop ended it, in which case Work reports
// nothing.
int CLiveSession::RunConnection(SOCKET socket, const std::string& sessionId)
{
    DWORD lastReceive = GetTickCount();
    DWORD lastKeepAlive = GetTickCount();
    m_rateStart = GetTickCount();
    m_rateBytes = 0;
    while (!m_worker.WaitStopEvent(0)) {
        if (m_audioWanted && !m_audioSent) {
            m_audioSent = true;
            if (!SendPacket(socket, BuildLiveEnableAudio(sessionId.c_str()), m_worker.WakeFd()))
                return -2;
        }
        if (GetElapsedTicks(lastKeepAlive) >= kKeepAliveMs) {
            lastKeepAlive = GetTickCount();
            if (!SendPacket(socket, BuildLiveKeepAlive(sessionId.c_str()), m_worker.WakeFd()))
                return -2;
        }
        size_t received = 0;
        const LiveReceive step =
            ReceiveLiveBytes(socket, m_worker, 100, kSilenceMs, &m_parser, &lastReceive, &received);
        if (step == LiveReceive::Failed)
            return -2;
        // Going round again lets the stop, audio and keep-alive checks run while no data arrives.
        if (step == LiveReceive::Idle)
            continue;
        CountBytes(received);
        int status = 0;
        if (!HandlePackets(&status))
            return status;
    }
    return 0;
}

// Handles every packet the parser has ready. False means the stream ended and status is set; true
// leaves status untouched.
bool CLiveSession::HandlePackets(int* status)
{
    CStreamPacketParser::Packet packet;
    while (m_parser.Next(&packet)) {
        if (packet.type == kStreamEnd) {
            // A snapshot passes on any code but 0, which becomes -2. A live stream passes on only
            // -9, so -5 would be reported as -2.
            const int32_t value = StreamEndCode(packet);
            if (m_snapshot)
                *status = value == 0 ? -2 : value; // complete (-12) or the device's failure code
            else
                *status = value == -9 ? -9 : -2;
            return false;
        }
        if (m_snapshot) {
            if (packet.type != kStreamSnapshotPiece || packet.bodyLength < 8)
                continue;
            // The body starts with offset and length, 8 bytes in all; the size check above keeps
            // bodyLength - 8 from wrapping. A body of 108 bytes can carry a piece of at most 100.
            // The offset limit is there because the callback takes an int.
            const uint32_t offset = GetU32(packet.body, 0);
            const uint32_t length = GetU32(packet.body, 4);
            // A piece that does not fit its packet is not handed on.
            if (length > packet.bodyLength - 8 || offset > static_cast<uint32_t>(INT32_MAX))
                continue;
            std::lock_guard lock(m_callbackLock);
            if (m_pieceCallback)
                m_pieceCallback(reinterpret_cast<const char*>(packet.body + 8), static_cast<int>(length),
                                static_cast<int>(offset), m_dataUser);
            continue;
        }
        if (packet.type != kStreamMedia)
            continue; // keep-alive, or a type of a later version
        // Status 0 is reported once per connection, at the first media packet rather than at the
        // accepted open. Report takes m_callbackLock itself, so it runs before the lock below.
        if (!m_flowReported) {
            m_flowReported = true;
            Report(0);
        }
        std::lock_guard lock(m_callbackLock);
        if (m_dataCallback)
            m_dataCallback(reinterpret_cast<const char*>(packet.frame), static_cast<int>(packet.frameLength),
                           packet.tag, packet.timeLow, packet.timeHigh, m_dataUser);
    }
    return true;
}
