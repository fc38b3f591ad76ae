/*
 * Patches results into finished reply packets, and discards a client's frames until the connection
 * ends.
 */
#include "simserver/SimDataConnection.h"

#include "protocol/PacketHeader.h"
#include "protocol/ReplyCheck.h"

std::vector<uint8_t> SimDataReply(uint16_t command, uint8_t result, const void* body, size_t length)
{
    auto packet = BuildPacket(kMainDataServer, command, nullptr, 0, 0, body, length);
    packet[45] = result; // the server's result byte
    return packet;
}

void SimDrainUntilClosed(SOCKET client, int wakeFd)
{
    CSimFrameReader reader(client, wakeFd);
    // Poll also returns true on a timeout, so a silent client keeps this waiting.
    while (reader.Poll(200, [](const CAVParse::Frame& f) { return f.type != kFrameStop; })) {
    }
}
