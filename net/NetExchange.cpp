#include "net/NetExchange.h"

#include "common/CommonHelpers.h"
#include "protocol/ReplyCheck.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kExchangeSocketBufferBytes = 512000;
// A reply of many megabytes is read in large pieces: one wait and one read
// per piece of what the socket holds, not per packet-sized slice.
constexpr size_t kReceivePieceBytes = 256 * 1024;
// A request body above this is sent from where the caller keeps it, behind
// a header sent apart, not copied into one packet first.
constexpr size_t kBodySentApartBytes = 64 * 1024;

// The request's header and body: one packet for a small body; else the
// header held back until the body follows it (one stream, full segments).
bool SendRequest(SOCKET socket, const ExchangeRequest& request, DWORD sendTimeoutMs, int wakeFd)
{
    if (request.bodyLength <= kBodySentApartBytes) {
        const std::vector<uint8_t> packet =
            BuildPacket(request.mainType, request.command, request.sessionId, request.sequence, request.extra,
                        request.body, request.bodyLength);
        return SendAll(socket, packet.data(), packet.size(), sendTimeoutMs, wakeFd) == static_cast<int>(packet.size());
    }
    if (!request.body || request.bodyLength > UINT32_MAX - kPacketHeaderBytes ||
        request.bodyLength > static_cast<size_t>(INT_MAX))
        return false;
    _IDNPacketHeader header{};
    BuildPacketHeader(&header, request.mainType, request.command,
                      static_cast<uint32_t>(kPacketHeaderBytes + request.bodyLength), request.sessionId,
                      request.sequence, request.extra);
    uint8_t head[kPacketHeaderBytes];
    static_assert(sizeof(header) == sizeof(head), "the header goes out as it is laid out");
    memcpy(head, &header, sizeof(head));
    return SendAll(socket, head, sizeof(head), sendTimeoutMs, wakeFd, true) == static_cast<int>(sizeof(head)) &&
           SendAll(socket, request.body, request.bodyLength, sendTimeoutMs, wakeFd) ==
               static_cast<int>(request.bodyLength);
}

// One chunk of the reply within receiveTimeoutMs of real waiting: the bytes
// received, 0 on time-out, wake, a closed peer or the end of the whole
// exchange's time. Waits in slices so the whole exchange's limit is looked
// at on the clock meanwhile.
int ReceiveChunk(SOCKET socket, uint8_t* chunk, size_t size, DWORD receiveTimeoutMs, DWORD startTick, DWORD totalMs,
                 int wakeFd)
{
    constexpr DWORD kSliceMs = 1000;
    DWORD waited = 0;
    for (;;) {
        if (totalMs != INFINITE && GetElapsedTicks(startTick) >= totalMs)
            return 0;
        const DWORD slice = totalMs == INFINITE ? receiveTimeoutMs : std::min(kSliceMs, receiveTimeoutMs - waited);
        const WaitResult result = WaitSocketOrWake(socket, false, wakeFd, slice);
        if (result == WaitResult::Ready)
            return RecvRaw(socket, chunk, size);
        if (result != WaitResult::Timeout)
            return 0;
        waited += slice;
        if (waited >= receiveTimeoutMs)
            return 0;
    }
}

} // namespace

int TcpExchange(SOCKET socket, const ExchangeRequest& request, ExchangeReply* reply, DWORD sendTimeoutMs,
                DWORD receiveTimeoutMs, int wakeFd)
{
    return TcpExchangeWithin(socket, request, reply, sendTimeoutMs, receiveTimeoutMs, 0, INFINITE, wakeFd);
}

int TcpExchangeWithin(SOCKET socket, const ExchangeRequest& request, ExchangeReply* reply, DWORD sendTimeoutMs,
                      DWORD receiveTimeoutMs, DWORD startTick, DWORD totalMs, int wakeFd)
{
    // The memory of the body the reply held last is the new body's (a
    // caller polling megabytes keeps its reply and the pages with it).
    std::vector<uint8_t> storage = std::move(reply->body);
    *reply = ExchangeReply{};
    reply->fault = ExchangeFault::Link;
    SetRecvBufferSize(socket, kExchangeSocketBufferBytes);
    SetSendBufferSize(socket, kExchangeSocketBufferBytes);
    if (!SendRequest(socket, request, sendTimeoutMs, wakeFd))
        return 1;

    CReplyAssembler assembler(request.replyCommand,
                              request.maxReplyBodyBytes ? request.maxReplyBodyBytes : kMaxReplyBodyBytes);
    assembler.SetBodySink(request.bodySink);
    assembler.SetBodyStorage(std::move(storage));
    std::vector<uint8_t> piece(kReceivePieceBytes);
    uint8_t* chunk = piece.data();
    while (assembler.State() == ReplyState::NeedMore) {
        const int n = ReceiveChunk(socket, chunk, piece.size(), receiveTimeoutMs, startTick, totalMs, wakeFd);
        if (n <= 0)
            return 1;
        assembler.Feed(chunk, static_cast<size_t>(n));
    }
    if (assembler.State() != ReplyState::Complete) {
        reply->fault = assembler.TooLarge() ? ExchangeFault::TooLarge : ExchangeFault::BadReply;
        return 1;
    }
    // Bytes already waiting behind the reply are more than it announced.
    if (WaitSocket(socket, false, 0) > 0) {
        const int extra = RecvRaw(socket, chunk, piece.size());
        if (extra > 0) {
            reply->fault = ExchangeFault::BadReply;
            return 1;
        }
    }
    reply->result = assembler.Result();
    reply->body = assembler.TakeBody();
    reply->fault = ExchangeFault::None;
    return 0;
}

int UdpExchange(SOCKET socket, const ExchangeRequest& request, ExchangeReply* reply, const char* host, int port,
                DWORD receiveTimeoutMs, int wakeFd)
{
    *reply = ExchangeReply{};
    reply->fault = ExchangeFault::Link;
    sockaddr_in server;
    if (!MakeAddress(host, port, &server))
        return 1;
    const std::vector<uint8_t> packet = BuildPacket(request.mainType, request.command, request.sessionId,
                                                    request.sequence, request.extra, request.body, request.bodyLength);
    if (SendToAddr(socket, packet.data(), packet.size(), server, 100, wakeFd) != static_cast<int>(packet.size()))
        return 1;
    // The first datagram from the server's address and port decides; any
    // other sender's is skipped without cutting the wait short.
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(receiveTimeoutMs);
    uint8_t datagram[kPacketBufferBytes];
    for (;;) {
        const auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
        if (WaitSocketOrWake(socket, false, wakeFd, static_cast<DWORD>(std::max<int64_t>(left, 0))) !=
            WaitResult::Ready)
            return 1;
        sockaddr_in from{};
        const int n = RecvFromRaw(socket, datagram, sizeof(datagram), &from);
        if (n < 0 && IgnoreUdpReset(socket, errno) != 0)
            return 1;
        if (n <= 0 || from.sin_addr.s_addr != server.sin_addr.s_addr || from.sin_port != server.sin_port)
            continue;
        if (!CheckUdpReply(datagram, static_cast<size_t>(n), request.replyCommand, &reply->result, &reply->body)) {
            reply->fault = ExchangeFault::BadReply;
            return 1;
        }
        reply->fault = ExchangeFault::None;
        return 0;
    }
}

int TcpRequest(const ExchangeRequest& request, ExchangeReply* reply, const char* host, int port, int wakeFd)
{
    *reply = ExchangeReply{};
    SOCKET socket = INVALID_SOCKET;
    if (ConnectTcpHost(&socket, host, port, 10000) != 0) {
        reply->fault = ExchangeFault::Link;
        return 1;
    }
    const int rc = TcpExchange(socket, request, reply, 10000, 15000, wakeFd);
    CloseSocket(socket);
    return rc;
}
