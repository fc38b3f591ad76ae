#include "NetExchange.h"

#include "ReplyCheck.h"

namespace {
constexpr int kExchangeSocketBufferBytes = 512000;
} // namespace

int TcpExchange(SOCKET socket, const ExchangeRequest& request, ExchangeReply* reply, DWORD sendTimeoutMs,
                DWORD receiveTimeoutMs, int wakeFd)
{
    *reply = ExchangeReply{};
    SetRecvBufferSize(socket, kExchangeSocketBufferBytes);
    SetSendBufferSize(socket, kExchangeSocketBufferBytes);
    const std::vector<uint8_t> packet = BuildPacket(request.mainType, request.command, request.sessionId,
                                                    request.sequence, request.extra, request.body, request.bodyLength);
    if (SendAll(socket, packet.data(), packet.size(), sendTimeoutMs, wakeFd) != static_cast<int>(packet.size()))
        return 1;

    CReplyAssembler assembler(request.replyCommand);
    uint8_t chunk[kPacketBufferBytes];
    while (assembler.State() == ReplyState::NeedMore) {
        const int n = RecvWait(socket, chunk, sizeof(chunk), receiveTimeoutMs, wakeFd);
        if (n <= 0)
            return 1;
        assembler.Feed(chunk, static_cast<size_t>(n));
    }
    if (assembler.State() != ReplyState::Complete)
        return 1;
    // Bytes already waiting behind the reply are more than it announced.
    if (WaitSocket(socket, false, 0) > 0) {
        const int extra = RecvRaw(socket, chunk, sizeof(chunk));
        if (extra > 0)
            return 1;
    }
    reply->result = assembler.Result();
    reply->body = assembler.TakeBody();
    return 0;
}

int UdpExchange(SOCKET socket, const ExchangeRequest& request, ExchangeReply* reply, const char* host, int port,
                DWORD receiveTimeoutMs, int wakeFd)
{
    *reply = ExchangeReply{};
    const std::vector<uint8_t> packet = BuildPacket(request.mainType, request.command, request.sessionId,
                                                    request.sequence, request.extra, request.body, request.bodyLength);
    if (SendToHost(socket, packet.data(), packet.size(), host, port, 100, wakeFd) != static_cast<int>(packet.size()))
        return 1;
    uint8_t datagram[kPacketBufferBytes];
    const int n = RecvFromWait(socket, datagram, sizeof(datagram), nullptr, receiveTimeoutMs, wakeFd);
    if (n <= 0)
        return 1;
    return CheckUdpReply(datagram, static_cast<size_t>(n), request.replyCommand, &reply->result, &reply->body) ? 0 : 1;
}

int TcpRequest(const ExchangeRequest& request, ExchangeReply* reply, const char* host, int port, int wakeFd)
{
    *reply = ExchangeReply{};
    SOCKET socket = INVALID_SOCKET;
    if (ConnectTcpHost(&socket, host, port, 10000) != 0)
        return 1;
    const int rc = TcpExchange(socket, request, reply, 10000, 15000, wakeFd);
    CloseSocket(socket);
    return rc;
}
