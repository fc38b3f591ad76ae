// Cutting frames out of a byte stream.
#include "protocol/CAVParse.h"

#include "protocol/PacketHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The length field counts the 8 header bytes too, so "first" makes a frame of 13. It is 16 bits
// wide: a payload beyond 65527 bytes would wrap it.
std::vector<uint8_t> Frame(uint8_t type, const std::string& payload)
{
    std::vector<uint8_t> frame(8 + payload.size());
    BuildFrameHeader(frame.data(), type, static_cast<uint16_t>(frame.size()));
    memcpy(frame.data() + 8, payload.data(), payload.size());
    return frame;
}

// Feeds the chunks one after the other, draining frames as a session does,
// and returns the payloads of the frames found.
std::vector<std::string> Split(CAVParse& parse, const std::vector<std::vector<uint8_t>>& chunks)
{
    std::vector<std::string> found;
    for (const auto& chunk : chunks) {
        // EXPECT, as ASSERT cannot be used in a function that returns a value; a refused chunk
        // fails the test and the draining goes on.
        EXPECT_TRUE(parse.Append(chunk.data(), chunk.size()));
        CAVParse::Frame frame;
        while (parse.NextFrame(&frame)) {
            // The payload is copied out before Consume and Compact, because frame.data is a bare
            // pointer and owns nothing.
            found.emplace_back(reinterpret_cast<const char*>(frame.data) + 8, frame.length - 8);
            parse.Consume(&frame);
        }
        parse.Compact();
    }
    return found;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<uint8_t> Text(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(CAVParse, TwoFramesInOneChunkAreBothReturnedBeforeCompact)
{
    CAVParse parse(1024);
    const auto chunk = Join({Frame(kFrameData, "first"), Frame(kFrameEnd, "")});
    ASSERT_TRUE(parse.Append(chunk.data(), chunk.size()));
    CAVParse::Frame frame;
    ASSERT_TRUE(parse.NextFrame(&frame));
    EXPECT_EQ(kFrameData, frame.type);
    EXPECT_EQ(13u, frame.length);
    parse.Consume(&frame);
    ASSERT_TRUE(parse.NextFrame(&frame));
    EXPECT_EQ(kFrameEnd, frame.type);
    // Consume does not shift the offsets: the second frame is still found at 13, right behind the
    // first. After Compact nothing is left in use.
    EXPECT_EQ(13u, frame.offset);
    parse.Consume(&frame);
    EXPECT_FALSE(parse.NextFrame(&frame));
    parse.Compact();
    EXPECT_EQ(0u, parse.Used());
}

TEST(CAVParse, StreamCases)
{
    const auto a = Frame(kFrameData, "payload-a");
    const auto b = Frame(kFrameProgress, "12345678");
    // A type byte and a 16-bit length follow the five magic bytes. The three-chunk case cuts
    // inside the magic and again two bytes into the payload. The garbage ends in "@@" directly
    // before the real "@@@dc", so the match has to start at the third of five "@". The false
    // headers claim 3, 0 and 65535 bytes against a capacity of 1024, and the frames behind them
    // must still come out.
    const struct {
        const char* name;
        std::vector<std::vector<uint8_t>> chunks;
        std::vector<std::string> expected;
    } cases[] = {
        {"one frame in three chunks",
         {{a.begin(), a.begin() + 3}, {a.begin() + 3, a.begin() + 10}, {a.begin() + 10, a.end()}},
         {"payload-a"}},
        {"garbage before a frame", {Join({Text("xx@@@d garbage @@"), a})}, {"payload-a"}},
        {"magic split across chunks",
         {Join({Text("0123456789abcdef"), {a.begin(), a.begin() + 3}}), {a.begin() + 3, a.end()}},
         {"payload-a"}},
        {"chunk without magic keeps only its tail", {Text(std::string(500, 'z')), a}, {"payload-a"}},
        {"frame length below 8 is a false magic", {Join({Text("@@@dc"), {0x50, 0x03, 0x00}, b})}, {"12345678"}},
        {"frame length of 0 is a false magic", {Join({Text("@@@dc"), {0x50, 0, 0}, a, b})}, {"payload-a", "12345678"}},
        {"frame length above the capacity is a false magic",
         {Join({Text("@@@dc"), {0x50, 0xFF, 0xFF}, a})},
         {"payload-a"}},
    };
    for (const auto& c : cases) {
        // A new parser for each case, so bytes left from one cannot reach the next.
        CAVParse parse(1024);
        EXPECT_EQ(c.expected, Split(parse, c.chunks)) << c.name;
    }
}

TEST(CAVParse, AppendBeyondCapacityDropsTheChunkAndResynchronises)
{
    CAVParse parse(64);
    const auto frame = Frame(kFrameData, "ok");
    std::vector<uint8_t> big(100, 'q');
    EXPECT_FALSE(parse.Append(big.data(), big.size()));
    // 100 bytes do not fit in 64, and no part of them is kept. The same parser then takes a
    // 10-byte frame, so a refusal leaves it usable.
    EXPECT_EQ(0u, parse.Used());
    EXPECT_EQ(std::vector<std::string>{"ok"}, Split(parse, {frame}));
}

TEST(CAVParse, ManyFalseMagicsAreSkippedInOnePass)
{
    // A buffer full of headers that claim a length of 3 must not stall.
    CAVParse parse(10240);
    // 1000 headers of 8 bytes and the 11-byte frame make 8011 bytes, which fit in 10240, so Append
    // takes them as one chunk.
    std::vector<uint8_t> chunk;
    for (int i = 0; i < 1000; ++i)
        chunk.insert(chunk.end(), {'@', '@', '@', 'd', 'c', 0x50, 3, 0});
    const auto frame = Frame(kFrameData, "end");
    chunk.insert(chunk.end(), frame.begin(), frame.end());
    EXPECT_EQ(std::vector<std::string>{"end"}, Split(parse, {chunk}));
}

} // namespace
