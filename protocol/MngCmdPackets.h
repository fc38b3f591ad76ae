// The device commands of the command channel (UDP, one datagram each way).
//
// Each of the 22 command kinds has a main type and command; its reply is
// the command + 1 and carries the server's result byte and, for four
// kinds, an answer of a fixed length. The table below drives the client's
// reply recognition, the simulator's dispatch and the tests.
//
// Pure byte functions shared by the client library and the simulator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct MngCmdKindInfo {
    int kind; // 1-22
    uint8_t mainType;
    uint16_t command;   // the reply is command + 1
    size_t bodyBytes;   // fixed body size, or the size before a u32 list
    size_t answerBytes; // the answer a reply carries, 0 for none
    const char* name;   // the command's class name
};

constexpr int kMngCmdKindCount = 22;
extern const MngCmdKindInfo kMngCmdKinds[kMngCmdKindCount];
// Null for a kind outside 1-22.
const MngCmdKindInfo* FindMngCmdKind(int kind);
// The kind of a request (main type, command); null when none matches.
const MngCmdKindInfo* FindMngCmdKindByRequest(uint8_t mainType, uint16_t command);

// Whether a datagram of this main type and command is a reply the command
// channel takes.
bool IsMngCmdReply(uint8_t mainType, uint16_t command);

// A command packet (header and body) fits one 1460-byte datagram.
constexpr size_t kMngCmdMaxBodyBytes = 1460 - 52;

// What the simulator reads from a command body: the device it concerns
// (the id-no text at offset 0) or the u32 device ids of a list command.
struct MngCmdRequest {
    const MngCmdKindInfo* info = nullptr;
    std::string idNo;          // empty for commands without one device
    std::vector<uint32_t> ids; // device ids of the list kinds 16, 18, 19, 21
};
// False when the body is shorter than its kind's layout or its list count
// reaches beyond it.
bool ParseMngCmdRequest(uint8_t mainType, uint16_t command, const void* body, size_t length, MngCmdRequest* request);
