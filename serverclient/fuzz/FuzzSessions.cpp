// Fuzz entry for the sessions: fuzzed server bytes go through the real
// session code over loopback sockets, from an in-process peer that plays
// the server (UDP and TCP on one port number) and a stranger (127.0.0.2).
//
// Input: byte 0 picks the session (login, command, download, poll,
// query), byte 1 its variant; the rest is a list of pieces, each a u16
// little-endian length and its bytes. A piece is one datagram (login and
// command channels) or one TCP write. Bit 15 of a length sends the
// datagram from the stranger; bit 14 writes the request's sequence number
// into it, so a fuzzed reply can name the pending command.
//
// Every session is bounded: the peer closes its TCP side after the last
// piece, a command ends with a well-formed reply from the server, and
// each wait for an outcome gives up after a second.
#include "serverclient/fuzz/FuzzSessions.h"

#include "net/NetSocket.h"
#include "protocol/PacketHeader.h"
#include "protocol/ReplyCheck.h"
#include "serverclient/include/VaderId.h"
#include "serverclient/src/BrevantGlobals.h"
#include "serverclient/src/CIDirLogin.h"
#include "serverclient/src/CIDirQueries.h"
#include "serverclient/src/CIDownConfig.h"
#include "serverclient/src/CIMngCmdMgr.h"
#include "serverclient/src/CIVSVehiStatus.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Caps the work of one input: bytes behind the 64th piece are dropped, as no session would get
// through them in bounded time.
constexpr size_t kMaxPieces = 64;
// The offsets count from the start of the whole packet. They must follow the layout of the header
// struct, because the code patches raw bytes there instead of going through its fields.
constexpr size_t kSequenceOffset = 46; // _IDNPacketHeader::sequence
constexpr size_t kResultOffset = 45;   // _IDNPacketHeader::result
// Lies beyond the header, in the body of a login reply, but is still counted from the datagram's
// first byte.
constexpr size_t kRedirectAddressOffset = 228;
constexpr int kOutcomeWaitMs = 1000;

struct Piece {
    // Matters for datagrams only; the TCP side has one connection and ignores it.
    bool fromStranger = false;
    // Takes effect only in a piece that holds at least a whole packet header; a shorter one goes
    // out as it is.
    bool withSequence = false;
    std::vector<uint8_t> bytes;
};

// Example: 03 40 AA BB CC gives the word 0x4003, so a three-byte piece with the sequence flag set.
// A length of zero is kept as an empty piece, and a single byte left at the end is ignored.
std::vector<Piece> SplitPieces(const uint8_t* data, size_t size)
{
    std::vector<Piece> pieces;
    size_t at = 0;
    while (at + 2 <= size && pieces.size() < kMaxPieces) {
        const uint16_t word = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
        at += 2;
        // The low 14 bits are the length, at most 16383. It is cut to what the input still holds,
        // so an exaggerated length takes the rest and ends the loop.
        const size_t length = std::min<size_t>(word & 0x3FFF, size - at);
        Piece piece;
        piece.fromStranger = word & 0x8000;
        piece.withSequence = word & 0x4000;
        piece.bytes.assign(data + at, data + at + length);
        pieces.push_back(std::move(piece));
        at += length;
    }
    return pieces;
}

// Waits for a flag a callback sets.
class CDone {
public:
    // The flag changes under the mutex, so a waiter that has just tested it and is about to sleep
    // cannot miss the wake-up.
    void Set()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
    }
    // Returns at once if Set came first, and false on time-out. The flag is never cleared, so each
    // outcome needs an object of its own.
    bool Wait(int ms = kOutcomeWaitMs)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_done; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
};

// Takes the address in host order and converts it here. Port 0 lets the system pick a free one.
SOCKET BindUdp(uint32_t hostOrderAddress, uint16_t port)
{
    SOCKET s = INVALID_SOCKET;
    if (CreateUdpSocket(&s) != 0)
        return INVALID_SOCKET;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        CloseSocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// The server and the stranger, made once per process.
class CPeer {
public:
    // The system picks a free UDP port, then TCP tries the same number. If TCP cannot have it,
    // both start again with a new port, up to 20 times.
    bool Open()
    {
        for (int attempt = 0; attempt < 20 && m_listener == INVALID_SOCKET; ++attempt) {
            // Drops the UDP socket of the attempt before, whose port number was taken on TCP. On
            // the first round there is nothing to close.
            Close();
            m_udp = BindUdp(INADDR_LOOPBACK, 0);
            if (m_udp == INVALID_SOCKET)
                return false;
            m_port = LocalPort(m_udp);
            m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(m_port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const int on = 1;
            // Lets the bind succeed although earlier connections on this port number still linger
            // in TIME_WAIT.
            setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
            if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
                listen(m_listener, 8) != 0) {
                close(m_listener);
                // The loop condition tests this value, so resetting it is what brings on the next
                // attempt.
                m_listener = INVALID_SOCKET;
            }
        }
        // Without a second loopback address the stranger sends from another port.
        m_stranger = BindUdp(0x7F000002, 0);
        if (m_stranger == INVALID_SOCKET)
            m_stranger = BindUdp(INADDR_LOOPBACK, 0);
        // The UDP socket needs no test here: the loop returns as soon as it cannot be made.
        return m_listener != INVALID_SOCKET && m_stranger != INVALID_SOCKET;
    }
    // Marks each socket invalid after closing it, so a second call does nothing; Open relies on
    // that between its attempts.
    void Close()
    {
        for (SOCKET* s : {&m_udp, &m_listener, &m_stranger}) {
            if (*s != INVALID_SOCKET)
                CloseSocket(*s);
            *s = INVALID_SOCKET;
        }
    }
    int Port() const { return m_port; }

    // The next datagram a client sends to the server (empty on time-out).
    std::vector<uint8_t> ReceiveRequest(sockaddr_in* from)
    {
        uint8_t buffer[kPacketBufferBytes];
        const int n = RecvFromWait(m_udp, buffer, sizeof(buffer), from, kOutcomeWaitMs);
        return n > 0 ? std::vector<uint8_t>(buffer, buffer + n) : std::vector<uint8_t>();
    }
    // The sequence is copied in the byte order it had in the request, without conversion. The
    // patch goes into a copy, so the piece itself stays as the input gave it.
    void SendDatagram(const Piece& piece, uint16_t sequence, const sockaddr_in& to)
    {
        std::vector<uint8_t> bytes = piece.bytes;
        if (piece.withSequence && bytes.size() >= kPacketHeaderBytes)
            memcpy(bytes.data() + kSequenceOffset, &sequence, 2);
        SendToAddr(piece.fromStranger ? m_stranger : m_udp, bytes.data(), bytes.size(), to, 50);
    }
    // The peer outlives a single input. A datagram left in its queue would be taken by the next
    // ReceiveRequest as the new session's request.
    void Drain()
    {
        uint8_t buffer[kPacketBufferBytes];
        while (RecvFromWait(m_udp, buffer, sizeof(buffer), nullptr, 0) > 0) {
        }
    }

    // Serves up to `connections` TCP connections one after another: reads
    // the request, writes every piece, closes its side and waits for the
    // client to close. Returns when done or after a second without a client.
    void ServeTcp(const std::vector<Piece>& pieces, int connections)
    {
        for (int c = 0; c < connections; ++c) {
            // A client that never connects must not block this thread, since WithTcpPeer joins it
            // after the session.
            if (WaitSocket(m_listener, false, kOutcomeWaitMs) <= 0)
                return;
            const SOCKET client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            ServeOne(client, pieces);
            CloseSocket(client);
        }
    }

private:
    static void ServeOne(SOCKET client, const std::vector<Piece>& pieces)
    {
        // The whole request first, so closing never resets unread bytes.
        uint8_t head[kPacketHeaderBytes];
        size_t got = 0;
        // TCP may hand over the header in several parts, so the loop collects it until it is
        // whole.
        while (got < sizeof(head)) {
            const int n = RecvWait(client, head + got, sizeof(head) - got, kOutcomeWaitMs);
            if (n <= 0)
                return;
            got += static_cast<size_t>(n);
        }
        _IDNPacketHeader header;
        memcpy(&header, head, sizeof(header));
        // The total length includes the header. One that is not larger counts as no body, where a
        // plain subtraction would wrap to a huge size.
        size_t body = header.totalLength > kPacketHeaderBytes ? header.totalLength - kPacketHeaderBytes : 0;
        uint8_t sink[4096];
        while (body > 0) {
            const int n = RecvWait(client, sink, std::min(body, sizeof(sink)), kOutcomeWaitMs);
            if (n <= 0)
                return;
            body -= static_cast<size_t>(n);
        }
        for (const Piece& piece : pieces) {
            std::vector<uint8_t> bytes = piece.bytes;
            if (piece.withSequence && bytes.size() >= kPacketHeaderBytes)
                memcpy(bytes.data() + kSequenceOffset, &header.sequence, 2);
            // A short write means the client has gone or stopped reading, so the remaining pieces
            // are pointless.
            if (!bytes.empty() && SendAll(client, bytes.data(), bytes.size(), 200) != static_cast<int>(bytes.size()))
                return;
        }
        // Closes only the sending direction: the client sees the end of the stream behind the last
        // piece, while this side can still read until the client closes.
        shutdown(client, SHUT_WR);
        while (RecvWait(client, sink, sizeof(sink), kOutcomeWaitMs) > 0) {
        }
    }

    SOCKET m_udp = INVALID_SOCKET;
    SOCKET m_listener = INVALID_SOCKET;
    SOCKET m_stranger = INVALID_SOCKET;
    int m_port = 0;
};

CPeer* g_peer = nullptr;

// If Open fails, g_peer stays null and the next input tries again. The library is pointed at the
// peer only once its port is known.
CPeer* Peer()
{
    if (!g_peer) {
        auto peer = std::make_unique<CPeer>();
        if (!peer->Open())
            return nullptr;
        g_peer = peer.release();
        // A process-wide setting of the library, which FuzzSessionsShutdown puts back.
        SetReconnectCount(1);
        VADERID_SetRealServer("127.0.0.1", g_peer->Port(), VADERID_REAL_SERVER_ACCESS);
        VADERID_MCStartWork();
    }
    return g_peer;
}

// ---- Login -----------------------------------------------------------------

void FuzzLogin(CPeer& peer, uint8_t variant, std::vector<Piece> pieces)
{
    CIDirLogin login;
    LoginTimings timings;
    // Short waits keep a login brief, as a fuzz run repeats it for many inputs.
    timings.pollMs = 1;
    timings.replyWaitMs = 20;
    timings.sendWaitMs = 100;
    login.SetTimings(timings);
    CDone reported;
    login.SetStatusCallback(&reported, [](int, void* user) { static_cast<CDone*>(user)->Set(); });
    // Reads the whole reported length, so a length larger than the body shows up under a memory
    // checker.
    login.SetDataCallback(nullptr, [](int, const void* body, int length, void*) {
        volatile uint8_t sum = 0;
        for (int i = 0; i < length; ++i)
            sum = sum + static_cast<const uint8_t*>(body)[i];
    });
    if (login.Login("127.0.0.1", peer.Port(), "zuq", "admin", "123456", true, variant & 1) != 0)
        return;
    sockaddr_in client{};
    const std::vector<uint8_t> request = peer.ReceiveRequest(&client);
    if (request.size() >= kPacketHeaderBytes) {
        uint16_t sequence;
        memcpy(&sequence, request.data() + kSequenceOffset, 2);
        for (Piece& piece : pieces) {
            // A redirect goes back to the peer: host names are never looked up.
            if (piece.bytes.size() > kRedirectAddressOffset && piece.bytes[kResultOffset] == 8) {
                constexpr char kPeerAddress[] = "127.0.0.1";
                // The text with its terminator takes 10 bytes, so a piece of 230 bytes grows to
                // 238; a longer piece keeps its size.
                piece.bytes.resize(std::max(piece.bytes.size(), kRedirectAddressOffset + sizeof(kPeerAddress)));
                // The terminator is copied too, so fuzzed bytes behind it cannot lengthen the
                // address.
                memcpy(piece.bytes.data() + kRedirectAddressOffset, kPeerAddress, sizeof(kPeerAddress));
            }
            peer.SendDatagram(piece, sequence, client);
        }
        reported.Wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // notices behind the reply
    }
    login.Logout();
    // Comes after Logout, so that datagrams sent while logging out are removed as well.
    peer.Drain();
}

// ---- Commands ----------------------------------------------------------------

void OnCommand(_IDNMngCmdMsg* message, void* user)
{
    // The callback owns the message and gives it back before it wakes FuzzCommand.
    VADERID_MCReleaseMsg(message);
    static_cast<CDone*>(user)->Set();
}

void FuzzCommand(CPeer& peer, uint8_t variant, const std::vector<Piece>& pieces)
{
    CDone done;
    // Stays null for the commands that take no handle, and the release at the end is then skipped.
    VADERID_HANDLE handle = nullptr;
    int rc = 1;
    switch (variant % 6) {
    case 0:
        rc = VADERID_MCReadDevStatus("10001", &done, OnCommand);
        break;
    case 1:
        rc = VADERID_MCReadMotionParam("10001", 1, &done, OnCommand, &handle);
        break;
    case 2:
        rc = VADERID_MCReadNetFlowStatistics("10001", &done, OnCommand, &handle);
        break;
    case 3: {
        _tagJT808ConfigData config{};
        rc = VADERID_MCConfigData_808("10001", &config, &done, OnCommand, &handle);
        break;
    }
    case 4:
        rc = VADERID_MCSendText("10001", "fuzz", &done, OnCommand);
        break;
    default:
        rc = VADERID_MCChangeUsrPwd("old", "new", &done, OnCommand, &handle);
        break;
    }
    sockaddr_in client{};
    // Only a command that started has sent a request; after a refusal, waiting for one would waste
    // a second.
    const std::vector<uint8_t> request = rc == 0 ? peer.ReceiveRequest(&client) : std::vector<uint8_t>();
    if (request.size() >= kPacketHeaderBytes) {
        uint16_t sequence;
        memcpy(&sequence, request.data() + kSequenceOffset, 2);
        for (const Piece& piece : pieces)
            peer.SendDatagram(piece, sequence, client);
        // The server's own reply ends the command whatever came before.
        _IDNPacketHeader header;
        // Main type and command come from the request itself, so the closing reply fits whichever
        // command the variant chose.
        ReadPacketHeader(request.data(), request.size(), &header);
        Piece end;
        end.bytes =
            BuildPacket(header.mainType, static_cast<uint16_t>(header.command + 1), nullptr, sequence, 0, nullptr, 0);
        // Both flags of this piece are false: it leaves from the server's socket, unpatched, with
        // the sequence BuildPacket was given.
        peer.SendDatagram(end, sequence, client);
        done.Wait();
    }
    if (handle)
        VADERID_MCReleaseHandle(handle);
}

// ---- TCP sessions ------------------------------------------------------------

// Runs the session on this thread while the peer serves it on another.
template <typename Session>
void WithTcpPeer(CPeer& peer, const std::vector<Piece>& pieces, int connections, Session session)
{
    // The listener is already listening, so a client that connects before this thread accepts
    // simply waits in the backlog.
    std::thread server([&] { peer.ServeTcp(pieces, connections); });
    session();
    // The thread uses the caller's pieces and the shared listener, so it must end before the next
    // input begins.
    server.join();
}

// Other kinds leave the flag alone; a download that reports neither of these runs into the
// time-out of Wait.
void OnConfig(int kind, const void*, void* user)
{
    if (kind == 2 || kind == 3)
        static_cast<CDone*>(user)->Set();
}

void FuzzDownload(CPeer& peer, uint8_t variant, const std::vector<Piece>& pieces)
{
    // The device list is fetched by one call, without a CIDownConfig object to start and stop, so
    // it is handled apart.
    if (variant % 6 == 0) {
        WithTcpPeer(peer, pieces, 1, [] {
            VADERID_DEVDownDevList(
                0, 0, nullptr, [](int, const void*, void*) {}, 0);
        });
        return;
    }
    std::unique_ptr<CIDownConfig> down;
    switch (variant % 6) {
    case 1:
        down = std::make_unique<CIDownConfigDev>();
        break;
    case 2:
        down = std::make_unique<CIDownConfigArmShield>();
        break;
    case 3:
        down = std::make_unique<CIDownConfigMapTab>();
        break;
    case 4:
        down = std::make_unique<CIDownConfigStudentInfo>();
        break;
    default: {
        auto last = std::make_unique<CIDownConfigLastStatusInfo>();
        char idNos[64] = "10001";
        // The ids sit in slots of 32 bytes: the second starts at offset 32, and the 6 bytes
        // include its terminator. The initializer has zeroed the rest.
        memcpy(idNos + 32, "10002", 6);
        last->SetDevices(idNos, 2);
        down = std::move(last);
        break;
    }
    }
    CDone done;
    down->SetCallback(&done, OnConfig);
    WithTcpPeer(peer, pieces, 1, [&] {
        down->Start();
        done.Wait();
        // Stops before the join, because the peer may still be waiting for the client to close its
        // end.
        down->Stop();
    });
}

void FuzzPoll(CPeer& peer, const std::vector<Piece>& pieces)
{
    CIVSVehiStatus status;
    char idNos[64] = "10001";
    memcpy(idNos + 32, "10002", 6);
    status.SetDevices(idNos, 2);
    status.SetStatusCallback(&status, [](const _IDNVehicleRunning*, const uint8_t*, int, void*) {});
    status.SetOnlineCallback(&status, [](const _tagVehicleOnline*, int, void*) {});
    // The status poll and the online poll, one connection each.
    WithTcpPeer(peer, pieces, 2, [&] { status.Start(); });
    // Both connections have been served or given up by now, as WithTcpPeer has joined the peer's
    // thread.
    status.Stop();
}

void FuzzQuery(CPeer& peer, uint8_t variant, const std::vector<Piece>& pieces)
{
    CIDirAlarmQuery query(1, 50, variant & 1);
    CDone done;
    // Any message ends the wait, whatever its values, so a query that fails finishes as quickly as
    // one that succeeds.
    query.SetMsgCallback(&done, [](int, int, void* user) { static_cast<CDone*>(user)->Set(); });
    query.SetDataCallback(&done, [](const void* row, int length, void*) {
        volatile uint8_t sum = 0;
        for (int i = 0; i < length; ++i)
            sum = sum + static_cast<const uint8_t*>(row)[i];
    });
    const uint32_t types[] = {2, 5};
    const VADERID_SYSTEMTIME begin{2024, 1, 1, 1, 0, 0, 0, 0};
    const VADERID_SYSTEMTIME end{2024, 1, 1, 2, 0, 0, 0, 0};
    WithTcpPeer(peer, pieces, 1, [&] {
        query.StartQuery("10001", 1, types, 2, &begin, &end);
        done.Wait();
    });
    query.StopClose();
}

} // namespace

int FuzzSessionsOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    CPeer* peer = Peer();
    if (!peer)
        return 0;
    const std::vector<Piece> pieces = SplitPieces(data + 2, size - 2);
    // The remainder makes every first byte valid: 7 picks the download, just as 2 does.
    switch (data[0] % 5) {
    case 0:
        FuzzLogin(*peer, data[1], pieces);
        break;
    case 1:
        FuzzCommand(*peer, data[1], pieces);
        break;
    case 2:
        FuzzDownload(*peer, data[1], pieces);
        break;
    case 3:
        FuzzPoll(*peer, pieces);
        break;
    default:
        FuzzQuery(*peer, data[1], pieces);
        break;
    }
    return 0;
}

// The library stops before the peer's sockets close. With g_peer null again, a later input would
// build a new peer.
void FuzzSessionsShutdown()
{
    VADERID_UnInitialize();
    SetReconnectCount(3); // the library's default
    if (g_peer)
        g_peer->Close();
    delete g_peer;
    g_peer = nullptr;
}

#ifdef FUZZ_SESSIONS_MAIN
// The entry point libFuzzer looks for, built only on request so that other programs can call
// FuzzSessionsOneInput themselves.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzSessionsOneInput(data, size);
}
#endif
