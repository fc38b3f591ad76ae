// The live-media library: its stream-packet parser, and live sessions
// through the C interface against the simulator on loopback.
#include "common/FrameTags.h"
#include "media/audio/VoiceCodec.h"
#include "platform/livrane/LiveProtocol.h"
#include "platform/livrane/LivraneMedia.h"
#include "simserver/CSimServer.h"
#include "testsupport/WaitUntil.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

// Builds one media packet around the given text. The time stamp is made of eight different bytes,
// so a parser that swapped its halves or their bytes would fail the split test.
std::vector<uint8_t> Media(uint32_t sequence, const std::string& data, uint32_t tag = 0x63643000)
{
    std::vector<uint8_t> packet;
    BuildMediaPacket(sequence, tag, 0x1122334455667788ull, data.data(), static_cast<uint32_t>(data.size()), &packet);
    return packet;
}

// Drains the parser until Next finds no further whole packet. Media frames come back as their text
// and other packets as "type " and the number, so one list of strings shows kind, content and
// order together.
std::vector<std::string> ParseAll(CStreamPacketParser& parser)
{
    std::vector<std::string> frames;
    CStreamPacketParser::Packet p;
    while (parser.Next(&p))
        frames.push_back(p.type == kStreamMedia ? std::string(reinterpret_cast<const char*>(p.frame), p.frameLength)
                                                : "type " + std::to_string(p.type));
    return frames;
}

// Overwrites four bytes in the host's byte order; offset + 4 must lie within the vector. The tests
// use it to change length fields: offset 8 is the packet length L, offset 24 the frame length.
void PutU32At(std::vector<uint8_t>* bytes, size_t offset, uint32_t value)
{
    memcpy(bytes->data() + offset, &value, 4);
}

} // namespace

// Cuts one packet in two at each position, an empty first or second part included. Frames found
// before and after the second Append go into one list, so a loss and a double delivery both fail
// the comparison.
TEST(StreamPacketParser, APacketSplitAtAnyByteArrivesOnce)
{
    const std::vector<uint8_t> packet = Media(7, "frame-bytes");
    for (size_t cut = 0; cut <= packet.size(); ++cut) {
        SCOPED_TRACE(cut);
        CStreamPacketParser parser;
        parser.Append(packet.data(), cut);
        std::vector<std::string> got = ParseAll(parser);
        parser.Append(packet.data() + cut, packet.size() - cut);
        for (const std::string& f : ParseAll(parser))
            got.push_back(f);
        EXPECT_EQ(got, std::vector<std::string>{"frame-bytes"});
    }
    CStreamPacketParser parser;
    parser.Append(packet.data(), packet.size());
    CStreamPacketParser::Packet p;
    ASSERT_TRUE(parser.Next(&p));
    EXPECT_EQ(p.sequence, 7u);
    EXPECT_EQ(p.tag, 0x63643000u);
    EXPECT_EQ(p.timeLow, 0x55667788u);
    EXPECT_EQ(p.timeHigh, 0x11223344u);
}

// Each case spoils the first of two packets and leaves the second whole, so the parser has to get
// past the damage and still find the second. Garbage in front is no packet and doesn't count as
// dropped.
TEST(StreamPacketParser, BadPacketsAreDroppedWithAResync)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>*)> spoil; // applied to the first packet
        uint64_t dropped;
    } cases[] = {
        {"garbage before the magic",
         [](std::vector<uint8_t>* p) {
             p->insert(p->begin(), {'x', '$', '$', 'd'});
         },
         0},
        {"L below the smallest packet", [](std::vector<uint8_t>* p) { PutU32At(p, 8, 4); }, 1},
        {"L beyond any frame", [](std::vector<uint8_t>* p) { PutU32At(p, 8, 0xFFFFFFF0u); }, 1},
        {"frame longer than its packet", [](std::vector<uint8_t>* p) { PutU32At(p, 24, 200); }, 1},
        {"frame over 409600 bytes", [](std::vector<uint8_t>* p) { PutU32At(p, 24, 409601); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Media(0, "bad-one");
        c.spoil(&bytes);
        const std::vector<uint8_t> good = Media(1, "good");
        bytes.insert(bytes.end(), good.begin(), good.end());
        CStreamPacketParser parser;
        parser.Append(bytes.data(), bytes.size());
        std::vector<std::string> got = ParseAll(parser);
        const std::vector<std::string> expected =
            c.dropped ? std::vector<std::string>{"good"} : std::vector<std::string>{"bad-one", "good"};
        EXPECT_EQ(got, expected);
        EXPECT_EQ(parser.Dropped(), c.dropped);
    }
}

TEST(StreamPacketParser, OtherTypesAndTrailingBytes)
{
    std::vector<uint8_t> bytes = BuildSmallStreamPacket(kStreamKeepAlive, 0, 0);
    std::vector<uint8_t> media = Media(1, "abc");
    // The plain length for "abc" is 23, the frame's 3 bytes and 20 others, and becomes 28. The
    // frame length stays 3, so the parser must hand out three bytes and skip the five after them.
    PutU32At(&media, 8, 23 + 5); // five bytes after the frame inside L
    media.insert(media.end(), 5, 0xEE);
    bytes.insert(bytes.end(), media.begin(), media.end());
    const std::vector<uint8_t> end = BuildSmallStreamPacket(kStreamEnd, 2, -9);
    bytes.insert(bytes.end(), end.begin(), end.end());
    CStreamPacketParser parser;
    parser.Append(bytes.data(), bytes.size());
    EXPECT_EQ(ParseAll(parser), (std::vector<std::string>{"type 24578", "abc", "type 24579"}));
}

// ---- Sessions against the simulator ------------------------------------------------

namespace {

// What a session reported, filled by the callbacks while the test thread looks on. The mutex
// guards the vectors; frames is atomic so that a wait can poll it without the lock.
struct SessionLog {
    std::mutex mutex;
    std::vector<int> statuses;
    std::vector<uint32_t> tags;
    std::vector<std::vector<uint8_t>> audio;
    std::atomic<int> frames{0};

    static void OnStatus(int status, void* user)
    {
        auto* log = static_cast<SessionLog*>(user);
        std::lock_guard lock(log->mutex);
        log->statuses.push_back(status);
    }
    static void OnData(const char* data, int length, uint32_t tag, uint32_t, uint32_t, void* user)
    {
        auto* log = static_cast<SessionLog*>(user);
        std::lock_guard lock(log->mutex);
        log->tags.push_back(tag);
        if (FrameTag::IsAudio(tag))
            log->audio.emplace_back(data, data + length);
        // Raised after the tag is stored, so a test that sees frames >= 2 can count on tags[0] and
        // tags[1].
        ++log->frames;
    }
    std::vector<int> Statuses()
    {
        std::lock_guard lock(mutex);
        return statuses;
    }
};

} // namespace

// Gives each test a simulator with one device and points the library at the login port, read after
// Start. A session left open is closed before the simulator stops and while m_log, the target of
// its callbacks, still exists.
class LiveSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start());
        ASSERT_TRUE(m_server.Live().LoadMedia());
        IRP_Initialize(0);
        IRP_SetServerAddr("127.0.0.1", m_server.LoginPort());
        IRP_SetSessionID("session-1");
    }
    void TearDown() override
    {
        if (m_session)
            LVR_CloseLive(m_session);
        m_server.Stop();
    }
    // Opens and starts the fixture's session. Both callbacks are set before LVR_StartLive, so the
    // first status and the first frame can't slip by unrecorded.
    void Open(const char* idNo, int channel, int stream)
    {
        ASSERT_EQ(LVR_OpenLive(idNo, channel, stream, 0, 1, &m_session), 0);
        LVR_SetLiveMsgCB(m_session, &m_log, &SessionLog::OnStatus);
        LVR_SetLiveDataCB(m_session, &m_log, &SessionLog::OnData);
        ASSERT_EQ(LVR_StartLive(m_session, 0), 0);
    }

    CSimServer m_server{CSimFleet::OneDevice(1, "Bus 1", "20001", 2)};
    LVR_HANDLE m_session = nullptr;
    SessionLog m_log;
};

TEST_F(LiveSessionTest, FramesFlowFromAKeyFrameWithSound)
{
    Open("20001", 1, 0);
    ASSERT_TRUE(WaitUntil([&] { return m_log.frames >= 5; }));
    EXPECT_EQ(m_log.Statuses(), std::vector<int>{0});
    {
        std::lock_guard lock(m_log.mutex);
        EXPECT_EQ(m_log.tags[0], FrameTag::kLiveKeyVideo);
        EXPECT_EQ(m_log.tags[1], FrameTag::kLiveVideo);
    }
    EXPECT_EQ(LVR_EnableAudio(m_session, 1), 0);
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard lock(m_log.mutex);
        return m_log.audio.size() >= 3;
    }));
    CVoiceDecoder voice;
    std::vector<int16_t> pcm;
    {
        std::lock_guard lock(m_log.mutex);
        EXPECT_EQ(voice.DecodeFrame(m_log.audio[0].data(), m_log.audio[0].size(), &pcm), 320u);
    }
    ASSERT_TRUE(WaitUntil([&] {
        int kbps = 0;
        return LVR_GetBitRate(m_session, &kbps) == 0 && kbps > 0;
    }));
}

// The rows share one simulator, and a control command stays in force for the rows after it. So the
// refusal is switched off before the -9 rows, and the device goes offline last, because the
// channel row needs it online.
TEST_F(LiveSessionTest, RefusedAndOfflineStreamsReportTheirStatus)
{
    struct Case {
        const char* control;
        const char* idNo;
        int channel;
        int status;
    } cases[] = {
        {"live refuse on", "20001", 0, -2},
        {"live refuse off", "99999", 0, -9},  // unknown device
        {"ping", "20001", 5, -9},             // no such channel
        {"online 20001 off", "20001", 0, -9}, // offline
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_EQ(m_server.ExecuteControl(c.control), "ok");
        SessionLog log;
        LVR_HANDLE session = nullptr;
        ASSERT_EQ(LVR_OpenLive(c.idNo, c.channel, 1, 0, 1, &session), 0);
        LVR_SetLiveMsgCB(session, &log, &SessionLog::OnStatus);
        LVR_StartLive(session, 0);
        EXPECT_TRUE(WaitUntil([&] { return !log.Statuses().empty(); }));
        EXPECT_EQ(log.Statuses(), std::vector<int>{c.status});
        EXPECT_EQ(LVR_CloseLive(session), 0);
    }
}

// Waiting for two frames makes sure the stream runs before the device is taken away. The end comes
// as a second status: 0 from the start, then -9.
TEST_F(LiveSessionTest, ARunningStreamEndsWhenTheDeviceGoesOffline)
{
    Open("20001", 0, 1);
    ASSERT_TRUE(WaitUntil([&] { return m_log.frames >= 2; }));
    ASSERT_EQ(m_server.ExecuteControl("online 20001 off"), "ok");
    ASSERT_TRUE(WaitUntil([&] { return m_log.Statuses().size() == 2; }));
    EXPECT_EQ(m_log.Statuses(), (std::vector<int>{0, -9}));
}

TEST_F(LiveSessionTest, ARemovedDataCallbackIsNeverCalledAgain)
{
    Open("20001", 0, 1);
    ASSERT_TRUE(WaitUntil([&] { return m_log.frames >= 2; }));
    EXPECT_EQ(LVR_SetLiveDataCB(m_session, nullptr, nullptr), 0);
    // Read after the removal has returned: a callback still running or started later would raise
    // the count past this value.
    const int frames = m_log.frames;
    // Shows that the simulator went on sending: with 3 frames recorded, it must have sent at least
    // 9 in all.
    ASSERT_TRUE(WaitUntil([&] { return m_server.Live().FramesSent() > static_cast<uint64_t>(frames) + 5; }));
    EXPECT_EQ(m_log.frames, frames);
    EXPECT_EQ(LVR_StopLive(m_session), 0);
    EXPECT_EQ(LVR_StopLive(m_session), 1) << "stopped already";
    EXPECT_EQ(LVR_CloseLive(m_session), 0);
    EXPECT_EQ(LVR_CloseLive(m_session), 1) << "an unknown handle";
    m_session = nullptr;
}

TEST(LivraneInterface, BadArguments)
{
    // A non-null start value shows that a failed open sets the handle to null instead of leaving
    // it alone.
    LVR_HANDLE session = reinterpret_cast<LVR_HANDLE>(0x10);
    EXPECT_EQ(LVR_OpenLive(nullptr, 0, 0, 0, 1, &session), 1);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(LVR_OpenLive("1", -1, 0, 0, 1, &session), 1);
    EXPECT_EQ(LVR_OpenLive("1", 0, 2, 0, 1, &session), 1);
    int kbps = 0;
    int local = 0;
    EXPECT_EQ(LVR_GetBitRate(&local, &kbps), 1);
    EXPECT_EQ(LVR_StartLive(&local, 0), 1);
    EXPECT_EQ(LVR_SetLiveDataCB(&local, nullptr, nullptr), 1);
}

TEST(StreamPacketParser, GarbageBetweenPacketsNeverHidesAGoodOne)
{
    // Random bytes, some of them the magic's characters, between good
    // packets; the parser must find every good one and read nothing past
    // what it holds (AddressSanitizer watches).
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245 + 12345; };
    std::vector<uint8_t> bytes;
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        const size_t junk = next() % 40;
        for (size_t j = 0; j < junk; ++j)
            bytes.push_back(next() % 3 == 0 ? '$' : static_cast<uint8_t>(next()));
        const std::string frame = "frame-" + std::to_string(i);
        const std::vector<uint8_t> packet = Media(static_cast<uint32_t>(i), frame);
        bytes.insert(bytes.end(), packet.begin(), packet.end());
        expected.push_back(frame);
    }
    CStreamPacketParser parser;
    std::vector<std::string> got;
    for (size_t offset = 0; offset < bytes.size();) {
        // Pieces of 1 to 700 bytes, cut to what is left, may hold several packets or end within
        // one. Parsing after each piece makes the parser carry an unfinished packet over to the
        // next.
        const size_t n = std::min<size_t>(1 + next() % 700, bytes.size() - offset);
        parser.Append(bytes.data() + offset, n);
        offset += n;
        for (const std::string& f : ParseAll(parser))
            got.push_back(f);
    }
    EXPECT_EQ(got, expected);
}

TEST(LivraneInterface, StopDoesNotWaitForASilentServer)
{
    // A server that takes the connection and never answers: the session
    // waits up to 15 s for the answer, a stop ends that wait at once.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one and getsockname reads it back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Nothing calls accept: the kernel completes the connection from the backlog, and the client
    // sees an open but silent server.
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    IRP_Initialize(0);
    IRP_SetServerAddr("127.0.0.1", ntohs(address.sin_port));
    SessionLog log;
    LVR_HANDLE session = nullptr;
    ASSERT_EQ(LVR_OpenLive("20001", 0, 1, 0, 1, &session), 0);
    LVR_SetLiveMsgCB(session, &log, &SessionLog::OnStatus);
    ASSERT_EQ(LVR_StartLive(session, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Runs the close on its own thread so that the wait can be bounded: 5 s lies well below the 15
    // s the session would wait. The future's destructor waits for that thread, so the close ends
    // before log goes away even when the check fails.
    auto stop = std::async(std::launch::async, [&] { return LVR_CloseLive(session); });
    ASSERT_EQ(stop.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the stop waited for the server";
    EXPECT_EQ(stop.get(), 0);
    EXPECT_TRUE(log.Statuses().empty()) << "a stopped session reports nothing";
    close(listener);
}
