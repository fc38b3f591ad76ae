// The login channel (UDP, main type 1): the 472-byte login request, the
// login reply with its session id or redirect, and the bare datagrams of
// keep-alive, logout and notices. Used by the client library and by the
// simulator, so both read and write the same bytes.
#pragma once

#include "protocol/PacketHeader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum LoginCommand : uint16_t {
    kLoginRequest = 1,
    kLoginReply = 2,
    kLoginLogout = 3,
    kLoginKeepAlive = 5,
    kLoginServerEnded = 6,
    kLoginNotice7 = 7,
    kLoginNotice7Answer = 8,
    kLoginNotice11 = 11,
    kLoginNotice11Answer = 12,
    kLoginDevListChanged = 13,
    kLoginDevListChangedAnswer = 14,
    kLoginClientData = 4097,
};

// Server result bytes of the login reply with a meaning of their own.
constexpr uint8_t kLoginResultOk = 0;
constexpr uint8_t kLoginResultRedirect = 8;

constexpr size_t kLoginRequestBytes = 472;
constexpr char kDefaultLoginVersion[] = "V3.6.x.x 140710";

// Field offsets of the login request.
constexpr size_t kLoginVersionOffset = 52;   // char[64]
constexpr size_t kLoginCompanyOffset = 116;  // char[32]
constexpr size_t kLoginUserOffset = 148;     // char[32]
constexpr size_t kLoginPasswordOffset = 180; // char[256]
constexpr size_t kLoginFlagOffset = 436;     // u32, always 1

// Field offsets of the login reply.
constexpr size_t kReplySessionIdOffset = 56; // session id text
constexpr size_t kReplySessionIdBytes = 40;
constexpr size_t kReplyRedirectAddrOffset = 228; // address text of the server to use
constexpr size_t kReplyRedirectAddrBytes = 66;
constexpr size_t kReplyRedirectPortOffset = 294; // u16
constexpr size_t kLoginReplyBytes = kReplySessionIdOffset + kReplySessionIdBytes;
constexpr size_t kRedirectReplyBytes = kReplyRedirectPortOffset + 2;

// The texts of a login request. Company and user are UTF-8 and go out in
// the legacy code page, cut to 31 bytes; version and password are copied
// as bytes (at most 63 and 255).
struct LoginRequestFields {
    std::string version;
    std::string company;
    std::string user;
    std::string password; // the 32-digit digest, a given digest, or empty
};

std::vector<uint8_t> BuildLoginRequest(const char* sessionId, uint16_t sequence, uint8_t linkAddrType,
                                       const LoginRequestFields& fields);
// The server side: false unless the datagram is a valid login request of at
// least 472 bytes. Company and user come back as UTF-8.
bool ParseLoginRequest(const void* data, size_t length, _IDNPacketHeader* header, LoginRequestFields* fields);

struct LoginReply {
    uint8_t result = 0;
    std::string sessionId;       // empty when the datagram ends before it
    std::string redirectAddress; // only with result 8
    uint16_t redirectPort = 0;   // 0 when the datagram ends before it
};

// The client side: false unless the datagram is a valid packet of main
// type 1 with command 2. Every field is read only as far as the datagram
// reaches.
bool ParseLoginReply(const void* data, size_t length, LoginReply* reply);
std::vector<uint8_t> BuildLoginReply(uint16_t sequence, const LoginReply& reply);

// A header-only datagram of the login channel (keep-alive, logout, notice
// answers) or one with a body (notices, client data).
std::vector<uint8_t> BuildLoginPacket(uint16_t command, const char* sessionId, uint16_t sequence,
                                      const void* body = nullptr, size_t bodyLength = 0);

// Reads a NUL-padded text field of at most maxBytes bytes that begins at
// offset; only bytes below length are read.
std::string ReadTextField(const void* data, size_t length, size_t offset, size_t maxBytes);
