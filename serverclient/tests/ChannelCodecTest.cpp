// Byte layouts of the command kinds, configuration replies, poll replies
// and alarm rows.
#include "protocol/AlarmRows.h"
#include "protocol/ConfigPackets.h"
#include "protocol/MngCmdPackets.h"
#include "protocol/StatusPackets.h"
#include "serverclient/src/CIMngCmdKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// One row of the table: a factory for the command, its exact body length, and selected bytes to
// compare. The bytes are samples at telling offsets, so a field that is not listed is covered only
// by the length.
struct GoldenBody {
    int kind;
    std::function<std::unique_ptr<CIMngCmd>()> make;
    size_t length;
    std::vector<std::pair<size_t, std::vector<uint8_t>>> bytes; // offset, expected bytes
};

// Spells out the little-endian form by hand instead of copying memory, so the expectation does not
// depend on the host: 0x8103 becomes 03 81 00 00.
std::vector<uint8_t> Le(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
// The terminator is part of the expected bytes, so a text that runs on past its end fails the
// comparison.
std::vector<uint8_t> Txt(const char* s)
{
    std::vector<uint8_t> out(s, s + strlen(s));
    out.push_back(0);
    return out;
}

// Builds one command of each kind, compares its numbers, length and sampled bytes with the table,
// and then parses the body back, so that the writing and the reading side are held to the same
// layout.
TEST(MngCmdBodies, GoldenBodiesOfAllKinds)
{
    const uint32_t ids[] = {7, 8};
    const uint32_t six[] = {1, 2, 3, 4, 5, 6};
    uint8_t params[44];
    // A fill that is not zero shows at both ends of the copied block, bytes 36 and 79 of kind 10,
    // that all 44 bytes arrived.
    memset(params, 0xAB, sizeof(params));
    _tagDeviceInfo info{};
    info.deviceId = 55;
    _tagJT808ConfigData cfg{};
    cfg.messageId = 0x8103;
    _IDNAlarmInfo alarm{};
    alarm.alarmType = 19;
    const uint8_t data[3] = {9, 8, 7};
    char names[8 * 32] = "in1";
    // md5("123456")
    const char* digest = "e10adc3949ba59abbe56e057f20f883e";
    // List lengths follow from two ids of 4 bytes each: kind 15 is 4 + 8 = 12, kind 16 is 4 + 8
    // names of 32 + 8 = 268, and kind 21 is 4 + 236 + 8 = 248. Passwords are expected as the hex
    // text of their MD5 digest, but the empty one of kind 6 as an empty text. Kind 22 carries its
    // data length twice, at 36 and 40, and has a fixed length of 1068 although only 3 bytes are
    // given.
    const std::vector<GoldenBody> table = {
        {1,
         [] { return std::make_unique<CIMngCmdSMS>("A1", 5, "139", "hello"); },
         212,
         {{0, Txt("A1")}, {32, Txt("139")}, {64, Txt("hello")}}},
        {2, [] { return std::make_unique<CIMngCmdText>("A1", "hi"); }, 288, {{0, Txt("A1")}, {32, Txt("hi")}}},
        {3,
         [] { return std::make_unique<CIMngCmdPtz>("A1", 2, 3, 4, 5); },
         48,
         {{32, Le(2)}, {36, Le(3)}, {40, Le(4)}, {44, Le(5)}}},
        {4,
         [] { return std::make_unique<CIMngCmdCtrl>("A1", 9, "t", "123456"); },
         548,
         {{32, Le(9)}, {36, Txt("t")}, {292, Txt(digest)}}},
        {5, [] { return std::make_unique<CIMngCmdReadStatus>("A1"); }, 32, {{0, Txt("A1")}}},
        {6, [] { return std::make_unique<CIMngCmdChangeUsrPwd>("123456", ""); }, 512, {{0, Txt(digest)}, {256, {0}}}},
        {7, [] { return std::make_unique<CIMngCmdGpsInterval>("A1", 1, 2, 3, 4); }, 48, {{32, Le(1)}, {44, Le(4)}}},
        {8,
         [] { return std::make_unique<CIMngCmdCheckCtrlUsr>("op", "123456"); },
         288,
         {{0, Txt("op")}, {32, Txt(digest)}}},
        {9, [] { return std::make_unique<CIMngCmdReadMotionParam>("A1", 6); }, 36, {{32, Le(6)}}},
        {10,
         [&] { return std::make_unique<CIMngCmdSetMotionParam>("A1", 6, params); },
         80,
         {{32, Le(6)}, {36, {0xAB}}, {79, {0xAB}}}},
        {11, [] { return std::make_unique<CIMngCmdReadNetFlowStatistics>("A1"); }, 32, {{0, Txt("A1")}}},
        {12, [&] { return std::make_unique<CIMngCmdSetNetFlowParam>("A1", six); }, 56, {{32, Le(1)}, {52, Le(6)}}},
        {13, [] { return std::make_unique<CIMngCmdClearNetFlowStatistics>("A1"); }, 32, {{0, Txt("A1")}}},
        {14, [] { return std::make_unique<CIMngCmdAdjustNetFlowStatistics>("A1", 77); }, 36, {{32, Le(77)}}},
        {15,
         [&] { return std::make_unique<CIMngCmdSetUsrAlarmShield>(ids, 2); },
         12,
         {{0, Le(2)}, {4, Le(7)}, {8, Le(8)}}},
        {16,
         [&] { return std::make_unique<CIMngCmdSetDevIOName>(ids, 2, names); },
         268,
         {{0, Le(2)}, {4, Txt("in1")}, {260, Le(7)}, {264, Le(8)}}},
        {17, [] { return std::make_unique<CIMngCmdTTS>("A1", "speak"); }, 288, {{32, Txt("speak")}}},
        {18,
         [&] { return std::make_unique<CIMngCmdSetDevMaintain>(ids, 2, 1); },
         16,
         {{0, Le(2)}, {4, Le(1)}, {8, Le(7)}}},
        {19,
         [&] { return std::make_unique<CIMngCmdSetDevNomalInfo>(ids, 2, &info); },
         1320,
         {{0, Le(2)}, {4, Le(55)}, {1312, Le(7)}}},
        {20, [&] { return std::make_unique<CIMngCmdConfigData808>("A1", &cfg); }, 1072, {{32, Le(0x8103)}}},
        {21,
         [&] { return std::make_unique<CIMngCmdAckAlarmInfo>(ids, 2, &alarm); },
         248,
         {{0, Le(2)}, {4 + 136, {19, 0}}, {240, Le(7)}}},
        {22,
         [&] { return std::make_unique<CIMngCmdTransparent>("A1", 4, data, 3); },
         1068,
         {{32, Le(4)}, {36, Le(3)}, {40, Le(3)}, {44, {9, 8, 7}}}},
    };
    // Notices a row that was dropped; the loop alone would pass with fewer kinds.
    ASSERT_EQ(table.size(), 22u);
    for (const GoldenBody& row : table) {
        // Adds the kind to failure messages, which would otherwise all point at the same lines.
        SCOPED_TRACE(row.kind);
        auto command = row.make();
        EXPECT_EQ(command->Kind(), row.kind);
        const MngCmdKindInfo* info = FindMngCmdKind(row.kind);
        EXPECT_EQ(command->MainType(), info->mainType);
        EXPECT_EQ(command->Command(), info->command);
        // Filled with 0xEE so that expected zeros, such as terminators and the empty password,
        // must really be written by FillBody.
        std::vector<uint8_t> body(kMngCmdMaxBodyBytes, 0xEE);
        // Ends the test on a wrong length, because the byte comparisons and the parse below depend
        // on it.
        ASSERT_EQ(command->FillBody(body.data()), row.length);
        for (const auto& [offset, expected] : row.bytes)
            EXPECT_EQ(std::vector<uint8_t>(body.begin() + offset, body.begin() + offset + expected.size()), expected)
                << "at offset " << offset;
        // The simulator reads the same body back.
        MngCmdRequest request;
        EXPECT_TRUE(ParseMngCmdRequest(info->mainType, info->command, body.data(), row.length, &request));
        // A reply carries the number of its request plus one.
        EXPECT_TRUE(IsMngCmdReply(info->mainType, info->command + 1));
    }
}

// Pins the largest list of each kind from both sides: the limit fits and one more does not.
TEST(MngCmdBodies, ListsThatOverflowTheDatagramAreRefused)
{
    const struct {
        int kind;
        // Each limit fills a body of exactly 1408 bytes: kind 15 gives 4 + 351 * 4, kind 16 gives
        // 260 + 287 * 4, kind 18 gives 8 + 350 * 4, kind 19 gives 1312 + 24 * 4 and kind 21 gives
        // 240 + 292 * 4.
        int most;
    } limits[] = {{15, 351}, {16, 287}, {18, 350}, {19, 24}, {21, 292}};
    for (const auto& limit : limits) {
        EXPECT_TRUE(FitsDatagram(limit.kind, limit.most)) << limit.kind;
        EXPECT_FALSE(FitsDatagram(limit.kind, limit.most + 1)) << limit.kind;
        // A negative count must be refused as such and not slip under the upper limit.
        EXPECT_FALSE(FitsDatagram(limit.kind, -1)) << limit.kind;
    }
    EXPECT_FALSE(IsMngCmdReply(2, 14)); // the status poll's reply is no command reply
    EXPECT_TRUE(IsMngCmdReply(6, 17));
}

TEST(ConfigReplies, CountsBeyondTheBodyAreRefused)
{
    // Groups and devices have different fills and different counts, so that a mix-up of the two
    // would show.
    std::vector<uint8_t> groups(2 * kDeviceGroupBytes, 1), devices(3 * kDeviceInfoBytes, 2);
    std::vector<uint8_t> reply = BuildDevListReply(groups.data(), 2, devices.data(), 3);
    DevListView view;
    ASSERT_TRUE(ParseDevListReply(reply.data(), reply.size(), &view));
    EXPECT_EQ(view.groupCount, 2u);
    EXPECT_EQ(view.deviceCount, 3u);
    // The view points into the reply instead of holding a copy, so the reply must outlive it. The
    // devices follow 8 bytes of counts and the two groups.
    EXPECT_EQ(view.devices, reply.data() + 8 + 2 * kDeviceGroupBytes);
    // One byte less than the counts promise is enough to refuse the reply.
    EXPECT_FALSE(ParseDevListReply(reply.data(), reply.size() - 1, &view));
    const uint32_t huge = 0xFFFFFFFF;
    memcpy(reply.data(), &huge, 4); // a count whose product overflows 32 bits
    EXPECT_FALSE(ParseDevListReply(reply.data(), reply.size(), &view));
    // Seven bytes cannot even hold the two counts.
    EXPECT_FALSE(ParseDevListReply(reply.data(), 7, &view));

    // The literal holds 1 and 2 as little-endian 32-bit values. Its zeros do no harm, as the
    // extent comes from the count 2 and not from a string length.
    std::vector<uint8_t> shields = BuildRecordListReply(ConfigKind::ArmShield, "\1\0\0\0\2\0\0\0", 2);
    RecordListView list;
    ASSERT_TRUE(ParseRecordListReply(ConfigKind::ArmShield, shields.data(), shields.size(), &list));
    EXPECT_EQ(list.count, 2u);
    EXPECT_FALSE(ParseRecordListReply(ConfigKind::ArmShield, shields.data(), shields.size() - 1, &list));
}

TEST(StatusReplies, ThreeDevicesWidenWithFlagsBehind)
{
    // Three rows of 84 bytes and one flag byte per device make 3 * 84 + 3 = 255.
    std::vector<uint8_t> body(255);
    // Each byte holds its own index, so a value found in the output names the place it was taken
    // from.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(i);
    StatusBlock block;
    ASSERT_TRUE(WidenStatusReply(body.data(), body.size(), 3, &block));
    // Each row grows to 132 bytes and the flags stay behind all the records: 3 * 132 + 3 = 399.
    ASSERT_EQ(block.size(), 3 * 133u);
    EXPECT_EQ(block[132], 84);  // second record begins with the second row
    EXPECT_EQ(block[100], 0);   // bytes 84-131 of each record are zero
    EXPECT_EQ(block[396], 252); // the three flag bytes behind the records
    EXPECT_EQ(block[398], 254);
    // A block kept from the last reply: every byte written anew.
    std::fill(block.begin(), block.end(), uint8_t{0xEE});
    ASSERT_TRUE(WidenStatusReply(body.data(), body.size(), 3, &block));
    ASSERT_EQ(block.size(), 3 * 133u);
    for (size_t record = 0; record < 3; ++record)
        for (size_t i = 84; i < 132; ++i)
            EXPECT_EQ(block[record * 132 + i], 0) << record << " " << i;
    EXPECT_EQ(block[132], 84);
    EXPECT_EQ(block[398], 254);
    // A reply one byte short is refused and the block is emptied, so records of the previous reply
    // cannot be taken for new ones.
    EXPECT_FALSE(WidenStatusReply(body.data(), 254, 3, &block));
    EXPECT_TRUE(block.empty());
    // No devices at all counts as a failure, not as an empty success.
    EXPECT_FALSE(WidenStatusReply(body.data(), 0, 0, &block));
    EXPECT_TRUE(IsWholeOnlineReply(136, 2));
    EXPECT_FALSE(IsWholeOnlineReply(135, 2));
}

// Runs both short row forms through the widening and checks by index where each part lands.
TEST(AlarmRows, ShortFormsWidenToTheRecord)
{
    for (size_t length : {kAlarmRowLongBytes, kAlarmRowShortBytes}) {
        std::vector<uint8_t> row(length);
        for (size_t i = 0; i < length; ++i)
            row[i] = static_cast<uint8_t>(i);
        uint8_t out[kAlarmInfoBytes];
        ASSERT_TRUE(WidenPushedAlarmRow(row.data(), length, out));
        // The first 84 bytes keep their place, and the record then has a zeroed gap up to byte
        // 131.
        EXPECT_EQ(out[83], 83);
        EXPECT_EQ(out[84], 0);
        EXPECT_EQ(out[131], 0);
        // From here the fields move up by 48 bytes: 88 goes to 136 and 92 to 140. Block 3 starts
        // at 172 in the long row but at 156 in the short one, which is 16 bytes smaller before it.
        EXPECT_EQ(out[136], 88);                                       // type
        EXPECT_EQ(out[140], 92);                                       // parameter block 1
        EXPECT_EQ(out[204], length == kAlarmRowLongBytes ? 172 : 156); // block 3
    }
    uint8_t out[kAlarmInfoBytes];
    // A row that already has the full 236 bytes is not widened; CIVAVehiAlarm passes such rows on
    // before it gets to this call.
    EXPECT_FALSE(WidenPushedAlarmRow(out, 236, out));
}

} // namespace
