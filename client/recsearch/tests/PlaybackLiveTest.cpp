// The playback engine against the simulator's recordings through the real
// server client library: the server is held when 5 MiB wait and sent on
// below 2 MiB, a seek arrives as a second of the day, and the end marker
// follows the span.
#include "client/recsearch/CPlaybackEngine.h"
#include "client/recsearch/tests/MessageSink.h"
#include "serverclient/include/VaderId.h"
#include "simserver/CSimServer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>

namespace {

// The real session; a decoder that refuses while told to.
class CSessionWithFakeDecoder : public IPlaybackBackend {
public:
    std::atomic<bool> refuse{true};
    std::atomic<uint64_t> taken{0};
    std::atomic<bool> endMarker{false};
    int decoder = 0;

    void* OpenSession(void* user, MsgCallback msg, DataCallback data) override
    {
        VADERID_HANDLE session = nullptr;
        VADERID_PBOpenPlayback(&session);
        VADERID_PBSetPlaybackMsgCallBack(session, user, msg);
        VADERID_PBSetPlaybackDataCallBack(session, user, data);
        return session;
    }
    void StartSession(void* s, const char* idNo, int channel, int y, int m, int d, int b, int e) override
    {
        VADERID_PBStartPlayback(s, idNo, channel, 0, y, m, d, b, e);
    }
    void ControlSession(void* s, int code, int value) override { VADERID_PBControlPlayback(s, code, value); }
    void CloseSession(void* s) override { VADERID_PBClosePlayback(s); }
    void* CreateDecoder(void*, int, void*, UserDataCallback) override { return &decoder; }
    int ConvertFrameType(uint32_t) override { return 1; }
    int InputFrame(void*, const void*, int length, int, uint32_t lo, uint32_t hi) override
    {
        if (refuse)
            return -3;
        ++taken;
        if (length == 0 && (uint64_t{hi} << 32 | lo) == kPlaybackEndStampUs)
            endMarker = true;
        return 0;
    }
    void ResetBuffer(void*) override {}
    void SetPlayTime(void*, uint32_t) override {}
    void Pause(void*, int) override {}
    void SetSpeed(void*, int) override {}
    uint32_t GetPlayTime(void*) override { return kPlaybackNoPlayTimeMs; }
    void DestroyDecoder(void*) override {}
};

bool HasControl(CSimServer& sim, uint32_t code, uint32_t value)
{
    for (const auto& c : sim.DataServer().PlaybackControls())
        if (c.first == code && c.second == value)
            return true;
    return false;
}

TEST(PlaybackLive, HoldReleaseSeekAndEndAgainstTheSimulator)
{
    CSimFleet fleet;
    SimCompany company;
    company.name = "zuq";
    company.users = {{"admin", "123456"}};
    company.groups = {{1, "Line 1", -1}};
    SimDevice bus{1001, "Bus 1", "10001", 1, 1};
    bus.route = {{113.900, 22.500}, {113.901, 22.5005}};
    company.devices = {bus};
    fleet.AddCompany(company);
    CSimServer sim(fleet);
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(sim.EnableRecordings(
        (std::filesystem::temp_directory_path() / ("zuq_pblive_" + std::to_string(getpid()))).string()));
    sim.DataServer().SetPlaybackIntervalMs(1); // 16 records a millisecond
    ASSERT_EQ(0, VADERID_SetRealServer("127.0.0.1", sim.LoginPort(), VADERID_REAL_SERVER_ACCESS));

    CSessionWithFakeDecoder backend;
    CPlaybackEngine engine(&backend);
    PlaybackRequest r;
    r.idNo = "10001";
    r.channel = 1;
    r.year = 2024;
    r.month = 5;
    r.day = 1;
    r.beginSecond = 28800; // both recordings: about 24 MB
    r.endSecond = 30000;
    ASSERT_TRUE(engine.Start(r));
    // The decoder takes nothing: the ring fills and the server is held once.
    const bool held = PumpUntil([&] { return HasControl(sim, 1, 1); }, 30000);
    ASSERT_TRUE(held) << engine.RingUsedBytes() << " " << sim.DataServer().Opens().size() << " lost "
                      << engine.LostFrames();
    EXPECT_TRUE(engine.ServerHeld());
    EXPECT_EQ(0u, engine.LostFrames());
    // It takes again: below 2 MiB the server sends on.
    backend.refuse = false;
    ASSERT_TRUE(PumpUntil([&] { return HasControl(sim, 1, 0); }, 30000));
    const auto controls = sim.DataServer().PlaybackControls();
    ASSERT_GE(controls.size(), 2u);
    EXPECT_EQ(std::make_pair(1u, 1u), controls[0]);
    EXPECT_EQ(std::make_pair(1u, 0u), controls[1]);
    engine.RequestSeek(28860);
    ASSERT_TRUE(PumpUntil([&] { return HasControl(sim, 0, 28860); }, 30000));
    ASSERT_TRUE(PumpUntil([&] { return backend.endMarker.load(); }, 60000));
    EXPECT_EQ(0u, engine.LostFrames());
    engine.Stop();
    VADERID_SetRealServer("", 0, 0);
}

} // namespace
