/*
 * Feeds a stream player with hand-built packets and single frames, then looks at what arrives in
 * its queues. Stream bytes gather in the parser until a packet is whole; its frame is then classed
 * by tag and put in the video or the audio queue. Frames given to InputFrameData enter at the
 * classing step. The player is paused in SetUp, so the tests take frames out themselves, and
 * ResetStream gives each case of a loop a fresh start.
 */
#include "player/src/CMediaParse.h"
#include "player/src/CPlayerStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Writes the lowest byte first whatever the host's byte order, as the packet layout needs.
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A media packet: magic, L, type, 6 bytes, frame header, data.
std::vector<uint8_t> Packet(uint32_t tag, const std::vector<uint8_t>& data, uint64_t time = 0, uint16_t type = 0x6001,
                            int64_t lengthField = -1)
{
    std::vector<uint8_t> p = {'$', '$', '$', '$', '$', '$', 'd', 'c'};
    // L counts what follows the first 16 bytes, so a packet is L + 16 bytes long: 4 bytes of data
    // give L = 24 and a packet of 40. A lengthField of zero or more replaces the true value to
    // build a false packet; its 64-bit type lets 0xFFFFFFF8 through as a positive number.
    Put32(p, lengthField >= 0 ? uint32_t(lengthField) : uint32_t(data.size() + 20));
    p.push_back(uint8_t(type));
    p.push_back(uint8_t(type >> 8));
    p.insert(p.end(), 6, 0);
    Put32(p, tag);
    Put32(p, uint32_t(data.size()));
    Put32(p, uint32_t(time));
    Put32(p, uint32_t(time >> 32));
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

// As Put32 stores them, these read "00dc", "01dc", "09dc" and "02dc" in the stream.
constexpr uint32_t kKey = 0x63643030, kP = 0x63643130, kSide = 0x63643930, kAudio = 0x63643230;

// A stream player whose worker idles, so the queues keep what arrives.
class StreamPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_player.OpenStream(1 << 20);
        m_player.Pause(1);
    }
    int Video() { return m_player.VideoQueue().GetFrameNum(); }
    int Audio() { return m_player.AudioQueue().GetFrameNum(); }
    int Feed(const std::vector<uint8_t>& bytes) { return m_player.InputStreamData(bytes.data(), int(bytes.size())); }
    CPlayerStream m_player;
};

TEST_F(StreamPlayerTest, GoldenPacketIsFortyBytesAndArrivesOnceWhenSplitAnywhere)
{
    // The two halves of the time differ and neither is zero, so a lost or swapped half would show.
    const auto packet = Packet(kKey, {0, 0, 0, 1}, 0x0000000100000002ull);
    const uint8_t golden[40] = {'$', '$', '$', '$', '$', '$', 'd', 'c', 24, 0, 0, 0, 0x01, 0x60, 0, 0, 0, 0, 0, 0,
                                '0', '0', 'd', 'c', 4,   0,   0,   0,   2,  0, 0, 0, 1,    0,    0, 0, 0, 0, 0, 1};
    ASSERT_EQ(packet.size(), 40u);
    EXPECT_EQ(0, std::memcmp(packet.data(), golden, 40));
    // Both ends are included, so at 0 and at 40 one of the two calls passes no bytes, which has to
    // be accepted too.
    for (size_t split = 0; split <= packet.size(); ++split) {
        m_player.ResetStream();
        ASSERT_EQ(m_player.InputStreamData(packet.data(), int(split)), 0);
        EXPECT_EQ(Video(), split == packet.size() ? 1 : 0) << split;
        ASSERT_EQ(m_player.InputStreamData(packet.data() + split, int(packet.size() - split)), 0);
        ASSERT_EQ(Video(), 1) << "split at " << split;
        _tagFrameHead head{};
        uint8_t data[8];
        ASSERT_TRUE(m_player.VideoQueue().GetFrame(&head, data, sizeof data));
        EXPECT_EQ(head.kind, kKey);
        EXPECT_EQ(head.length, 4);
        EXPECT_EQ(head.timeStamp, 0x0000000100000002ull);
    }
}

TEST_F(StreamPlayerTest, GarbageIsDroppedAndShortBuffersKept)
{
    // Ten bytes without a magic stay as they are.
    const std::vector<uint8_t> ten(10, 'x');
    EXPECT_EQ(Feed(ten), 0);
    EXPECT_EQ(m_player.Parser()->Used(), 10u);
    // Garbage before a magic goes; the packet arrives.
    std::vector<uint8_t> bytes(5000, 'g');
    const auto packet = Packet(kKey, {0, 0, 0, 1});
    bytes.insert(bytes.end(), packet.begin(), packet.end());
    // The ten bytes kept from before still lie in front of these and have to go with the garbage.
    EXPECT_EQ(Feed(bytes), 0);
    EXPECT_EQ(Video(), 1);
    EXPECT_EQ(m_player.Parser()->Used(), 0u);
    // A packet of another type is consumed and ignored.
    EXPECT_EQ(Feed(Packet(kKey, {0, 0, 0, 1}, 0, 0x6002)), 0);
    EXPECT_EQ(Video(), 1);
    EXPECT_EQ(m_player.Parser()->Used(), 0u);
}

TEST_F(StreamPlayerTest, ImpossibleLengthFieldsResyncInsteadOfBlocking)
{
    // The true L is 24. 0xFFFFFFF8 + 16 wraps to 8 in 32 bits, so a plain size check on the sum
    // would pass it. 19 leaves no room for the frame header, and 23 is one byte short of the frame
    // it announces.
    struct Case {
        const char* what;
        int64_t lengthField;
    } cases[] = {{"L wraps", 0xFFFFFFF8},
                 {"L beyond the parser", 307200},
                 {"L below the frame header", 19},
                 {"L shorter than its frame", 23}};
    for (const Case& c : cases) {
        m_player.ResetStream();
        auto bytes = Packet(kKey, {0, 0, 0, 1}, 0, 0x6001, c.lengthField);
        const auto good = Packet(kKey, {0, 0, 0, 1}, 7);
        bytes.insert(bytes.end(), good.begin(), good.end());
        // Before the mend a false L blocked every later call with -3.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Feed(good), 0) << c.what;
        EXPECT_EQ(Feed(bytes), 0) << c.what;
        // Three good packets and the one behind the false packet make 4. It is a lower bound, so
        // it leaves open whether the false one yields a frame as well.
        EXPECT_GE(Video(), 4) << c.what;
    }
    // Input that does not fit the parse buffer is refused whole.
    std::vector<uint8_t> huge(CPlayerStream::kParseBufferBytes + 1, 'z');
    EXPECT_EQ(Feed(huge), -3);
}

TEST_F(StreamPlayerTest, LongStreamsInAnyPiecesLoseNoFrame)
{
    // Packets of several sizes with garbage and false magics between them.
    std::vector<uint8_t> bytes;
    int expected = 0;
    for (int i = 0; i < 60; ++i) {
        // Lengths run from 4 to below 9,004 in a mixed order, which the 10,000-byte buffer below
        // can hold. The index serves as time and as fill byte, so order and content can both be
        // checked.
        const auto p = Packet(i == 0 ? kKey : kP, std::vector<uint8_t>(size_t(4 + (i * 997) % 9000), uint8_t(i)), i);
        bytes.insert(bytes.end(), p.begin(), p.end());
        ++expected;
        if (i % 7 == 3) {
            // A magic with an L of all ones, then text, then three dollars. Where a packet
            // follows, those run into its own six, so the search has to find the magic inside a
            // run of nine dollars.
            const char* junk = "$$$$$$dc\xff\xff\xff\xffjunk$$$";
            bytes.insert(bytes.end(), junk, junk + 19);
        }
    }
    // 11 and 12 lie either side of the 12 bytes that magic and L take together. 400,000 is more
    // than the whole stream of about 282,000 bytes, so that round passes it in one call.
    for (size_t piece : {1u, 5u, 11u, 12u, 37u, 1000u, 4096u, 65536u, 400000u}) {
        m_player.ResetStream();
        for (size_t off = 0; off < bytes.size(); off += piece)
            ASSERT_EQ(m_player.InputStreamData(bytes.data() + off, int(std::min(piece, bytes.size() - off))), 0)
                << piece;
        ASSERT_EQ(Video(), expected) << "pieces of " << piece;
        for (int i = 0; i < expected; ++i) {
            _tagFrameHead head{};
            std::vector<uint8_t> data(10000);
            ASSERT_TRUE(m_player.VideoQueue().GetFrame(&head, data.data(), int(data.size())));
            EXPECT_EQ(head.timeStamp, uint64_t(i));
            EXPECT_EQ(head.length, 4 + (i * 997) % 9000);
            // The last byte shows that the frame was copied to its end.
            EXPECT_EQ(data[size_t(head.length) - 1], uint8_t(i));
        }
    }
}

// A slow link delivers the stream a byte at a time: every packet comes out
// as with larger pieces, and the parser never holds more than the packet
// in progress (so what a call costs does not grow with what came before).
TEST_F(StreamPlayerTest, SmallPacketsInOneBytePiecesAllArrive)
{
    std::vector<uint8_t> bytes;
    std::vector<size_t> ends; // where each packet ends in the stream
    std::vector<size_t> lengths;
    uint32_t seed = 42;
    for (int i = 0; i < 100; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so the length is taken from higher
        // ones. It runs from 1 to 298.
        const size_t length = 1 + (seed >> 8) % 298;
        // Packets with an even index are filled with dollars, so their data looks like the start
        // of a magic and must not be mistaken for one.
        const auto p = Packet(i == 0 ? kKey : kP, std::vector<uint8_t>(length, uint8_t('$' + i % 2)), i);
        bytes.insert(bytes.end(), p.begin(), p.end());
        ends.push_back(bytes.size());
        lengths.push_back(length);
    }
    for (const size_t piece : {1u, 2u, 7u, 13u}) {
        SCOPED_TRACE(piece);
        m_player.ResetStream();
        size_t packet = 0; // the packet in progress
        for (size_t off = 0; off < bytes.size(); off += piece) {
            const size_t n = std::min(piece, bytes.size() - off);
            ASSERT_EQ(m_player.InputStreamData(bytes.data() + off, int(n)), 0);
            while (packet < ends.size() && ends[packet] <= off + n)
                ++packet;
            const size_t start = packet == 0 ? 0 : ends[packet - 1];
            // start is the end of the last whole packet. If that is byte 100 and 104 have been
            // fed, the parser may hold 4 bytes at most.
            ASSERT_LE(m_player.Parser()->Used(), off + n - start) << "bytes held past the packet in progress";
        }
        ASSERT_EQ(Video(), 100);
        for (int i = 0; i < 100; ++i) {
            _tagFrameHead head{};
            std::vector<uint8_t> data(300);
            ASSERT_TRUE(m_player.VideoQueue().GetFrame(&head, data.data(), int(data.size())));
            EXPECT_EQ(head.timeStamp, uint64_t(i));
            EXPECT_EQ(size_t(head.length), lengths[size_t(i)]);
        }
    }
}

TEST_F(StreamPlayerTest, FramesAreClassedByTagAndKeyFrameWait)
{
    struct Case {
        uint32_t tag;
        int result;
    } tags[] = {{0x63643530, -4} /* "05dc" */, {0x63643533, -4} /* "35dc" */, {0x44434241, -4}};
    const std::vector<uint8_t> v = {0, 0, 0, 1, 9};
    for (const Case& c : tags)
        EXPECT_EQ(m_player.InputFrameData(v.data(), int(v.size()), c.tag, 0, 0), c.result);
    // Before the first key frame video and side data are dropped, audio kept.
    const std::vector<uint8_t> a(104, 0);
    std::vector<uint8_t> audio = a;
    // With byte 0 at zero, 1 and 50 here mark one voice-engine block of 104 bytes, which makes
    // this frame a single queue entry.
    audio[1] = 1;
    audio[2] = 50;
    // A frame dropped while waiting for a key returns 0, so the caller can't tell it from one that
    // was queued.
    EXPECT_EQ(m_player.InputFrameData(v.data(), 5, kP, 0, 0), 0);
    EXPECT_EQ(m_player.InputFrameData(v.data(), 5, kSide, 0, 0), 0);
    EXPECT_EQ(m_player.InputFrameData(audio.data(), 104, 0x63643231 /* "12dc" */, 0, 0), 0);
    EXPECT_EQ(Video(), 0);
    EXPECT_EQ(Audio(), 1);
    // The first character of the tag does not decide the class: "30dc" ends the wait for a key
    // just as "00dc" would.
    EXPECT_EQ(m_player.InputFrameData(v.data(), 5, 0x63643033, 0, 0), 0); // "30dc": key class
    EXPECT_EQ(m_player.InputFrameData(v.data(), 5, kSide, 0, 0), 0);
    // The key frame and the side data share the video queue.
    EXPECT_EQ(Video(), 2);
    // Longer than the decode step's frame buffer: refused.
    std::vector<uint8_t> big(CBasePlayer::kFrameBufferBytes + 1, 0);
    EXPECT_EQ(m_player.InputFrameData(big.data(), int(big.size()), kP, 0, 0), -3);
    EXPECT_EQ(Video(), 2);
}

TEST_F(StreamPlayerTest, AudioFramesSplitIntoVoiceEngineBlocks)
{
    // The block length follows from the third byte as 2 * size + 4, so 50 gives 104 and 0 gives 4.
    // A wrong start of the frame is passed over with 0, whereas a bad size is an error, -3.
    struct Case {
        int length;
        uint8_t b0, b1, size;
        int result, entries;
    } cases[] = {
        {312, 0, 1, 50, 0, 3},   // three 104-byte blocks
        {320, 0, 1, 50, 0, 3},   // the last 8 bytes dropped
        {312, 1, 0, 50, 0, 0},   // not a voice-engine frame
        {312, 0, 1, 0, -3, 0},   // a block size of 4 bytes without data
        {312, 0, 1, 0xFE, -3, 0} // a negative size
    };
    for (const Case& c : cases) {
        m_player.ResetStream();
        std::vector<uint8_t> frame(size_t(c.length), 0x33);
        // Just the first block gets these marks. The blocks at 104 and 208 hold nothing but 0x33,
        // so the first one has to decide the split for the whole frame.
        frame[0] = c.b0;
        frame[1] = c.b1;
        frame[2] = c.size;
        EXPECT_EQ(m_player.InputFrameData(frame.data(), c.length, kAudio, 123, 0), c.result) << c.length;
        ASSERT_EQ(Audio(), c.entries);
        for (int i = 0; i < c.entries; ++i) {
            _tagFrameHead head{};
            uint8_t block[104];
            ASSERT_TRUE(m_player.AudioQueue().GetFrame(&head, block, sizeof block));
            EXPECT_EQ(head.length, 104);
            EXPECT_EQ(head.timeStamp, 123u);
        }
    }
}

TEST_F(StreamPlayerTest, DelayWindowAndModeSettings)
{
    // Accepted when 2000 <= low < high <= 20000. Equal bounds are refused, while a window of one,
    // 2000 to 2001, is enough.
    struct Case {
        int low, high, result;
    } cases[] = {{2000, 20000, 0}, {1999, 5000, 1}, {5000, 5000, 1}, {3000, 20001, 1}, {2000, 2001, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(m_player.SetDelayTime(c.low, c.high), c.result) << c.low << "," << c.high;
    EXPECT_EQ(m_player.SetStreamMode(7), 0);
    EXPECT_EQ(m_player.Mode(), 7); // its low byte is neither 1 nor 2: buffered
    // The low byte of 0x101 is 1, and Mode gives back that 1 rather than the number passed in.
    EXPECT_EQ(m_player.SetStreamMode(0x101), 0);
    EXPECT_EQ(m_player.Mode(), 1);
    EXPECT_EQ(m_player.SetPlayTime(1234), 0);
    int ms = 0;
    m_player.GetPlayTime(&ms);
    EXPECT_EQ(ms, 1234);
}

TEST_F(StreamPlayerTest, RandomBytesAndDamagedPacketsAreReadWithinTheirBounds)
{
    // Whole packets with random damage, and random bytes seeded with magics,
    // in random pieces: whatever comes out stays inside what went in.
    uint32_t seed = 2024;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 400; ++i) {
        auto p = Packet(next() % 3 == 0 ? kAudio : kKey, std::vector<uint8_t>(next() % 3000, 0x5A), i);
        // Up to three bytes of a packet change, anywhere from its magic to its data, and up to 39
        // loose bytes follow it, about one in five of them a dollar.
        for (int k = next() % 4; k > 0; --k)
            p[next() % p.size()] = uint8_t(next() >> 24);
        bytes.insert(bytes.end(), p.begin(), p.end());
        for (int k = next() % 40; k > 0; --k)
            bytes.push_back(next() % 5 == 0 ? '$' : uint8_t(next() >> 24));
    }
    for (size_t off = 0; off < bytes.size();) {
        const size_t piece = std::min<size_t>(1 + next() % 9000, bytes.size() - off);
        const int r = m_player.InputStreamData(bytes.data() + off, int(piece));
        // -3 is allowed because a damaged frame can be refused; the loop goes on with the next
        // piece either way.
        ASSERT_TRUE(r == 0 || r == -3);
        off += piece;
        // Nothing else takes frames out while the player is paused, so the queues are emptied here
        // to stop them growing over the whole run.
        if (Video() > 500 || Audio() > 500) {
            m_player.VideoQueue().Reset();
            m_player.AudioQueue().Reset();
        }
    }
    EXPECT_LE(m_player.Parser()->Used(), m_player.Parser()->Capacity());
}

TEST(MediaParse, FindsTheMagicAndKeepsElevenBytes)
{
    EXPECT_EQ(CMediaParse::FindMagic(reinterpret_cast<const uint8_t*>("xx$$$$$$dc"), 10), 2);
    EXPECT_EQ(CMediaParse::FindMagic(reinterpret_cast<const uint8_t*>("$$$$$$d"), 7), -1);
    CMediaParse parse;
    parse.Create(64);
    std::vector<uint8_t> bytes(30, 'q');
    // Eight bytes of magic and one of its length field, three short of what is needed to know the
    // packet's size.
    const char* magic = "$$$$$$dc\x30";
    bytes.insert(bytes.end(), magic, magic + 9); // a magic whose length has not arrived
    ASSERT_EQ(parse.Append(bytes.data(), uint32_t(bytes.size())), 0);
    MediaPack pack;
    EXPECT_FALSE(parse.GetPack(&pack));
    // Magic and length take 12 bytes, so the last 11 may still begin a packet and have to stay. Of
    // the 39 appended, 28 go, which leaves two bytes of garbage before the magic.
    ASSERT_EQ(parse.Used(), 11u);
    EXPECT_EQ(0, std::memcmp(parse.Buffer() + 2, "$$$$$$dc", 8));
    // 11 + 54 = 65, one more than the 64 the parser was created with.
    EXPECT_EQ(parse.Append(bytes.data(), 54), 1); // does not fit: nothing appended
    EXPECT_EQ(parse.Used(), 11u);
}

} // namespace
