// The subscription protocol between our subscription library and the
// simulator, on the central-server envelope (see PROTOCOL.md).
//
// The client opens a TCP connection to the login server and sends packets
// of main type 5 (52-byte header and body); the server answers the
// subscription once with a packet, then sends only "@@@dc" frames: Data
// frames whose sub-header kind is the subscription kind, keep-alives and
// an Error frame before it closes.
//
// Pure byte functions shared by the library and the simulator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t kSubscribeMainType = 5;

enum SubscribeCommand : uint16_t {
    kSubscribeRequest = 1,    // client: u32 kind, u32 count, count entries
    kSubscribeReply = 2,      // server: result byte only
    kSubscribeSetDevices = 3, // client: u32 count, count entries; no answer
    kSubscribeKeepAlive = 5,  // client: no body; no answer
};

// Subscription kinds, also the kind of the Data frames that carry them.
enum SubscribeKind : uint32_t {
    kSubscribeRunning = 2,     // payload: one 132-byte running record
    kSubscribeAlarm = 3,       // payload: one alarm row (236, 236 + 1132, or a short form)
    kSubscribeTransparent = 4, // value: the sender's value; payload: id-no[32], then the data
};

// A device entry: id-no[32] (at most 31 bytes), u32 0.
constexpr size_t kSubscribeEntryBytes = 36;

// Largest payload of one Data frame (its length field is 16 bits).
constexpr size_t kSubscribeMaxPayload = 0xFFFF - 16;

std::vector<uint8_t> BuildSubscribeRequest(const char* sessionId, uint32_t kind, const void* entries, uint32_t count);
std::vector<uint8_t> BuildSetDevicesRequest(const char* sessionId, const void* entries, uint32_t count);
std::vector<uint8_t> BuildSubscribeKeepAlive(const char* sessionId);

// The server side: the id-no texts of a request body of kind 1 (after the
// u32 kind) or 3; false when the count reaches beyond the body.
bool ParseSubscribeEntries(const void* entries, size_t length, std::vector<std::string>* idNos);

// One Data frame of a subscription; empty when the payload is too long.
std::vector<uint8_t> BuildSubscribeFrame(uint32_t kind, uint32_t value, const void* payload, size_t length);
