// UDP peers a test plays: the server on 127.0.0.1, and strangers that
// send from another loopback address (127.0.0.2) or another port.
#pragma once

#include "net/NetSocket.h"
#include "protocol/PacketHeader.h"
#include "protocol/ReplyCheck.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdint>
#include <vector>

// A UDP socket bound to hostOrder:0 (127.0.0.1 unless told otherwise).
class CUdpPeer {
public:
    explicit CUdpPeer(uint32_t hostOrderAddress = INADDR_LOOPBACK)
    {
        CreateUdpSocket(&m_socket);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(hostOrderAddress);
        m_bound = bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~CUdpPeer() { CloseSocket(m_socket); }
    CUdpPeer(const CUdpPeer&) = delete;
    CUdpPeer& operator=(const CUdpPeer&) = delete;

    bool Bound() const { return m_bound; }
    int Port() const { return LocalPort(m_socket); }
    // Where the last datagram came from.
    const sockaddr_in& From() const { return m_from; }
    // The next datagram within ms; empty on time-out.
    std::vector<uint8_t> Receive(int ms)
    {
        uint8_t buffer[1460];
        const int n = RecvFromWait(m_socket, buffer, sizeof(buffer), &m_from, ms);
        return n > 0 ? std::vector<uint8_t>(buffer, buffer + n) : std::vector<uint8_t>();
    }
    // The reply a server gives to a request: command + 1, the request's
    // sequence, this result byte and body.
    static std::vector<uint8_t> ReplyTo(const std::vector<uint8_t>& request, uint8_t result,
                                        const std::vector<uint8_t>& body = {})
    {
        _IDNPacketHeader header;
        ReadPacketHeader(request.data(), request.size(), &header);
        std::vector<uint8_t> packet =
            BuildPacket(header.mainType, header.command + 1, nullptr, header.sequence, 0, body.data(), body.size());
        packet[45] = result;
        return packet;
    }
    void Reply(const std::vector<uint8_t>& request, uint8_t result, const std::vector<uint8_t>& body = {})
    {
        SendTo(ReplyTo(request, result, body), m_from);
    }
    bool SendTo(const std::vector<uint8_t>& packet, const sockaddr_in& to)
    {
        return SendToAddr(m_socket, packet.data(), packet.size(), to, 200) > 0;
    }

private:
    SOCKET m_socket = INVALID_SOCKET;
    bool m_bound = false;
    sockaddr_in m_from{};
};

constexpr uint32_t kStrangerAddress = 0x7F000002; // 127.0.0.2, host order
