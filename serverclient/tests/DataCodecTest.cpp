// Request layouts of the queries and data-server exchanges, row widening,
// file entries, the firmware image check and transfer progress.
#include "protocol/DataServerPackets.h"
#include "protocol/QueryPackets.h"
#include "protocol/RowWidening.h"
#include "protocol/UpgradeImage.h"
#include "protocol/WireBytes.h"
#include "protocol/tests/TestBytes.h"
#include "serverclient/src/CIDataSend.h"
#include "serverclient/src/CULFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// Checks the byte layouts the client and the simulator have to agree on, without any network. For
// requests, a test fills a Golden buffer at literal offsets and compares it with the builder's
// output, so a moved field, a wrong length or a stray byte in a gap fails. Rows of numbered bytes
// show where widening and narrowing put each part. Firmware images are written to a temporary
// directory and checked as real files, and the progress percentage is tried with sizes beyond 32
// bits.
SYSTEMTIME Time(int day, int hour)
{
    // Minutes, seconds and day of week stay zero; the structure is compared as raw bytes, so no
    // field may be left unset.
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 5;
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    return t;
}

// Expected bytes written field by field.
struct Golden {
    // The buffer starts as zeros, so offsets a test doesn't write are expected to be zero in the
    // request too.
    explicit Golden(size_t n) : bytes(n, 0) {}
    Golden& U32(size_t at, uint32_t v)
    {
        PutU32(bytes.data(), at, v);
        return *this;
    }
    Golden& U16(size_t at, uint16_t v)
    {
        PutU16(bytes.data(), at, v);
        return *this;
    }
    Golden& U8(size_t at, uint8_t v)
    {
        bytes[at] = v;
        return *this;
    }
    Golden& Text(size_t at, const char* t)
    {
        // Copies no terminator; the zero fill supplies it and the rest of the field. There is no
        // bounds check, so the buffer must be made large enough first.
        memcpy(bytes.data() + at, t, strlen(t));
        return *this;
    }
    Golden& Time(size_t at, const SYSTEMTIME& t)
    {
        // 16 bytes is the whole SYSTEMTIME, eight 16-bit fields.
        memcpy(bytes.data() + at, &t, 16);
        return *this;
    }
    // Writes the common start of a request; the body fields begin at 52. The length at offset 4 is
    // taken from the buffer, so a Golden has to be created with its final size.
    Golden& Header(uint8_t mainType, uint16_t command, uint8_t extra = 0)
    {
        U8(0, 6).U8(1, mainType).U16(2, command).U32(4, static_cast<uint32_t>(bytes.size()));
        Text(8, "SID-1");
        return U8(48, extra);
    }
    std::vector<uint8_t> bytes;
};

QueryConditions TwoDevices()
{
    QueryConditions c;
    c.idNos = {"10001", "10002"};
    c.begin = Time(1, 8);
    c.end = Time(2, 18);
    c.page = 3;
    c.pageSize = 100;
    return c;
}

TEST(QueryRequests, AlarmPutsTypesBeforeIdNos)
{
    QueryConditions c = TwoDevices();
    c.types = {1, 2, 51};
    // 100 fixed bytes, 3 types of 4 bytes and 2 id-nos of 32 make 176. The id-nos therefore start
    // at 100 + 12 = 112, and one more type would move them by 4.
    Golden g(100 + 12 + 64);
    g.Header(4, 3).U32(52, 2).U32(56, 3).Time(60, c.begin).Time(76, c.end).U32(92, 3).U32(96, 100);
    g.U32(100, 1).U32(104, 2).U32(108, 51).Text(112, "10001").Text(144, "10002");
    EXPECT_TRUE(SameBytes(g.bytes, BuildAlarmQueryRequest("SID-1", false, c)));
    // Nothing but the command changes between the two alarm queries, so the same expected bytes
    // serve again.
    g.U16(2, 17); // the extended alarm query
    EXPECT_TRUE(SameBytes(g.bytes, BuildAlarmQueryRequest("SID-1", true, c)));
}

TEST(QueryRequests, AckAlarmWithoutTypesKeepsSelectionAt60)
{
    QueryConditions c = TwoDevices();
    c.selection = 9;
    // The type count stays 0, and the selection at 60 pushes the times to 64 and 80. Bytes 104 to
    // 119 stay zero before the id-nos at 120.
    Golden g(120 + 64);
    g.Header(4, 27).U32(52, 2).U32(56, 0).U32(60, 9).Time(64, c.begin).Time(80, c.end);
    g.U32(96, 3).U32(100, 100).Text(120, "10001").Text(152, "10002");
    EXPECT_TRUE(SameBytes(g.bytes, BuildAckAlarmQueryRequest("SID-1", c)));
}

TEST(QueryRequests, OtherNomalKindsLayOutTheirBodies)
{
    QueryConditions c = TwoDevices();
    c.value = 77;
    c.userLog[0] = 11;
    c.userLog[1] = 12;
    c.userLog[2] = 13;
    // The first id-no's offset tells the three body forms apart: 96 has nothing extra, 100 has one
    // value (4 bytes) before the page, and 108 has three values (12 bytes).
    struct Case {
        uint32_t kind;
        uint16_t command;
        size_t idNoAt;
    } cases[] = {{17, 7, 96},  {18, 9, 96},  {19, 11, 96},  {20, 13, 96},
                 {21, 19, 96}, {5, 21, 100}, {22, 23, 100}, {23, 25, 108}};
    for (const Case& k : cases) {
        Golden g(k.idNoAt + 64);
        g.Header(4, k.command).U32(52, 2).Time(56, c.begin).Time(72, c.end);
        // The extra values sit between the end time and the page. In the 108 form the third
        // userLog value goes first, so the order on the wire is 13, 11, 12.
        if (k.idNoAt == 96)
            g.U32(88, 3).U32(92, 100);
        else if (k.idNoAt == 100)
            g.U32(88, 77).U32(92, 3).U32(96, 100);
        else
            g.U32(88, 13).U32(92, 11).U32(96, 12).U32(100, 3).U32(104, 100);
        g.Text(k.idNoAt, "10001").Text(k.idNoAt + 32, "10002");
        EXPECT_TRUE(SameBytes(g.bytes, BuildOtherNomalQueryRequest("SID-1", k.kind, c))) << k.kind;
        ASSERT_NE(nullptr, FindOtherNomalKind(k.kind));
        // A reply's command is the request's plus one, for example 7 and 8 for kind 17.
        EXPECT_EQ(k.command + 1, FindOtherNomalKind(k.kind)->reply);
    }
    // 4 and 6 lie on either side of kind 5, and 16 and 24 on either side of the range 17 to 23. An
    // unknown kind gives an empty request, not a partly filled one.
    for (uint32_t unknown : {0u, 4u, 6u, 16u, 24u, 99u}) {
        EXPECT_EQ(nullptr, FindOtherNomalKind(unknown));
        EXPECT_TRUE(BuildOtherNomalQueryRequest("SID-1", unknown, c).empty());
    }
}

TEST(QueryRequests, TrackAndServerSearch)
{
    TrackConditions t;
    t.idNo = "10001";
    t.begin = Time(1, 8);
    t.end = Time(1, 9);
    // Four different bytes, so a wrong byte order would show.
    t.first = 0x01020304;
    t.second = 5;
    // 600 doesn't fit in one byte, so this proves that the field at 124 is 16 bits wide. The next
    // value is a single byte at 126.
    t.third = 600;
    t.fourth = 2;
    Golden g(128);
    g.Header(4, 1).Text(52, "10001").Time(84, t.begin).Time(100, t.end).U32(116, 0x01020304);
    g.U32(120, 5).U16(124, 600).U8(126, 2);
    EXPECT_TRUE(SameBytes(g.bytes, BuildTrackQueryRequest("SID-1", t)));

    ServerSearchConditions s{2, "10001", 3, 1, Time(1, 8), Time(1, 9)};
    Golden h(128);
    h.Header(4, 5).U32(52, 2).Text(56, "10001").U32(88, 3).U32(92, 1).Time(96, s.begin).Time(112, s.end);
    EXPECT_TRUE(SameBytes(h.bytes, BuildServerSearchRequest("SID-1", s)));

    // The server side reads back what the client wrote.
    TrackConditions back;
    const auto request = BuildTrackQueryRequest("SID-1", t);
    ASSERT_TRUE(ParseTrackQueryRequest(request.data(), request.size(), &back));
    EXPECT_EQ(600, back.third);
    QueryConditions c = TwoDevices(), parsed;
    c.types = {4};
    auto alarm = BuildAlarmQueryRequest("SID-1", false, c);
    ASSERT_TRUE(ParseAlarmQueryRequest(alarm.data(), alarm.size(), &parsed));
    EXPECT_EQ(c.idNos, parsed.idNos);
    // One type and two id-nos need 100 + 4 + 64 = 168 bytes. With 167 the last id-no would reach
    // past the end, so the parser must refuse.
    alarm.resize(alarm.size() - 1); // a request shorter than its counts
    EXPECT_FALSE(ParseAlarmQueryRequest(alarm.data(), alarm.size(), &parsed));
}

TEST(DataServerRequests, AddressingAndOpenLayouts)
{
    FileDownloadFields f;
    f.path = "/mnt/sd/10001/ch1_0.264";
    f.begin = 28800;
    f.end = 30600;
    f.idNo = "10001";
    f.channel = 1;
    f.fileSize = 65536;
    f.recordType = 1;
    f.searchKind = 1;
    f.text = "rec";
    f.resumeOffset = 4096;
    const DownloadBlock block = MakeFileDownloadBlock(kDownloadFileByDevice, "10001", f);
    // A download block is 392 bytes whatever its kind: the kind at 0, the device at 4 and the
    // fields from 36. The path has the 256 bytes from 36 to 291.
    Golden b(392);
    b.U32(0, 3).Text(4, "10001").Text(36, f.path.c_str()).U32(292, 28800).U32(296, 30600);
    b.Text(300, "10001").U32(332, 1).U32(336, 65536).U32(340, 1).U32(344, 1).Text(348, "rec");
    b.U32(384, 4096);
    EXPECT_TRUE(SameBytes(b.bytes, std::vector<uint8_t>(block.begin(), block.end())));

    // The addressing request puts a 4-byte direction between header and block: 52 + 4 + 392 = 448.
    // Receiving is 2 and sending, further down, is 3.
    Golden a(52 + 396);
    a.Header(3, 1, 2).U32(52, 2);
    memcpy(a.bytes.data() + 56, block.data(), block.size());
    EXPECT_TRUE(SameBytes(a.bytes, BuildAddressingRequest("SID-1", 2, kDirectionReceive, block.data(), block.size())));

    // The open request has no direction, so the same block starts at 52 and the total is 444.
    Golden o(444);
    o.Header(3, 5);
    memcpy(o.bytes.data() + 52, block.data(), block.size());
    EXPECT_TRUE(SameBytes(o.bytes, BuildOpenReceiveRequest("SID-1", block)));

    // An upload block is padded with zeros to 392 bytes in the addressing.
    const UploadBlock upload = MakeSetConfigBlock("10001", 5, "cfg");
    Golden u(52 + 396);
    u.Header(3, 1).U32(52, 3).U32(56, 4).Text(60, "10001").U32(92, 5).Text(96, "cfg");
    EXPECT_TRUE(SameBytes(u.bytes, BuildAddressingRequest("SID-1", 0, kDirectionSend, upload.data(), upload.size())));
    // Here 392 is the whole request with its header, so the upload part takes 340 bytes and isn't
    // padded as it is in the addressing.
    Golden s(392);
    s.Header(3, 7).U32(52, 4).Text(56, "10001").U32(88, 5).Text(92, "cfg");
    EXPECT_TRUE(SameBytes(s.bytes, BuildOpenSendRequest("SID-1", upload)));

    SearchFields search{2, 2024, 5, 1, 11, 3600, 7200};
    Golden v(392);
    // The 2 at offset 0 is the block's kind, while the 2 at 36 is the first search field; they are
    // equal by chance.
    v.U32(0, 2).Text(4, "10001").U32(36, 2).U32(40, 2024).U32(44, 5).U32(48, 1).U32(52, 11);
    v.U32(56, 3600).U32(60, 7200);
    const DownloadBlock searchBlock = MakeSearchBlock("10001", search);
    EXPECT_TRUE(SameBytes(v.bytes, std::vector<uint8_t>(searchBlock.begin(), searchBlock.end())));

    PlaybackFields p{2024, 5, 1, 3600, 7200, "10001", 2, 9};
    Golden w(392);
    w.U32(0, 7).Text(4, "10001").U32(36, 2024).U32(40, 5).U32(44, 1).U32(48, 3600).U32(52, 7200);
    // The id-no appears twice, at 4 as the device addressed and at 56 as a playback field.
    w.Text(56, "10001").U32(88, 2).U32(92, 9);
    const DownloadBlock playback = MakePlaybackBlock("10001", p);
    EXPECT_TRUE(SameBytes(w.bytes, std::vector<uint8_t>(playback.begin(), playback.end())));
}

TEST(DataServerRequests, UpgradeOrderTextsDependOnTheKindCode)
{
    _IDNUpgradeFileInfo info{};
    strcpy(info.name, "fw");
    info.kindCode = 0x6503;
    // 300 characters are longer than any of the text fields, so each one has to be cut.
    const std::string long1(300, 'a'), long2(300, 'b');
    UploadBlock block = MakeUpgradeOrderBlock("10001", info, 3, long1.c_str(), long2.c_str());
    // With this kind code the two texts have separate fields of 160 and 100 bytes. Each keeps its
    // last byte for the terminator, hence 159 and 99 characters.
    EXPECT_EQ(std::string(159, 'a'), GetText(block.data(), 40, 160));
    EXPECT_EQ(std::string(99, 'b'), GetText(block.data(), 200, 100));
    EXPECT_EQ("fw", GetText(block.data(), 300, 32));
    info.kindCode = 0x6001;
    block = MakeUpgradeOrderBlock("10001", info, 3, long1.c_str(), long2.c_str());
    // With this kind code the first text gets the room of both, 160 + 100 = 260 bytes, and is cut
    // at 259 characters.
    EXPECT_EQ(std::string(259, 'a'), GetText(block.data(), 40, 260));
}

// A 236-byte record with every byte numbered, to follow where bytes go.
std::vector<uint8_t> Numbered(size_t n)
{
    std::vector<uint8_t> bytes(n);
    // The values run from 1 to 251 and are never 0, so a zero in a result was put there by the
    // code under test. The period of 251 isn't a multiple of 4, so data shifted by a few words
    // doesn't match by accident.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i % 251 + 1);
    return bytes;
}

TEST(RowWidening, ShortAndLongAlarmRows)
{
    // A short row lacks the 48 bytes 84 to 131 of the full record (236 - 48 = 188). Everything
    // after the gap moves up by 48, for example from 156 to 204.
    const auto shortRow = Numbered(188);
    uint8_t wide[236];
    WidenAlarmRow(shortRow.data(), shortRow.size(), wide);
    EXPECT_EQ(0, memcmp(wide + 32, shortRow.data() + 32, 52));
    for (int i = 84; i < 132; ++i)
        ASSERT_EQ(0, wide[i]) << i;
    EXPECT_EQ(0, memcmp(wide + 132, shortRow.data() + 84, 8));   // time, type, sub value
    EXPECT_EQ(0, memcmp(wide + 204, shortRow.data() + 156, 32)); // parameter block 3

    // A long row has 16 bytes more than a short one, at 124 to 139, which have no place in the
    // record. Up to there the shift is 48, after them it is 32, so 140 lands at 172.
    const auto longRow = Numbered(204);
    WidenAlarmRow(longRow.data(), longRow.size(), wide);
    EXPECT_EQ(0, memcmp(wide + 140, longRow.data() + 92, 32));
    EXPECT_EQ(0, memcmp(wide + 172, longRow.data() + 140, 32)); // 124-139 are skipped
    EXPECT_EQ(0, memcmp(wide + 204, longRow.data() + 172, 32));

    // The round trip the simulator relies on.
    const auto record = Numbered(236);
    uint8_t row[204], back[236];
    for (bool shortForm : {false, true}) {
        std::vector<uint8_t> expected = record;
        // Narrowing drops these 48 bytes in both forms, so they can't come back and are expected
        // as zeros.
        std::fill(expected.begin() + 84, expected.begin() + 132, 0);
        NarrowAlarmRecord(record.data(), shortForm, row);
        WidenAlarmRow(row, shortForm ? 188 : 204, back);
        EXPECT_TRUE(SameBytes(expected, Bytes(back, 236)));
    }
}

TEST(RowWidening, AckAndTrackRowsAndOddLengths)
{
    // 188 + 16 = 204 is also the length of a long plain alarm row. The acknowledged form must
    // therefore judge by its own lengths, 204 for short and 220 for long, or the four values would
    // be read from the wrong place.
    const auto ack = Numbered(204); // short alarm form + four values
    uint8_t wideAck[252];
    WidenAckAlarmRow(ack.data(), ack.size(), wideAck);
    EXPECT_EQ(0, memcmp(wideAck + 236, ack.data() + 188, 16));
    const auto ackLong = Numbered(220);
    WidenAckAlarmRow(ackLong.data(), ackLong.size(), wideAck);
    EXPECT_EQ(0, memcmp(wideAck + 236, ackLong.data() + 204, 16));

    // A track row is 4 leading bytes followed by an alarm row, here the short form: 4 + 188 = 192
    // widens to 4 + 236 = 240. The offsets inside the alarm part are the same as above, moved by
    // 4.
    const auto track = Numbered(192);
    uint8_t point[240];
    WidenTrackRow(track.data(), track.size(), point);
    EXPECT_EQ(0, memcmp(point, track.data(), 4));
    EXPECT_EQ(0, memcmp(point + 4 + 204, track.data() + 4 + 156, 32));

    // A short row of an unknown length is copied as far as it goes: the
    // row buffer is exactly its length, so a read beyond it would trip
    // the address sanitizer.
    for (size_t n : {0u, 10u, 100u, 235u}) {
        std::vector<uint8_t> odd = Numbered(n);
        uint8_t wide[236];
        // Filled with a value other than zero, so the zeros expected after the copied part must
        // have been written by the function.
        memset(wide, 0xEE, sizeof(wide));
        WidenAlarmRow(odd.data(), odd.size(), wide);
        // For n = 0 the vector's data pointer may be null, which memcmp must not be given even for
        // zero bytes.
        EXPECT_EQ(0, n ? memcmp(wide, odd.data(), n) : 0);
        for (size_t i = n; i < 236; ++i)
            ASSERT_EQ(0, wide[i]) << n;
    }
    const auto wideRow = Numbered(300); // longer than the record: its first 240 bytes
    WidenTrackRow(wideRow.data(), wideRow.size(), point);
    EXPECT_EQ(0, memcmp(point, wideRow.data(), 240));
}

TEST(FileEntries, ShortEntriesAreRefusedAndPathsBounded)
{
    FileEntry entry{"/a/b.264", 1, 2, 3, 4096, 12, "t"};
    auto payload = BuildFileEntry(entry);
    FileEntry back;
    ASSERT_TRUE(ParseFileEntry(payload.data(), payload.size(), &back));
    EXPECT_EQ("/a/b.264", back.path);
    EXPECT_EQ(12, back.typeValue);
    EXPECT_EQ(4096u, back.fileSize);
    // The buffer itself is intact; the stated length alone makes the parser refuse.
    EXPECT_FALSE(ParseFileEntry(payload.data(), 343, &back));
    // The path field is 256 bytes, so without a terminator 255 characters are kept. Reading must
    // not run on into the numbers that follow.
    memset(payload.data(), 'x', 256); // no terminator anywhere in the path
    ASSERT_TRUE(ParseFileEntry(payload.data(), payload.size(), &back));
    EXPECT_EQ(std::string(255, 'x'), back.path);
}

// Gives each test a directory of its own for image files and removes it with its contents
// afterwards.
class UpgradeImageTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = (m_dir / name).string();
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        m_dir = std::filesystem::temp_directory_path() / ("zuq_image_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(UpgradeImageTest, GoodAndBadChecksums)
{
    std::vector<uint8_t> body(300000);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(i * 7);
    auto image = BuildUpgradeImage("V1.2.3", body);
    _IDNUpgradeFileInfo info{};
    strcpy(info.name, "before");
    // A marker value, to tell a kind that was set from one that was left alone.
    info.kindCode = 0x1234;
    ASSERT_EQ(0, CheckUpgradeFile(Write("DVR-V15-board.bin", image).c_str(), &info));
    EXPECT_STREQ("V1.2.3", info.name);
    // The kind comes from the file name, while the name comes from the image's own header.
    EXPECT_EQ(0x6101u, info.kindCode);
    EXPECT_EQ(image.size(), info.fileSize);

    // The checksum covers the header fields too: a changed name fails.
    image[kUpgradeNameOffset] ^= 1;
    _IDNUpgradeFileInfo bad{};
    strcpy(bad.name, "before");
    bad.kindCode = 0x1234;
    // This file name would give kind 0x6001, yet the kind keeps its old value. A failed check
    // reports the file size but leaves name and kind untouched, so callers can't take a filled-in
    // size for success.
    EXPECT_EQ(1, CheckUpgradeFile(Write("hi3512-zuqmdvr.crc", image).c_str(), &bad));
    EXPECT_EQ(image.size(), bad.fileSize);
    EXPECT_STREQ("before", bad.name);
    EXPECT_EQ(0x1234u, bad.kindCode);

    // A wrong magic and a file shorter than the header fail.
    image = BuildUpgradeImage("x", body);
    image[0] ^= 1;
    EXPECT_EQ(1, CheckUpgradeFile(Write("a.bin", image).c_str(), &bad));
    // The header is 92 bytes, so 91 is the longest file that is still too short for one.
    EXPECT_EQ(1, CheckUpgradeFile(Write("b.bin", std::vector<uint8_t>(91, 0)).c_str(), &bad));
    EXPECT_EQ(1, CheckUpgradeFile((m_dir / "missing").c_str(), &bad));
}

TEST_F(UpgradeImageTest, NameIsReadFromItsFieldOnly)
{
    auto image = BuildUpgradeImage("", {1, 2, 3});
    memset(image.data() + kUpgradeNameOffset, 'N', kUpgradeNameBytes); // no terminator
    // The name was overwritten after the image was built, so the checksum has to be made again or
    // the check would fail before the name matters. The body's CRC from offset 92 goes in first,
    // then the header, and the result is stored at offset 4.
    const uint32_t crc = UpgradeChecksum(UpgradeCrc(0, image.data() + 92, 3), image.data());
    PutU32(image.data(), 4, crc);
    _IDNUpgradeFileInfo info{};
    ASSERT_EQ(0, CheckUpgradeFile(Write("dvr-v12.bin", image).c_str(), &info));
    // All 20 bytes of the field are kept and a terminator follows them, although the image has
    // none.
    EXPECT_EQ(std::string(20, 'N'), std::string(info.name));
    EXPECT_EQ(0x6001u, info.kindCode);
}

TEST(UpgradeImage, KindByFileName)
{
    struct Case {
        const char* path;
        uint32_t code;
    } cases[] = {{"/x/hi3512-zuqmdvr.crc", 0x6001},
                 {"/x/HI3515-ZUQMDVR.CRC", 0x6101},
                 {"c:\\fw\\Dvr-V12x", 0x6001},
                 {"/x/DVR-V15.bin", 0x6101},
                 {"/x/other.bin", 0x42},
                 {"dvr-v15-no-separator", 0x42}};
    for (const Case& c : cases) {
        // Set again for each case, so a result from the case before can't pass for an untouched
        // code.
        uint32_t code = 0x42;
        UpgradeKindByFileName(c.path, &code);
        EXPECT_EQ(c.code, code) << c.path;
    }
    // CRC-32 of the reflected polynomial without inversions.
    EXPECT_EQ(0u, UpgradeCrc(0, "", 0));
    // The usual CRC-32 with inversions gives 0xCBF43926 for this text, so the two variants can't
    // be confused. The first argument is the running value, which lets a file be summed in pieces.
    EXPECT_EQ(0x2DFD2D88u, UpgradeCrc(0, "123456789", 9));
}

TEST(Progress, SixtyFourBitPercent)
{
    EXPECT_EQ(0, PercentDone(0, 0));
    // A total of zero gives 0 instead of a division by zero, even when bytes have been counted.
    EXPECT_EQ(0, PercentDone(5, 0));
    EXPECT_EQ(50, PercentDone(8192, 16384));
    EXPECT_EQ(75, PercentDone(12288, 16384));
    // More than 32 bits can hold, and the product with 100 is larger still. 5 of 6 GiB is 83.3
    // percent, cut to 83.
    const uint64_t total = 6ull << 30; // 6 GiB
    EXPECT_EQ(50, PercentDone(3ull << 30, total));
    EXPECT_EQ(83, PercentDone(5ull << 30, total));
    // One byte more than the total must still read as 100.
    EXPECT_EQ(100, PercentDone(total + 1, total));
}

} // namespace
