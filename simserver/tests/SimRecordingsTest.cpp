// The vehicles' recordings: names, the same bytes every time, at most four
// on disk, the frames of the record container and the route in the user
// data.
#include "base/TickClock.h"
#include "media/reccontainer/CRecContainerReader.h"
#include "media/reccontainer/RecContainerFormat.h"
#include "protocol/DataServerPackets.h"
#include "protocol/PlaybackUserData.h"
#include "protocol/QueryPackets.h"
#include "protocol/WireBytes.h"
#include "simserver/CSimLiveMedia.h"
#include "simserver/CSimRecordings.h"
#include "simserver/CSimServer.h"
#include "simserver/CSimVehicles.h"
#include "simserver/SimRoutePlan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

struct Recordings : ::testing::Test {
    CSimLiveMedia media;
    std::string folder = (std::filesystem::temp_directory_path() / ("zuq_simrec_" + std::to_string(getpid()))).string();
    void SetUp() override { ASSERT_TRUE(media.Load()); }
};

TEST(SimRecordingPaths, NamesRoundTripAndForeignPathsAreRefused)
{
    SimRecordingId id{"10001", 2, 1, 2024, 5, 1};
    const std::string path = CSimRecordings::DevicePath(id);
    EXPECT_EQ("/mnt/sd/10001/CH02_20240501081000_20240501082000_A.zrec", path);
    SimRecordingId back;
    ASSERT_TRUE(CSimRecordings::ParseDevicePath(path, &back));
    EXPECT_EQ("10001", back.idNo);
    EXPECT_EQ(2, back.channel);
    EXPECT_EQ(1, back.alarm);
    EXPECT_EQ(5, back.month);
    for (const char* foreign : {"/mnt/sd/10001/ch1_0.264", "/mnt/sd/10001/CH02_20240501090000_20240501091000_A.zrec",
                                "/etc/CH02_20240501081000_20240501082000_A.zrec", "/mnt/sd/x"})
        EXPECT_FALSE(CSimRecordings::ParseDevicePath(foreign, &back)) << foreign;
}

TEST_F(Recordings, TheSameBytesEveryTimeAndAtMostFourKept)
{
    CSimRecordings recordings(media, folder);
    const std::vector<std::pair<double, double>> route = {{113.900, 22.500}, {113.901, 22.5005}, {113.902, 22.500}};
    recordings.SetRoute("10001", route);
    SimRecordingId first{"10001", 1, 0, 2024, 5, 1};
    std::string path;
    uint64_t size = 0;
    ASSERT_TRUE(recordings.Get(first, &path, &size));
    const std::vector<uint8_t> bytes = ReadAll(path);
    EXPECT_EQ(size, bytes.size());
    for (int n = 0; n < 4; ++n) { // four others push the first out
        SimRecordingId other{"10001", 1 + n / 2, n % 2 == 0 ? 1 : 0, 2024, 5, 2};
        std::string p;
        uint64_t s;
        ASSERT_TRUE(recordings.Get(other, &p, &s));
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    size_t onDisk = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        onDisk += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(4u, onDisk);
    ASSERT_TRUE(recordings.Get(first, &path, &size));
    EXPECT_TRUE(ReadAll(path) == bytes); // made again, byte for byte

    // The frames: 25 video (a key frame each second), 25 voice and one
    // user-data block a second.
    CRecContainerReader reader;
    ASSERT_TRUE(reader.Open(path));
    EXPECT_EQ(600u * 51, reader.FrameCount());
    RecFrame frame;
    size_t video = 0, keys = 0, voice = 0, data = 0;
    while (reader.ReadFrame(&frame)) {
        const uint64_t second = (frame.timeMs - RecContainer::kTimeBaseMs) / 1000;
        if (frame.stream == reader.VideoStream()) {
            ++video;
            keys += frame.key ? 1 : 0;
        } else if (frame.stream == reader.AudioStream()) {
            ++voice;
        } else {
            ++data;
            PlaybackUserData block;
            ASSERT_TRUE(ReadPlaybackUserData(frame.data, frame.length, &block));
            ASSERT_TRUE(block.hasGps && block.hasSpeed);
            // Where the vehicle drove at that second of 2024-05-01 (local).
            std::tm day{};
            day.tm_year = 124, day.tm_mon = 4, day.tm_mday = 1, day.tm_hour = 8, day.tm_isdst = -1;
            SimDevice device;
            device.route = route;
            const SimMotion m = CSimRoutePlan(route).At(
                SimRouteClockMs(device, (static_cast<int64_t>(mktime(&day)) + static_cast<int64_t>(second)) * 1000));
            EXPECT_NEAR(m.latitude, std::stod(PlaybackLatitudeText(block.gps)), 1e-6);
            EXPECT_NEAR(m.longitude, std::stod(PlaybackLongitudeText(block.gps)), 1e-6);
            EXPECT_NEAR(m.metresPerSecond * 360.0, block.speed, 1.0);
            EXPECT_LE(block.speed, 6000) << "at most 60 km/h";
        }
    }
    EXPECT_EQ(600u * 25, video);
    EXPECT_EQ(600u, keys);
    EXPECT_EQ(600u * 25, voice);
    EXPECT_EQ(600u, data);
}

// A search lists only what is recorded by the fleet clock's now: a day
// still to come has nothing, today only the files that have ended, an
// earlier day all of them.
TEST_F(Recordings, ASearchListsNothingThatIsStillToCome)
{
    std::tm at{};
    at.tm_year = 124, at.tm_mon = 4, at.tm_mday = 1, at.tm_hour = 8, at.tm_min = 15, at.tm_isdst = -1;
    CFakeClock clock(1000, static_cast<int64_t>(mktime(&at))); // 2024-05-01 08:15, local
    CScopedClock scoped(&clock);
    SimCompany company;
    company.name = "zuq";
    SimDevice bus;
    bus.id = 1, bus.idNo = "10001", bus.name = "Bus", bus.channels = 1, bus.group = 1;
    bus.route = {{113.900, 22.500}, {113.902, 22.500}};
    company.devices = {bus};
    CSimFleet fleet;
    fleet.AddCompany(company);
    CSimServer sim(fleet);
    ASSERT_TRUE(sim.EnableRecordings(folder));
    auto found = [&](int month, int day) {
        std::vector<std::string> paths;
        for (const SimFile& f : sim.DataServer().SearchFiles("10001", 2024, month, day, 0, 86399))
            paths.push_back(f.path);
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    const std::vector<std::string> april30 = {"/mnt/sd/10001/CH01_20240430080000_20240430081000_N.zrec",
                                              "/mnt/sd/10001/CH01_20240430081000_20240430082000_A.zrec",
                                              "/mnt/sd/10001/ch1.jpg"};
    EXPECT_EQ(found(4, 30), april30);
    // 08:15: the normal recording has ended, the alarm one and the picture
    // of 09:00 have not.
    EXPECT_EQ(found(5, 1), std::vector<std::string>{"/mnt/sd/10001/CH01_20240501080000_20240501081000_N.zrec"});
    EXPECT_TRUE(found(5, 2).empty());
    EXPECT_TRUE(found(6, 1).empty());
    sim.Vehicles().Advance(10 * 60 * 1000); // 08:25
    EXPECT_EQ(found(5, 1).size(), 2u);
    EXPECT_TRUE(found(5, 2).empty());
    std::filesystem::remove_all(folder);
}

// The storage server's search lists the kind it is asked for only: its
// recordings for a recording search of the storage server (selector 1) or
// the download server (2), its pictures for a picture search (3), each row
// with the type a server row carries: 0 normal; an alarm file 1 from the
// download server, the alarm type that made it from the storage server.
TEST_F(Recordings, AServerSearchListsOnlyTheKindItIsAskedFor)
{
    std::tm at{};
    at.tm_year = 124, at.tm_mon = 4, at.tm_mday = 2, at.tm_hour = 12, at.tm_isdst = -1;
    CFakeClock clock(1000, static_cast<int64_t>(mktime(&at))); // 2024-05-02 12:00, local
    CScopedClock scoped(&clock);
    SimCompany company;
    company.name = "zuq";
    SimDevice bus;
    bus.id = 1, bus.idNo = "10001", bus.name = "Bus", bus.channels = 2, bus.group = 1;
    bus.alarmType = 4; // video loss: the storage server types its alarm files with it
    bus.route = {{113.900, 22.500}, {113.902, 22.500}};
    company.devices = {bus};
    CSimFleet fleet;
    fleet.AddCompany(company);
    CSimServer sim(fleet);
    ASSERT_TRUE(sim.EnableRecordings(folder));
    using Listed = std::vector<std::pair<std::string, int32_t>>; // path and type value
    const struct {
        uint32_t selector;
        uint32_t rowKind;
        Listed listed;
    } cases[] = {
        {1,
         kRowKindServerFile2,
         {{"/mnt/sd/10001/CH01_20240501080000_20240501081000_N.zrec", 0},
          {"/mnt/sd/10001/CH01_20240501081000_20240501082000_A.zrec", 4},
          {"/mnt/sd/10001/CH02_20240501080000_20240501081000_N.zrec", 0},
          {"/mnt/sd/10001/CH02_20240501081000_20240501082000_A.zrec", 4}}},
        {2,
         kRowKindServerFile3,
         {{"/mnt/sd/10001/CH01_20240501080000_20240501081000_N.zrec", 0},
          {"/mnt/sd/10001/CH01_20240501081000_20240501082000_A.zrec", 1},
          {"/mnt/sd/10001/CH02_20240501080000_20240501081000_N.zrec", 0},
          {"/mnt/sd/10001/CH02_20240501081000_20240501082000_A.zrec", 1}}},
        {3, kRowKindServerFile2, {{"/mnt/sd/10001/ch1.jpg", 0}, {"/mnt/sd/10001/ch2.jpg", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        ServerSearchConditions search;
        search.selector = c.selector;
        search.idNo = "10001";
        search.channel = 0xFFFFFFFFu;
        search.begin.wYear = 2024, search.begin.wMonth = 5, search.begin.wDay = 1;
        search.end = search.begin;
        search.end.wHour = 23, search.end.wMinute = 59, search.end.wSecond = 59;
        const std::vector<uint8_t> frames = sim.Query().BuildRows(BuildServerSearchRequest("s", search));
        Listed listed;
        // Each row a Data frame: 8 bytes of header (its length at 6), the
        // value and the row kind, then the file entry.
        for (size_t at = 0; at + 16 <= frames.size();) {
            const size_t length = GetU16(frames.data() + at, 6);
            ASSERT_GE(length, 16u);
            ASSERT_LE(at + length, frames.size());
            EXPECT_EQ(c.rowKind, GetU32(frames.data() + at, 12));
            FileEntry entry;
            ASSERT_TRUE(ParseFileEntry(frames.data() + at + 16, length - 16, &entry));
            listed.emplace_back(entry.path, entry.typeValue);
            at += length;
        }
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(c.listed, listed);
    }
    std::filesystem::remove_all(folder);
}

} // namespace
