/*
 * Builds and parses login datagrams by writing and reading fields at fixed offsets in a byte
 * buffer. The builders for requests and replies start from a zero-filled buffer, copy the header
 * in first and then the fields, so unused bytes and text terminators are already zero. The parsers
 * check the packet as a whole, then its main type and command, and only then fill in the request
 * or reply texts.
 */
#include "protocol/LoginPackets.h"

#include "base/CodePage.h"
#include "protocol/ReplyCheck.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes no terminator itself: the last byte of the field is left alone and must already be zero.
// Longer text is cut silently, so 70 bytes in a 64-byte field become 63.
void CopyBytesField(uint8_t* field, size_t fieldBytes, const std::string& text)
{
    memcpy(field, text.data(), std::min(text.size(), fieldBytes - 1));
}

} // namespace

// Takes the smaller of the field size and the bytes left, then stops at the first NUL; without one
// the whole range is the text. For offset 56, maxBytes 40 and length 80, at most 24 bytes are
// read. Testing the offset first keeps length - offset from wrapping.
std::string ReadTextField(const void* data, size_t length, size_t offset, size_t maxBytes)
{
    if (!data || offset >= length)
        return {};
    const auto* start = static_cast<const char*>(data) + offset;
    const size_t limit = std::min(maxBytes, length - offset);
    const void* nul = memchr(start, 0, limit);
    return std::string(start, nul ? static_cast<const char*>(nul) - start : limit);
}

std::vector<uint8_t> BuildLoginRequest(const char* sessionId, uint16_t sequence, uint8_t linkAddrType,
                                       const LoginRequestFields& fields)
{
    std::vector<uint8_t> packet(kLoginRequestBytes, 0);
    // Must start zeroed: BuildPacketHeader does not write the reserved bytes, nor most of the id
    // field when sessionId is null.
    _IDNPacketHeader header{};
    BuildPacketHeader(&header, kMainLogin, kLoginRequest, kLoginRequestBytes, sessionId, sequence, linkAddrType);
    memcpy(packet.data(), &header, sizeof(header));
    uint8_t* p = packet.data();
    CopyBytesField(p + kLoginVersionOffset, 64, fields.version);
    Utf8ToAnsiField(fields.company, reinterpret_cast<char*>(p + kLoginCompanyOffset), 32);
    Utf8ToAnsiField(fields.user, reinterpret_cast<char*>(p + kLoginUserOffset), 32);
    CopyBytesField(p + kLoginPasswordOffset, 256, fields.password);
    const uint32_t one = 1;
    memcpy(p + kLoginFlagOffset, &one, 4);
    return packet;
}

bool ParseLoginRequest(const void* data, size_t length, _IDNPacketHeader* header, LoginRequestFields* fields)
{
    // The minimum length covers every fixed-offset read below, the last of which ends at 180 + 256
    // = 436; the code page conversions are not told where the datagram ends.
    if (!IsValidPacket(data, length) || length < kLoginRequestBytes)
        return false;
    // The caller's header is filled even if the command test then refuses the packet.
    ReadPacketHeader(data, length, header);
    if (header->mainType != kMainLogin || header->command != kLoginRequest)
        return false;
    const auto* p = static_cast<const char*>(data);
    fields->version = ReadTextField(data, length, kLoginVersionOffset, 64);
    fields->company = AnsiFieldToUtf8(p + kLoginCompanyOffset, 32);
    fields->user = AnsiFieldToUtf8(p + kLoginUserOffset, 32);
    fields->password = ReadTextField(data, length, kLoginPasswordOffset, 256);
    return true;
}

bool ParseLoginReply(const void* data, size_t length, LoginReply* reply)
{
    _IDNPacketHeader header;
    if (!IsValidPacket(data, length) || !ReadPacketHeader(data, length, &header))
        return false;
    // Up to here *reply is untouched, so a refused packet leaves the caller's old values in place.
    if (header.mainType != kMainLogin || header.command != kLoginReply)
        return false;
    *reply = LoginReply{};
    reply->result = header.result;
    reply->sessionId = ReadTextField(data, length, kReplySessionIdOffset, kReplySessionIdBytes);
    if (header.result == kLoginResultRedirect) {
        reply->redirectAddress = ReadTextField(data, length, kReplyRedirectAddrOffset, kReplyRedirectAddrBytes);
        // Both port bytes must be present, so the datagram needs at least 296 bytes; otherwise the
        // port stays 0.
        if (length >= kReplyRedirectPortOffset + 2)
            memcpy(&reply->redirectPort, static_cast<const uint8_t*>(data) + kReplyRedirectPortOffset, 2);
    }
    return true;
}

std::vector<uint8_t> BuildLoginReply(uint16_t sequence, const LoginReply& reply)
{
    // An ordinary reply ends after the session id, at 56 + 40 = 96 bytes; a redirect runs to the
    // end of the port, 294 + 2 = 296.
    const size_t bytes = reply.result == kLoginResultRedirect ? kRedirectReplyBytes : kLoginReplyBytes;
    std::vector<uint8_t> packet(bytes, 0);
    _IDNPacketHeader header{};
    BuildPacketHeader(&header, kMainLogin, kLoginReply, static_cast<uint32_t>(bytes), nullptr, sequence, 0);
    // Set after BuildPacketHeader, which writes 0 here, and before the header is copied into the
    // packet.
    header.result = reply.result;
    memcpy(packet.data(), &header, sizeof(header));
    uint8_t* p = packet.data();
    memcpy(p + kReplySessionIdOffset, reply.sessionId.data(),
           std::min(reply.sessionId.size(), kReplySessionIdBytes - 1));
    if (reply.result == kLoginResultRedirect) {
        memcpy(p + kReplyRedirectAddrOffset, reply.redirectAddress.data(),
               std::min(reply.redirectAddress.size(), kReplyRedirectAddrBytes - 1));
        memcpy(p + kReplyRedirectPortOffset, &reply.redirectPort, 2);
    }
    return packet;
}

std::vector<uint8_t> BuildLoginPacket(uint16_t command, const char* sessionId, uint16_t sequence, const void* body,
                                      size_t bodyLength)
{
    return BuildPacket(kMainLogin, command, sessionId, sequence, 0, body, bodyLength);
}
