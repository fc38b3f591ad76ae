/*
 * Moves bytes from a session's socket to its worker in waits that a stop or a wake can end.
 * ReadLiveOpenAnswer runs once, before ReceiveLiveBytes is called in a loop to feed the session's
 * packet parser; StreamEndCode then reads the code from an end packet that the parser returned.
 */
#include "platform/livrane/LiveConnection.h"

#include "base/TickClock.h"
#include "protocol/PacketHeader.h"

#include <cstring>

int ReadLiveOpenAnswer(SOCKET socket, CWakeableThread& worker, uint16_t expectedCommand, DWORD answerMs)
{
    uint8_t head[kPacketHeaderBytes];
    size_t got = 0;
    const DWORD start = GetTickCount();
    // Only the header's bytes are read, so stream data right behind the answer stays in the socket
    // for the parser. The time limit covers the whole header: bytes that trickle in do not restart
    // it.
    while (got < sizeof(head)) {
        if (worker.WaitStopEvent(0) || GetElapsedTicks(start) >= answerMs)
            return -2;
        const WaitResult wait = WaitSocketOrWake(socket, false, worker.WakeFd(), 100);
        if (wait == WaitResult::Woken)
            worker.Drain(); // a request of the session's own; a stop is seen at the loop's head
        if (wait != WaitResult::Ready)
            continue;
        const int n = RecvRaw(socket, head + got, sizeof(head) - got);
        if (n <= 0)
            return -2;
        got += static_cast<size_t>(n);
    }
    _IDNPacketHeader reply;
    if (!ReadPacketHeader(head, sizeof(head), &reply) || reply.mainType != kLiveMainType ||
        reply.command != expectedCommand || reply.totalLength != kPacketHeaderBytes)
        return -2;
    if (reply.result == kLiveOffline)
        return -9;
    return reply.result == kLiveAccepted ? 0 : -2;
}

LiveReceive ReceiveLiveBytes(SOCKET socket, CWakeableThread& worker, DWORD waitMs, DWORD silenceMs,
                             CStreamPacketParser* parser, DWORD* lastReceive, size_t* received)
{
    *received = 0;
    const WaitResult wait = WaitSocketOrWake(socket, false, worker.WakeFd(), waitMs);
    if (wait == WaitResult::Woken) {
        worker.Drain();
        return LiveReceive::Idle;
    }
    // Only received bytes move *lastReceive, so quiet waits add up: with waits of 100 ms and a
    // limit of 15000, about 150 in a row end in Failed.
    if (wait == WaitResult::Timeout)
        return GetElapsedTicks(*lastReceive) >= silenceMs ? LiveReceive::Failed : LiveReceive::Idle;
    if (wait == WaitResult::Error)
        return LiveReceive::Failed;
    // The two parser calls may be evaluated in either order: the free space already counts the
    // bytes that WriteSpace reclaims.
    const int n = RecvRaw(socket, parser->WriteSpace(), parser->WriteSpaceBytes());
    if (n <= 0)
        return LiveReceive::Failed; // closed or failed (a readable socket never gives EAGAIN here)
    *lastReceive = GetTickCount();
    parser->Commit(static_cast<size_t>(n));
    *received = static_cast<size_t>(n);
    return LiveReceive::Received;
}

int32_t StreamEndCode(const CStreamPacketParser::Packet& packet)
{
    int32_t value = -2;
    // Copied as bytes, since the body may start at an unaligned address.
    if (packet.bodyLength >= 4)
        memcpy(&value, packet.body, 4);
    return value;
}
