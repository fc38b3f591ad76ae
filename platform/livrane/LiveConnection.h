// The steps every session of the live-media library takes alike on its
// connection to the media server: reading the answer to its open request
// and receiving stream bytes while it waits for its stop or a wake.
//
// On the session's worker thread only.
#pragma once

#include "net/CWakeableThread.h"
#include "net/NetSocket.h"
#include "platform/livrane/LiveProtocol.h"

#include <cstdint>

// Reads the answer to an open request within answerMs: 0 accepted, -9 the
// device is offline or has no such channel, -2 anything else (another
// command, a stop, a time-out, a broken connection).
int ReadLiveOpenAnswer(SOCKET socket, CWakeableThread& worker, uint16_t expectedCommand, DWORD answerMs);

enum class LiveReceive {
    Idle,     // nothing came within the wait (or the worker was woken)
    Received, // bytes were added to the parser
    Failed,   // the connection broke or stayed silent for silenceMs
};

// Waits up to waitMs for the socket or a wake and adds what arrived to the
// parser. *lastReceive is the tick of the last bytes; *received their count.
LiveReceive ReceiveLiveBytes(SOCKET socket, CWakeableThread& worker, DWORD waitMs, DWORD silenceMs,
                             CStreamPacketParser* parser, DWORD* lastReceive, size_t* received);

// The code an end-of-stream packet carries in its first four bytes; -2 when
// its body is shorter.
int32_t StreamEndCode(const CStreamPacketParser::Packet& packet);
