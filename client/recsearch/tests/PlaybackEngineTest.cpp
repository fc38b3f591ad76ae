// The playback engine against a fake session and decoder: the end marker,
// the key-frame wait, the hold and release of the server, the seek, speeds,
// frames too long for the feed buffer, and the "99dc" user data.
#include "client/recsearch/CPlaybackEngine.h"
#include "client/recsearch/tests/FakePlaybackBackend.h"

#include <gtest/gtest.h>

namespace {

// The three tags differ in a single byte (0x30, 0x31, 0x32). kAudio also serves below as a tag
// that is not the user-data one.
constexpr uint32_t kKey = 0x63643000, kInter = 0x63643100, kAudio = 0x63643200;

// A started engine on a fake backend, for the span 08:00:00 to 08:02:00 (28800 to 28920 seconds of
// the day). Tests queue frames with fake.Send, run FeedPass by hand and then read what the fake
// recorded, so each check falls at a known point between passes.
struct Engine {
    CFakePlaybackBackend fake;
    // Declared after the fake because it holds the fake's address: members are destroyed in
    // reverse order, so the fake outlives the engine.
    CPlaybackEngine engine{&fake};
    Engine()
    {
        PlaybackRequest r;
        r.idNo = "10001";
        r.channel = 1;
        r.beginSecond = 28800;
        r.endSecond = 28920;
        // With false the tests drive the feeding themselves through FeedPass.
        engine.Start(r, false);
    }
};

TEST(PlaybackEngine, TheEndMarkerCarriesTheEndTimeAndTheShownTimeIsTheEndSecond)
{
    Engine e;
    e.fake.Send(kKey, {1, 2, 3}, 28800000000ull);
    // The stamp sent here, 12345, must not come through: the decoder gets 90000000000 µs instead,
    // which is 25 hours and so lies past any second of a day.
    e.fake.Send(kInter, {}, 12345); // zero length: the end marker
    e.engine.FeedPass();
    ASSERT_EQ(2u, e.fake.frames.size());
    EXPECT_EQ(28800000000ull, e.fake.frames[0].stamp);
    EXPECT_EQ(0, e.fake.frames[1].length);
    EXPECT_EQ(90000000000ull, e.fake.frames[1].stamp);
    // 90000000 ms is the end marker's stamp in milliseconds. It is shown as the request's end,
    // 28920 * 1000 = 28920000, while an ordinary time such as 28805000 passes unchanged.
    e.fake.playTime = 90000000;
    EXPECT_EQ(28920000u, e.engine.PlayTimeMs());
    e.fake.playTime = 28805000;
    EXPECT_EQ(28805000u, e.engine.PlayTimeMs());
}

TEST(PlaybackEngine, FramesBeforeTheFirstKeyFrameNeverReachTheDecoderAfterStartAndSeek)
{
    Engine e;
    // Both frames come ahead of the first key frame and are dropped, so the decoder's first frame
    // is 3.
    e.fake.Send(kInter, {1}, 1);
    e.fake.Send(kAudio, {2}, 2);
    e.fake.Send(kKey, {3}, 3);
    e.fake.Send(kInter, {4}, 4);
    e.engine.FeedPass();
    ASSERT_EQ(2u, e.fake.frames.size());
    EXPECT_EQ(3, e.fake.frames[0].first);
    EXPECT_EQ(4, e.fake.frames[1].first);

    // A seek empties the ring, resets the decoder, tells the server.
    e.fake.Send(kInter, {5}, 5);
    // Frame 5 is still waiting here and must not reach the decoder. The seek second goes to the
    // server as it is, with control code 0, and to the decoder in milliseconds: 28860 becomes
    // 28860000.
    e.engine.RequestSeek(28860);
    e.engine.FeedPass();
    EXPECT_EQ(1, e.fake.resets);
    EXPECT_EQ(28860000u, e.fake.playTimeSet);
    EXPECT_EQ(std::make_pair(0, 28860), e.fake.controls.back());
    EXPECT_EQ(0, e.engine.RingUsedBytes());
    // The key-frame wait starts again after a seek: 6 is dropped and 7 becomes the third frame in
    // all.
    e.fake.Send(kAudio, {6}, 6);
    e.fake.Send(kKey, {7}, 7);
    e.engine.FeedPass();
    ASSERT_EQ(3u, e.fake.frames.size());
    EXPECT_EQ(7, e.fake.frames[2].first);
}

TEST(PlaybackEngine, TheServerIsHeldOnceAtFiveMebibytesAndReleasedBelowTwo)
{
    Engine e;
    e.fake.refuse = true; // the decoder takes nothing: the ring fills
    const std::vector<uint8_t> frame(512 * 1024, 0);
    // The key frame goes first, or the wait for one would discard the frames meant to fill the
    // ring.
    e.fake.Send(kKey, frame, 0);
    for (int i = 1; i <= 10; ++i) // 5.5 MiB waiting
        e.fake.Send(kInter, frame, i);
    e.engine.FeedPass();
    // Further passes over a ring that is still full must not repeat the hold.
    e.engine.FeedPass();
    e.engine.FeedPass();
    ASSERT_EQ(1u, e.fake.controls.size());
    EXPECT_EQ(std::make_pair(1, 1), e.fake.controls[0]);
    EXPECT_TRUE(e.engine.ServerHeld());
    // The decoder takes again: the ring drains below 2 MiB and the server
    // is released once.
    e.fake.refuse = false;
    e.engine.FeedPass();
    e.engine.FeedPass();
    ASSERT_EQ(2u, e.fake.controls.size());
    EXPECT_EQ(std::make_pair(1, 0), e.fake.controls[1]);
    // All eleven frames arrive, so a refused frame stays in the ring for a later pass and does not
    // count as lost.
    EXPECT_EQ(11u, e.fake.frames.size());
    EXPECT_EQ(0u, e.engine.LostFrames());
}

TEST(PlaybackEngine, ManySmallFramesHoldTheServerBeforeTheDescriptorsRunOut)
{
    Engine e;
    e.fake.refuse = true;
    e.fake.Send(kKey, {1}, 0);
    // About 610 KB in all, far below 5 MiB, so here the number of waiting frames has to cause the
    // hold, not their bytes.
    for (int i = 1; i <= 6100; ++i)
        e.fake.Send(kInter, std::vector<uint8_t>(100, 1), i);
    e.engine.FeedPass();
    ASSERT_EQ(1u, e.fake.controls.size());
    EXPECT_EQ(std::make_pair(1, 1), e.fake.controls[0]);
    e.fake.refuse = false;
    // Stops at the pass that sends the second control; the limit of 100 keeps a missing release
    // from looping forever.
    for (int pass = 0; pass < 100 && e.fake.controls.size() == 1; ++pass)
        e.engine.FeedPass();
    ASSERT_EQ(2u, e.fake.controls.size());
    EXPECT_EQ(std::make_pair(1, 0), e.fake.controls[1]);
    // At 100 bytes a frame, this allows at most 3000 frames still waiting at the release.
    EXPECT_LT(e.engine.RingUsedBytes(), 3000 * 100 + 1);
    EXPECT_EQ(0u, e.engine.LostFrames());
}

TEST(PlaybackEngine, SpeedAndPauseNeverReachTheServer)
{
    Engine e;
    for (int step : {-4, -1, 0, 3, 4})
        e.engine.SetSpeed(step);
    e.engine.Pause(true);
    e.engine.Pause(false);
    e.engine.FeedPass();
    EXPECT_TRUE(e.fake.controls.empty());
    // The leading 0 was set before the loop, while the Engine was being built; the five steps
    // follow unchanged.
    EXPECT_EQ((std::vector<int>{0, -4, -1, 0, 3, 4}), e.fake.speeds);
    EXPECT_EQ((std::vector<int>{1, 0}), e.fake.pauses);
}

TEST(PlaybackEngine, AFrameLongerThanTheFeedBufferIsDroppedAndTheArrivedLengthCounts)
{
    Engine e;
    // One byte over the limit. The next frame is a key frame too, so it can be decoded without
    // this one.
    e.fake.Send(kKey, std::vector<uint8_t>(CPlaybackEngine::kFeedBytes + 1, 9), 1);
    e.fake.Send(kKey, {1, 2}, 2, 999999); // the sub-header claims more than arrived
    e.engine.FeedPass();
    EXPECT_EQ(1u, e.engine.LostFrames());
    ASSERT_EQ(1u, e.fake.frames.size());
    EXPECT_EQ(2, e.fake.frames[0].length);
}

TEST(PlaybackEngine, APassFeedsManyFramesSoFastSpeedsAreNotCapped)
{
    Engine e;
    e.fake.Send(kKey, {1}, 0);
    for (int i = 1; i < 200; ++i)
        e.fake.Send(kInter, {1}, i);
    e.engine.FeedPass();
    // Holds only while kFramesPerPass is no more than the 200 frames queued.
    EXPECT_EQ(static_cast<size_t>(CPlaybackEngine::kFramesPerPass), e.fake.frames.size());
}

TEST(PlaybackEngine, UserDataGivesSpeedAndPosition)
{
    Engine e;
    std::vector<PlaybackGps> positions;
    e.engine.SetPositionHandler([&](const PlaybackGps& g) { positions.push_back(g); });
    PlaybackUserData block;
    block.hasSpeed = true;
    block.speed = -1234;
    block.miles = true;
    block.hasGps = true;
    block.gps = MakePlaybackGps(22.5041666, 113.9, 90);
    const auto bytes = BuildPlaybackUserData(block);
    // Calls the registered callback directly, as the decoder would, with the user pointer the
    // engine gave it.
    e.fake.userData(bytes.data(), static_cast<int>(bytes.size()), kPlaybackUserDataTag, 0, 0, e.fake.decoderUser);
    e.fake.userData(bytes.data(), static_cast<int>(bytes.size()), kAudio, 0, 0, e.fake.decoderUser); // other kind
    ASSERT_EQ(1u, positions.size());
    EXPECT_EQ(-123, e.engine.LastSpeedTenths()); // truncated toward zero
    EXPECT_TRUE(e.engine.LastSpeedMiles());
    // A block cut short keeps its speed but not the position outside it.
    e.fake.userData(bytes.data(), static_cast<int>(bytes.size()) - 1, kPlaybackUserDataTag, 0, 0, e.fake.decoderUser);
    EXPECT_EQ(1u, positions.size());
}

TEST(PlaybackUserDataCodec, DegreesAndHemispheres)
{
    // Seconds are in units of 1e-7: 150000000 is 15", and 22 + 30/60 + 15/3600 = 22.50416666...
    // The text cuts the eighth decimal instead of rounding, so 0°59'59.9999999" stays 0.9999999
    // and does not become 1.
    const struct {
        uint8_t deg, min;
        uint32_t sec;
        char ns, ew;
        const char *lat, *lng;
    } cases[] = {
        {22, 30, 150000000, 'N', 'E', "22.5041666", "22.5041666"}, // 22°30'15"
        {22, 30, 150000000, 'S', 'W', "-22.5041666", "-22.5041666"},
        {1, 0, 0, 'X', 'Y', "-1.0000000", "-1.0000000"}, // neither letter: south, west
        {0, 59, 599999999, 'N', 'E', "0.9999999", "0.9999999"},
    };
    for (const auto& c : cases) {
        PlaybackGps g;
        g.latDegrees = g.lngDegrees = c.deg;
        g.latMinutes = g.lngMinutes = c.min;
        g.latSeconds = g.lngSeconds = c.sec;
        g.northSouth = c.ns;
        g.eastWest = c.ew;
        EXPECT_EQ(c.lat, PlaybackLatitudeText(g));
        EXPECT_EQ(c.lng, PlaybackLongitudeText(g));
        uint8_t raw[kPlaybackGpsBytes];
        WritePlaybackGps(g, raw);
        PlaybackGps back;
        ReadPlaybackGps(raw, &back);
        EXPECT_EQ(PlaybackLatitudeText(g), PlaybackLatitudeText(back));
    }
    // Flag bits 0 and 1 move the sections.
    PlaybackUserData block;
    block.flags = 3;
    block.hasGps = true;
    // The sign moves into the hemisphere letters, and a heading just under 360 reads back as 0,
    // not 360.
    block.gps = MakePlaybackGps(-33.5, -70.25, 359.999);
    const auto bytes = BuildPlaybackUserData(block);
    // With both flag bits set, 24 bytes come before the position; the reader must follow the same
    // flags to find it.
    EXPECT_EQ(24u + kPlaybackGpsBytes, bytes.size());
    PlaybackUserData read;
    ASSERT_TRUE(ReadPlaybackUserData(bytes.data(), bytes.size(), &read));
    ASSERT_TRUE(read.hasGps);
    EXPECT_EQ('S', read.gps.northSouth);
    EXPECT_EQ('W', read.gps.eastWest);
    EXPECT_EQ("-33.5000000", PlaybackLatitudeText(read.gps));
    EXPECT_EQ("-70.2500000", PlaybackLongitudeText(read.gps));
    EXPECT_EQ(0, read.gps.heading);
}

} // namespace
