// The wire codec: header and frame bytes, the result table, MD5 and the
// login packets.
#include "protocol/LoginPackets.h"
#include "protocol/Md5.h"
#include "protocol/PacketHeader.h"
#include "protocol/ReplyCheck.h"
#include "protocol/tests/TestBytes.h"

#include <cstring>

namespace {

TEST(PacketHeader, GoldenBytes)
{
    _IDNPacketHeader header{};
    BuildPacketHeader(&header, 4, 7, 100, "SESSION-1", 0x1234, 3);
    // version, main type, command, length; the 36-byte id; terminator,
    // result, sequence, extra byte and three reserved bytes.
    std::vector<uint8_t> expected(52, 0);
    // Numbers go low byte first: length 100 is 64 00 00 00, and sequence 0x1234 is 34 12 in the
    // tail. The length is whatever the caller passes; no body is attached here.
    const uint8_t head[] = {0x06, 0x04, 0x07, 0x00, 0x64, 0x00, 0x00, 0x00};
    memcpy(expected.data(), head, sizeof(head));
    memcpy(expected.data() + 8, "SESSION-1", 9);
    const uint8_t tail[] = {0x00, 0x00, 0x34, 0x12, 0x03, 0x00, 0x00, 0x00};
    memcpy(expected.data() + 44, tail, sizeof(tail));
    EXPECT_TRUE(SameBytes(expected, Bytes(&header, sizeof(header))));
}

TEST(PacketHeader, SessionIdIsCutAt36AndTerminated)
{
    _IDNPacketHeader header;
    // The fill shows which bytes the builder writes: a terminator or result it left alone would
    // read 0xAA, not 0.
    memset(&header, 0xAA, sizeof(header));
    BuildPacketHeader(&header, 1, 1, 52, "0123456789012345678901234567890123456789", 0, 0);
    EXPECT_EQ(0, memcmp(header.sessionId, "012345678901234567890123456789012345", 36));
    EXPECT_EQ(0, header.terminator);
    EXPECT_EQ(0, header.result);

    // With a null id the bytes after the first keep what was there before, so a header whose id
    // should be all zero has to be zeroed by the caller, as the test above does with header{}.
    memset(&header, 0xAA, sizeof(header));
    BuildPacketHeader(&header, 1, 1, 52, nullptr, 0, 0);
    EXPECT_EQ(0, header.sessionId[0]); // only the first byte without a session id
    EXPECT_EQ(char(0xAA), header.sessionId[1]);
    EXPECT_EQ(0, header.result);
}

TEST(PacketHeader, ValidPacketNeedsVersion6AndExactLength)
{
    // 52 header bytes and 4 of body. One byte less, one byte more, and 40 bytes, which is less
    // than a header, are all refused.
    std::vector<uint8_t> packet = BuildPacket(1, 5, "s", 1, 0, "abcd", 4);
    EXPECT_TRUE(IsValidPacket(packet.data(), packet.size()));
    EXPECT_FALSE(IsValidPacket(packet.data(), packet.size() - 1));
    EXPECT_FALSE(IsValidPacket(packet.data(), 40));
    packet.push_back(0);
    EXPECT_FALSE(IsValidPacket(packet.data(), packet.size()));
    // Back to the right length, so the version byte alone is the cause of the next refusal.
    packet.pop_back();
    packet[0] = 5;
    EXPECT_FALSE(IsValidPacket(packet.data(), packet.size()));
}

TEST(FrameHeader, GoldenBytesOfEveryType)
{
    for (FrameType type : kAllFrameTypes) {
        uint8_t frame[8];
        BuildFrameHeader(frame, type, 0x0123);
        // The type shares its byte with 0x40: a type of 0x10 is sent as 0x50. The length 0x0123
        // follows low byte first.
        const std::vector<uint8_t> expected = {'@', '@', '@', 'd', 'c', static_cast<uint8_t>(0x40 | type), 0x23, 0x01};
        EXPECT_TRUE(SameBytes(expected, Bytes(frame, 8))) << "type " << int(type);
    }
}

TEST(FrameHeader, DataFrameCarriesSubHeader)
{
    uint8_t frame[20] = {};
    // The 20 counts 8 header bytes, 8 of sub-header and the 4 of payload announced. The builder
    // gets no payload; the caller puts it at 16.
    EXPECT_EQ(20u, BuildDataFrame(frame, 4, 0x11223344, 2));
    memcpy(frame + 16, "DATA", 4);
    const std::vector<uint8_t> expected = {'@',  '@',  '@',  'd',  'c',  0x50, 20,  0,   0x44, 0x33,
                                           0x22, 0x11, 0x02, 0x00, 0x00, 0x00, 'D', 'A', 'T',  'A'};
    EXPECT_TRUE(SameBytes(expected, Bytes(frame, 20)));
}

// Every server result byte and the interface code it maps to.
constexpr int kExpectedCodes[256] = {
    0,  2,  3,  4,  5,  6,  7,  8,  10, 18, 13, 14, 15, 16, 17, 19, 20, 23, 21, 22, 24, 25, 9,  26, 29, 30, 32, 33, 34,
    35, 36, 37, 38, 40, 41, 42, 9,  43, 44, 28, 47, 46, 48, 50, 51, 52, 54, 55, 56, 57, 58, 59, 59, 61, 62, 63, 64, 65,
    66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 9,  9,  9,  9,  83, 84, 85, 86, 9,  9,  9,  9,  9,  9,  9,
    9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,
    9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,
    9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,
    9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,
    9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,
    9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,  9,
};

TEST(ResultTable, EveryByte)
{
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(kExpectedCodes[b], MapServerResult(static_cast<uint8_t>(b))) << "byte " << b;
    // 9 fills the table from byte 80 up but also sits at 22, between mapped bytes, and 51 and 52
    // share 59. A code therefore cannot be turned back into its byte.
    EXPECT_EQ(9, MapServerResult(22));
    EXPECT_EQ(59, MapServerResult(51));
    EXPECT_EQ(59, MapServerResult(52));
}

TEST(Md5, Rfc1321Vectors)
{
    // MD5 works in blocks of 64 bytes and needs 9 more for padding and length, so the inputs of 62
    // and 80 bytes run into a second block while the others stay in one.
    const struct {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.digest, Md5HexText(c.input)) << '"' << c.input << '"';
}

TEST(Md5, PiecewiseUpdateMatchesOneShot)
{
    std::string text(1000, 'x');
    // 7 is odd, so the text runs through all 256 byte values, zero included, before it repeats.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>(i * 7);
    CMd5 md5;
    // Pieces of 37 do not line up with the 64-byte blocks, so Update has to carry part of a block
    // over. 27 pieces make 999 bytes and the last one is a single byte.
    for (size_t i = 0; i < text.size(); i += 37)
        md5.Update(text.data() + i, std::min<size_t>(37, text.size() - i));
    EXPECT_EQ(Md5Digest(text.data(), text.size()), md5.Final());
}

TEST(LoginRequest, GoldenBytes)
{
    LoginRequestFields fields;
    fields.version = kDefaultLoginVersion;
    fields.company = "zuq";
    fields.user = "admin";
    fields.password = Md5HexText("123456");
    const std::vector<uint8_t> request = BuildLoginRequest("", 7, 2, fields);

    // Zero-filled, so unused field bytes must be zero as well. The offsets are running sums: 52
    // for the header, 64 for the version to 116, 32 each for company and user to 148 and 180, 256
    // for the password to 436.
    std::vector<uint8_t> expected(472, 0);
    const uint8_t head[] = {6, 1, 1, 0, 0xD8, 0x01, 0, 0}; // version, type 1, command 1, length 472
    memcpy(expected.data(), head, sizeof(head));
    expected[46] = 7; // sequence
    expected[48] = 2; // link address type
    memcpy(&expected[52], "V3.6.x.x 140710", 15);
    memcpy(&expected[116], "zuq", 3);
    memcpy(&expected[148], "admin", 5);
    // The password field holds the 32 lower-case hex digits of the MD5, not its 16 raw bytes.
    memcpy(&expected[180], "e10adc3949ba59abbe56e057f20f883e", 32);
    expected[436] = 1;
    EXPECT_TRUE(SameBytes(expected, request));
}

TEST(LoginRequest, LongTextsAreCutToTheirFields)
{
    LoginRequestFields fields;
    fields.version = std::string(100, 'v');
    fields.company = std::string(40, 'c');
    fields.user = std::string(40, 'u');
    fields.password = std::string(300, 'p');
    const std::vector<uint8_t> request = BuildLoginRequest(nullptr, 1, 0, fields);
    ASSERT_EQ(472u, request.size());
    // The last byte of each text field stays a terminator, so 100 characters in the 64-byte
    // version field leave 63, the number the parser gives back below.
    EXPECT_EQ(0, request[52 + 63]);
    EXPECT_EQ(0, request[116 + 31]);
    EXPECT_EQ(0, request[148 + 31]);
    EXPECT_EQ(0, request[180 + 255]);

    _IDNPacketHeader header;
    LoginRequestFields parsed;
    ASSERT_TRUE(ParseLoginRequest(request.data(), request.size(), &header, &parsed));
    EXPECT_EQ(std::string(63, 'v'), parsed.version);
    EXPECT_EQ(std::string(31, 'c'), parsed.company);
    EXPECT_EQ(std::string(255, 'p'), parsed.password);
}

TEST(LoginReply, RoundTripsSuccessAndRedirect)
{
    LoginReply ok;
    ok.sessionId = "ABCDEF";
    LoginReply parsed;
    std::vector<uint8_t> bytes = BuildLoginReply(3, ok);
    ASSERT_TRUE(ParseLoginReply(bytes.data(), bytes.size(), &parsed));
    EXPECT_EQ(0, parsed.result);
    EXPECT_EQ("ABCDEF", parsed.sessionId);

    LoginReply redirect;
    redirect.result = kLoginResultRedirect;
    redirect.sessionId = "S2";
    redirect.redirectAddress = "10.1.2.3";
    redirect.redirectPort = 9000;
    bytes = BuildLoginReply(4, redirect);
    ASSERT_EQ(296u, bytes.size());
    // parsed still holds the first reply here, so this parse has to replace the old session id
    // too.
    ASSERT_TRUE(ParseLoginReply(bytes.data(), bytes.size(), &parsed));
    EXPECT_EQ("S2", parsed.sessionId);
    EXPECT_EQ("10.1.2.3", parsed.redirectAddress);
    EXPECT_EQ(9000, parsed.redirectPort);
}

TEST(LoginReply, FieldsStopAtTheDatagramEnd)
{
    LoginReply redirect;
    redirect.result = kLoginResultRedirect;
    redirect.sessionId = "S2";
    redirect.redirectAddress = "10.1.2.3";
    redirect.redirectPort = 9000;
    std::vector<uint8_t> bytes = BuildLoginReply(4, redirect);
    // The session id starts at 56 and the address at 228, so 57 bytes leave "S" and 230 leave
    // "10". At 295, one byte short of the whole reply, the port stays 0 rather than being read in
    // part.
    const struct {
        size_t length;
        const char* session;
        const char* address;
        int port;
    } cases[] = {
        {52, "", "", 0},
        {57, "S", "", 0},
        {230, "S2", "10", 0},
        {295, "S2", "10.1.2.3", 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + c.length);
        const uint32_t length = static_cast<uint32_t>(c.length);
        // The header's length has to follow the cut, or the reply would be refused for its length
        // and no field could be checked.
        memcpy(&cut[4], &length, 4);
        LoginReply parsed;
        ASSERT_TRUE(ParseLoginReply(cut.data(), cut.size(), &parsed)) << c.length;
        EXPECT_EQ(c.session, parsed.sessionId) << c.length;
        EXPECT_EQ(c.address, parsed.redirectAddress) << c.length;
        EXPECT_EQ(c.port, parsed.redirectPort) << c.length;
    }
    // A session id filling its field has no terminator inside the datagram.
    std::vector<uint8_t> full = BuildLoginReply(1, LoginReply{});
    memset(&full[56], 'Z', 40);
    LoginReply parsed;
    ASSERT_TRUE(ParseLoginReply(full.data(), full.size(), &parsed));
    EXPECT_EQ(std::string(40, 'Z'), parsed.sessionId);
}

TEST(LoginReply, OnlyValidCommand2OfTheLoginChannel)
{
    std::vector<uint8_t> bytes = BuildLoginReply(1, LoginReply{});
    LoginReply parsed;
    bytes[2] = 5;
    EXPECT_FALSE(ParseLoginReply(bytes.data(), bytes.size(), &parsed));
    // Put back before the next byte is changed, so that each refusal has one cause; the last case
    // has a good header and one byte too few.
    bytes[2] = 2;
    bytes[1] = 2;
    EXPECT_FALSE(ParseLoginReply(bytes.data(), bytes.size(), &parsed));
    bytes[1] = 1;
    EXPECT_FALSE(ParseLoginReply(bytes.data(), bytes.size() - 1, &parsed));
}

} // namespace
