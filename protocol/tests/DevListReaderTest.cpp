// The device-list reader against the whole-body parser: the same records in
// the same order whatever the pieces, and the refusals of a body that does
// not hold what its counts and its announced length say.
#include "protocol/DevListReader.h"

#include "protocol/ConfigPackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Seen : CDevListReader::ISink {
    std::vector<std::pair<int, uint8_t>> records; // kind and first byte
    size_t stopAfter = SIZE_MAX;
    bool OnRecord(int kind, const uint8_t* record) override
    {
        records.emplace_back(kind, record[0]);
        return records.size() < stopAfter;
    }
};

// A body of groups and devices, each record's first byte its number.
std::vector<uint8_t> Body(uint32_t groups, uint32_t devices)
{
    std::vector<uint8_t> g(groups * kDeviceGroupBytes, 0), d(devices * kDeviceInfoBytes, 0);
    for (uint32_t i = 0; i < groups; ++i)
        g[i * kDeviceGroupBytes] = static_cast<uint8_t>(i + 1);
    for (uint32_t i = 0; i < devices; ++i)
        d[i * kDeviceInfoBytes] = static_cast<uint8_t>(100 + i);
    return BuildDevListReply(g.data(), groups, d.data(), devices);
}

// Feeds body in pieces of piece bytes as a reply of announced bytes.
bool Read(const std::vector<uint8_t>& body, size_t announced, size_t piece, Seen* seen)
{
    CDevListReader reader(announced, *seen);
    for (size_t at = 0; at < body.size(); at += piece)
        if (!reader.Feed(body.data() + at, std::min(piece, body.size() - at)))
            return false;
    return reader.Finish();
}

TEST(DevListReader, GivesTheParsersRecordsWhateverThePieces)
{
    const std::vector<uint8_t> body = Body(3, 4);
    const std::vector<std::pair<int, uint8_t>> expected = {{1, 1},   {1, 2},   {1, 3},  {0, 100},
                                                           {0, 101}, {0, 102}, {0, 103}};
    for (size_t piece :
         {size_t{1}, size_t{7}, kDeviceGroupBytes, kDeviceInfoBytes - 1, kDeviceInfoBytes + 3, body.size()}) {
        Seen seen;
        EXPECT_TRUE(Read(body, body.size(), piece, &seen)) << piece;
        EXPECT_EQ(seen.records, expected) << piece;
    }
    // Bytes after the last record (within the announced length) are left.
    std::vector<uint8_t> longer = body;
    longer.resize(body.size() + 500, 0xEE);
    Seen seen;
    EXPECT_TRUE(Read(longer, longer.size(), 1000, &seen));
    EXPECT_EQ(seen.records, expected);
    // Groups alone come at the end of the body.
    const std::vector<uint8_t> groupsOnly = Body(2, 0);
    Seen groups;
    EXPECT_TRUE(Read(groupsOnly, groupsOnly.size(), 5, &groups));
    EXPECT_EQ(groups.records, (std::vector<std::pair<int, uint8_t>>{{1, 1}, {1, 2}}));
}

TEST(DevListReader, RefusesABodyThatIsNotWhatItsCountsAndLengthSay)
{
    const std::vector<uint8_t> body = Body(2, 3);
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        size_t announced;
        size_t delivered;      // records handed on before the refusal, fed byte by byte
        size_t deliveredWhole; // fed at once
    };
    std::vector<uint8_t> overstated = body;
    overstated[4] = 4; // one device more than the body holds
    std::vector<uint8_t> huge = body;
    memset(huge.data(), 0xFF, 8); // counts whose bytes overflow 32 bits
    const std::vector<uint8_t> shortBody(body.begin(), body.end() - 10);
    std::vector<uint8_t> surplus = body;
    surplus.push_back(0);
    const Case cases[] = {
        {"counts beyond the body", overstated, overstated.size(), 0, 0},
        {"counts of 2^32 - 1", huge, huge.size(), 0, 0},
        {"no counts", {1, 0, 0}, 3, 0, 0},
        {"empty", {}, 0, 0, 0},
        // The groups wait for the first device: a body broken off within
        // its groups hands on nothing.
        {"broken off in the groups", std::vector<uint8_t>(body.begin(), body.begin() + 8 + 150), body.size(), 0, 0},
        {"broken off in the last device", shortBody, body.size(), 4, 4},
        // Byte by byte the records come before the surplus byte; at once
        // the piece is refused before any record.
        {"a byte beyond the announced length", surplus, body.size(), 5, 0},
    };
    for (const Case& c : cases) {
        for (size_t piece : {size_t{1}, size_t{1} << 20}) {
            Seen seen;
            EXPECT_FALSE(Read(c.bytes, c.announced, piece, &seen)) << c.name << " " << piece;
            EXPECT_EQ(seen.records.size(), piece == 1 ? c.delivered : c.deliveredWhole) << c.name << " " << piece;
        }
    }
    // A sink that stops the reading fails the body.
    Seen stopping;
    stopping.stopAfter = 3;
    EXPECT_FALSE(Read(body, body.size(), 64, &stopping));
    EXPECT_EQ(stopping.records.size(), 3u);
}

} // namespace
