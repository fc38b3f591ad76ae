// The live-stream registry's fan-out against a fake live-media library.
#include "client/video/tests/FakeLivrane.h"
#include "client/video/tests/VideoTestSupport.h"

#include <future>
#include <random>
#include <thread>

// Checks how the registry shares live sessions between consumers. Consumers join under device,
// channel and stream; the first join of a known device opens a session in the fake library, later
// ones share it, and the last to leave closes it. The tests then act as the library, sending
// frames and statuses into a session and looking at what each RecordingConsumer received. The
// registry is a singleton, so a test removes the consumers it added before they go out of scope.
class RegistryTest : public VideoTestBase {
protected:
    // The fake library is process-wide. Emptying it lets the tests address sessions by position,
    // Sessions()[0] being the first one opened by the test itself.
    void SetUp() override
    {
        VideoTestBase::SetUp();
        FakeLivrane::Get().Reset();
    }
    void TearDown() override
    {
        VideoTestBase::TearDown();
        FakeLivrane::Get().Reset();
    }
    CVideoDataRecv& Registry() { return *CVideoDataRecv::GetInstance(); }
    FakeLivrane& Lib() { return FakeLivrane::Get(); }
};

TEST_F(RegistryTest, TwoConsumersOfOneStreamShareOneSession)
{
    RecordingConsumer a, b;
    Registry().AddConsumer(1, 0, 1, &a);
    Registry().AddConsumer(1, 0, 1, &b);
    ASSERT_EQ(Lib().Sessions().size(), 1u);
    FakeLiveSession* s = Lib().Sessions()[0];
    EXPECT_EQ(s->idNo, "20001");
    EXPECT_EQ(s->channel, 0);
    EXPECT_EQ(s->stream, 1);
    EXPECT_TRUE(s->started);

    const char frame[] = "frame";
    Lib().Frame(s, frame, 5, 0x63643000);
    EXPECT_EQ(a.frames, 1);
    EXPECT_EQ(b.frames, 1);
    // This compares pointers, not contents, so a registry that handed out a copy would fail here.
    EXPECT_EQ(a.lastData.load(), frame) << "the consumers get the library's bytes, not a copy";
    EXPECT_EQ(b.lastData.load(), frame);

    Registry().RemoveConsumer(1, 0, 1, &a);
    EXPECT_FALSE(s->closed) << "the other cell keeps playing";
    Lib().Frame(s, frame, 5, 0x63643100);
    EXPECT_EQ(a.frames, 1) << "a consumer that left gets nothing more";
    EXPECT_EQ(b.frames, 2);

    Registry().RemoveConsumer(1, 0, 1, &b);
    EXPECT_TRUE(s->stopped);
    EXPECT_TRUE(s->closed);
    // A session whose callbacks were still set during the stop could deliver a frame to a consumer
    // that has already gone.
    EXPECT_EQ(s->data, nullptr) << "callbacks removed before the stop";
    EXPECT_EQ(Registry().FindStream(1, 0, 1), nullptr);
}

// A stream reaches its device as the registry was told last (the video
// setting the client's start hands it): a session opened before a change
// keeps its way, one opened after it takes the new one.
TEST_F(RegistryTest, StreamsOpenWithTheConnectModeTheRegistryIsHanded)
{
    RecordingConsumer a, b, c;
    EXPECT_EQ(Registry().GetConnectMode(), 0);
    Registry().AddConsumer(1, 0, 1, &a);
    Registry().SetConnectMode(1);
    Registry().AddConsumer(1, 0, 1, &b); // joins the open session
    // Channel 1 has no session yet, so this join opens the second one, which takes mode 1. The
    // join before it found channel 0's session and left its mode at 0.
    Registry().AddConsumer(1, 1, 1, &c);
    ASSERT_EQ(Lib().Sessions().size(), 2u);
    EXPECT_EQ(Lib().Sessions()[0]->mode, 0);
    EXPECT_EQ(Lib().Sessions()[1]->mode, 1);
    Registry().RemoveConsumer(1, 0, 1, &a);
    Registry().RemoveConsumer(1, 0, 1, &b);
    Registry().RemoveConsumer(1, 1, 1, &c);
    EXPECT_EQ(Lib().OpenCount(), 0);
}

TEST_F(RegistryTest, MainAndSubStreamAreTwoSessions)
{
    RecordingConsumer a, b;
    Registry().AddConsumer(1, 2, 0, &a);
    Registry().AddConsumer(1, 2, 1, &b);
    ASSERT_EQ(Lib().Sessions().size(), 2u);
    EXPECT_EQ(Lib().Sessions()[0]->stream, 0);
    EXPECT_EQ(Lib().Sessions()[1]->stream, 1);
    // The frame goes into the main stream's session alone, so its arrival at b would mean the key
    // ignores the stream number.
    Lib().Frame(Lib().Sessions()[0], "x", 1, 0x63643000);
    EXPECT_EQ(a.frames, 1);
    EXPECT_EQ(b.frames, 0);
    Registry().RemoveConsumer(1, 2, 0, &a);
    Registry().RemoveConsumer(1, 2, 1, &b);
    EXPECT_EQ(Lib().OpenCount(), 0);
}

TEST_F(RegistryTest, LateJoinerLearnsTheStatusAtOnce)
{
    // Both consumers leave at the end of a round, so the next one opens a new stream with no
    // status, which is why the first joiner is told nothing each time.
    for (int status : {0, -2, -9}) {
        SCOPED_TRACE(status);
        RecordingConsumer first, late;
        Registry().AddConsumer(2, 1, 1, &first);
        EXPECT_TRUE(first.Statuses().empty()) << "no status yet: nothing to tell";
        Lib().Status(Lib().Sessions().back(), status);
        EXPECT_EQ(first.Statuses(), std::vector<int>{status});
        // The status was sent before this join and is not sent again, so the registry has to keep
        // the last one and pass it on while joining.
        Registry().AddConsumer(2, 1, 1, &late);
        EXPECT_EQ(late.Statuses(), std::vector<int>{status});
        Registry().RemoveConsumer(2, 1, 1, &first);
        Registry().RemoveConsumer(2, 1, 1, &late);
    }
}

TEST_F(RegistryTest, UnknownDeviceOpensNothingAndTheNextJoinRetries)
{
    RecordingConsumer a, b;
    Registry().AddConsumer(99, 0, 1, &a);
    EXPECT_NE(Registry().FindStream(99, 0, 1), nullptr) << "registered with its consumer";
    EXPECT_TRUE(Lib().Sessions().empty()) << "but no session for an unknown device";

    CVMgrDevice::GetInstance()->AddDevice(MakeDevice(99, "Late bus", "20099", -1, 1, 4));
    // This join opens the session for the stream that a had registered earlier without one. The
    // frame below reaches a as well, so a consumer need not join again once its device is known.
    Registry().AddConsumer(99, 0, 1, &b);
    ASSERT_EQ(Lib().Sessions().size(), 1u) << "the device is known now: the join opens the session";
    EXPECT_EQ(Lib().Sessions()[0]->idNo, "20099");
    Lib().Frame(Lib().Sessions()[0], "x", 1, 0x63643000);
    EXPECT_EQ(a.frames, 1);
    EXPECT_EQ(b.frames, 1);
    Registry().RemoveConsumer(99, 0, 1, &a);
    Registry().RemoveConsumer(99, 0, 1, &b);
    EXPECT_TRUE(Lib().Sessions()[0]->closed);
}

TEST_F(RegistryTest, AudioAndBitRateOfAStreamNobodyJoined)
{
    // A marker value: the failed query must return 0 and leave the caller's number as it was.
    int kbps = 55;
    EXPECT_EQ(Registry().EnableAudio(1, 0, 0), 0);
    EXPECT_EQ(Registry().GetBitRate(1, 0, 0, &kbps), 0);
    EXPECT_EQ(kbps, 55);
    EXPECT_TRUE(Lib().calls.empty());

    RecordingConsumer a;
    Lib().bitRate = 480;
    Registry().AddConsumer(1, 0, 0, &a);
    EXPECT_EQ(Registry().EnableAudio(1, 0, 0), 1);
    EXPECT_EQ(Registry().GetBitRate(1, 0, 0, &kbps), 1);
    EXPECT_EQ(kbps, 480);
    EXPECT_EQ(Lib().Sessions()[0]->audioRequests, 1);
    Registry().RemoveConsumer(1, 0, 0, &a);
}

TEST_F(RegistryTest, JoinAndLeaveFromManyThreadsWhileFramesFlow)
{
    // Joins and leaves on four threads while a fifth plays the library,
    // fanning frames to whatever sessions are open; a watchdog catches a
    // lock-order deadlock.
    std::atomic<bool> done{false};
    // The whole run sits on a thread of its own so that the test's thread can wait with a time
    // limit; a deadlock then shows as a timeout after 60 seconds.
    auto run = std::async(std::launch::async, [&] {
        std::thread feeder([&] {
            while (!done) {
                for (FakeLiveSession* s : Lib().Sessions())
                    Lib().Frame(s, "f", 1, 0x63643100);
                std::this_thread::yield();
            }
        });
        std::vector<std::thread> workers;
        for (int t = 0; t < 4; ++t) {
            workers.emplace_back([&, t] {
                // Seeded with the thread's index, so each worker draws the same sequence in every
                // run; only the interleaving of the threads differs.
                std::mt19937 random(static_cast<unsigned>(t));
                RecordingConsumer consumers[3];
                for (int i = 0; i < 400; ++i) {
                    // k is 0, 1 or 2 and selects device 1 channel 0, device 2 channel 1 or device
                    // 1 channel 2. With four workers on three streams, first joins and last leaves
                    // collide often.
                    const int k = static_cast<int>(random() % 3);
                    Registry().AddConsumer(1 + k % 2, k, 1, &consumers[k]);
                    // Each join is undone in the same step, so no consumer remains once the
                    // workers end, and the counts below must be zero.
                    Registry().RemoveConsumer(1 + k % 2, k, 1, &consumers[k]);
                }
            });
        }
        for (std::thread& w : workers)
            w.join();
        // Set after the workers have been joined, so the feeder keeps trying to send frames
        // through the last join and leave.
        done = true;
        feeder.join();
    });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "deadlock";
    EXPECT_EQ(Registry().StreamCount(), 0u);
    EXPECT_EQ(Lib().OpenCount(), 0);
}
