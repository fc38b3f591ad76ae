/*
 * Pins down the byte layout and limits of the terminal command records, the filtering and merging
 * of parameter blocks, the order in which a run visits its rows, and the path and size rules of
 * parameter files. Records and blocks are compared with literal bytes, so a change of layout shows
 * at once. The run is driven through a host that plays its rows from a table while replies are fed
 * in by hand, so no device takes part. Only the file test touches the disk, in a temporary folder.
 */
#include "base/CodePage.h"
#include "client/device/CDeviceRun.h"
#include "client/device/JT808Command.h"
#include "client/device/JT808ParamFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

std::string Hex(const uint8_t* bytes, size_t n)
{
    std::string out;
    // Two digits and the zero that snprintf adds.
    char pair[3];
    for (size_t i = 0; i < n; ++i) {
        snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        out += pair;
    }
    return out;
}

} // namespace

TEST(JT808RecordTest, GoldenRecords)
{
    // 0x8300: flags, the GBK text, its zero byte; the rest of the 1040
    // bytes zero.
    CJT808Record text;
    ASSERT_TRUE(BuildTextMessage(jt808::kTextDisplay | jt808::kTextUrgent, "前方注意", &text));
    const _tagJT808ConfigData& r = text.Data();
    EXPECT_EQ(r.messageId, 0x8300u);
    // One flag byte, four characters of two GBK bytes each and the closing zero: 1 + 8 + 1.
    EXPECT_EQ(r.bodyLength, 10u);
    // Reads one byte past the body to show that nothing follows the closing zero.
    EXPECT_EQ(Hex(r.body, 11), "05c7b0b7bdd7a2d2e20000");
    const auto* raw = reinterpret_cast<const uint8_t*>(&r);
    // The 16 bytes ahead of the body are little-endian: 0x8300 is stored as 00 83 00 00, and the
    // length 10 stands at offset 12 as 0a 00 00 00.
    EXPECT_EQ(Hex(raw, 16), "00830000"
                            "0000000000000000"
                            "0a000000");
    // Starts at byte 26, right behind the body. ASSERT ends the test at the first stray byte
    // instead of reporting up to a thousand of them.
    for (size_t i = 16 + 10; i < sizeof(r); ++i)
        ASSERT_EQ(raw[i], 0) << i;
    EXPECT_EQ(TextOfRecord(&r), "前方注意");

    // 0x8104: the empty query.
    CJT808Record query(jt808::kQueryParams);
    EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(&query.Data()), 16), "04810000"
                                                                        "0000000000000000"
                                                                        "00000000");

    // 0x8103: the block as body; 1024 bytes taken, 1025 refused.
    const uint8_t block[] = {1, 0, 0, 0, 1, 4, 0, 0, 0, 30};
    CJT808Record set;
    ASSERT_TRUE(BuildSetParams(block, sizeof(block), &set));
    EXPECT_EQ(set.Data().bodyLength, 10u);
    // The block goes in unchanged: one item, its id 1 in four big-endian bytes, the length 4 and
    // the value 30 (1e).
    EXPECT_EQ(Hex(set.Data().body, 10), "0100000001040000001e");
    std::vector<uint8_t> big(1025, 7);
    EXPECT_TRUE(BuildSetParams(big.data(), 1024, &set));
    EXPECT_EQ(set.BodyLength(), 1024u);
    EXPECT_FALSE(BuildSetParams(big.data(), 1025, &set));
    EXPECT_FALSE(BuildSetParams(big.data(), 0, &set));
    CJT808Record full;
    EXPECT_TRUE(full.PutBytes(big.data(), 1023));
    // Two bytes on top of 1023 would pass 1024, so the call must fail as a whole: the single byte
    // after it still finds its place, and the next one does not.
    EXPECT_FALSE(full.PutU16(1));
    EXPECT_TRUE(full.PutU8(1));
    EXPECT_FALSE(full.PutU8(1));
    EXPECT_EQ(full.BodyLength(), 1024u);
}

TEST(JT808RecordTest, TextsAreRefusedNeverCut)
{
    CJT808Record record;
    // The longest text taken: the flag byte, 259 letters and the closing zero make 261.
    EXPECT_TRUE(BuildTextMessage(4, std::string(259, 'a'), &record));
    EXPECT_EQ(record.BodyLength(), 261u);
    EXPECT_FALSE(BuildTextMessage(4, std::string(260, 'a'), &record));
    // A refusal must also drop the body the previous call left, or the old text could go out in
    // place of the refused one.
    EXPECT_EQ(record.BodyLength(), 0u);
    std::string chinese;
    for (int i = 0; i < 130; ++i)
        chinese += "中"; // 260 legacy bytes
    // The limit counts legacy bytes; a count of characters would let these 130 pass.
    EXPECT_FALSE(BuildTextMessage(4, chinese, &record));
}

TEST(JT808RecordTest, ParameterReplies)
{
    // The block is the body less its first two bytes: 3 leaves 1, 1002 leaves the largest block of
    // 1000, and 1003 is one too many. A length that the record itself cannot hold, such as 5000,
    // counts as a reply cut short, not as one too long.
    struct Case {
        uint32_t bodyLength;
        ParamReplyError error;
        size_t blockBytes;
    } cases[] = {
        {0, ParamReplyError::TooShort, 0}, // a query's own record: no reply came whole
        {2, ParamReplyError::TooShort, 0},   {3, ParamReplyError::None, 1},        {1002, ParamReplyError::None, 1000},
        {1003, ParamReplyError::TooLong, 0}, {5000, ParamReplyError::TooShort, 0},
    };
    for (const Case& c : cases) {
        _tagJT808ConfigData reply{};
        reply.messageId = 0x0104;
        reply.bodyLength = c.bodyLength;
        std::vector<uint8_t> block;
        EXPECT_EQ(ReadParamReply(&reply, &block), c.error) << c.bodyLength;
        EXPECT_EQ(block.size(), c.blockBytes);
    }
    std::vector<uint8_t> block;
    EXPECT_EQ(ReadParamReply(nullptr, &block), ParamReplyError::NoRecord);
}

// A block for several terminals loses the items of one terminal's own
// vehicle and keeps every other item's bytes in order.
TEST(JT808RecordTest, TerminalOwnParametersLeaveABlockForSeveral)
{
    // Each item is a four-byte id, a length byte and the value, so the first one takes 4 + 1 + 4 =
    // 9 bytes.
    const std::vector<uint8_t> block = {
        5,                                      // count
        0,    0, 0, 0x01, 4, 0,   0,   0,   30, // heartbeat 30
        0,    0, 0, 0x83, 4, 'A', 'B', 'C', 0,  // plate "ABC"
        0,    0, 0, 0x84, 1, 2,                 // plate colour 2
        0,    0, 0, 0x13, 2, 'x', 0,            // server "x"
        0,    0, 0, 0x80, 4, 0,   0,   1,   0,  // odometer
        0xEE,                                   // after the last item: dropped
    };
    std::vector<uint8_t> out;
    // No valid count, so the check below proves that the call wrote it.
    int removed = -1;
    ASSERT_TRUE(WithoutTerminalOwnParams(block.data(), block.size(), &out, &removed));
    EXPECT_EQ(removed, 3);
    // The count byte is rewritten from 5 to 2, and the items left close up without a gap.
    EXPECT_EQ(out, (std::vector<uint8_t>{2, 0, 0, 0, 0x01, 4, 0, 0, 0, 30, 0, 0, 0, 0x13, 2, 'x', 0}));
    // A block that loses its only item is still a block, with the count 0, and not a failure.
    for (uint32_t id : {0x0080u, 0x0081u, 0x0082u, 0x0083u, 0x0084u}) {
        const std::vector<uint8_t> one = {1, 0, 0, 0, static_cast<uint8_t>(id), 1, 7};
        ASSERT_TRUE(WithoutTerminalOwnParams(one.data(), one.size(), &out));
        EXPECT_EQ(out, std::vector<uint8_t>{0}) << id;
    }
    // An item that passes the end, or no block: nothing.
    const std::vector<uint8_t> cut = {1, 0, 0, 0, 0x01, 4, 0, 0};
    // The item claims four value bytes where two are left.
    EXPECT_FALSE(WithoutTerminalOwnParams(cut.data(), cut.size(), &out));
    // out held the count byte of the last round, so this shows that a refusal clears it.
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(WithoutTerminalOwnParams(nullptr, 0, &out));
}

// A file loaded into one terminal's pages: its items without its own
// vehicle's, then the terminal's own items as the terminal reported them.
TEST(JT808CommandTest, ALoadedFileTakesTheTerminalsOwnItems)
{
    const std::vector<uint8_t> file = {3, 0, 0, 0,    0x01, 4,   0,   0,   0, 61, // heartbeat 61
                                       0, 0, 0, 0x83, 4,    'X', '-', '9', 0,     // plate "X-9"
                                       0, 0, 0, 0x84, 1,    1};                   // plate colour 1
    const std::vector<uint8_t> terminal = {2, 0, 0, 0,    0x01, 4, 0, 0, 0, 30,   // heartbeat 30
                                           0, 0, 0, 0x84, 1,    2};               // plate colour 2
    // In the first case the heartbeat 61 stays from the file, the colour 2 comes from the
    // terminal, and the file's plate goes without a replacement, as the terminal reported none. A
    // bad terminal block only costs the own items, while a bad file refuses the whole join.
    const struct {
        const char* name;
        std::vector<uint8_t> file, terminal;
        bool taken;
        std::vector<uint8_t> shown;
    } cases[] = {
        {"the terminal's colour, no foreign plate",
         file,
         terminal,
         true,
         {2, 0, 0, 0, 0x01, 4, 0, 0, 0, 61, 0, 0, 0, 0x84, 1, 2}},
        {"nothing read from the terminal", file, {}, true, {1, 0, 0, 0, 0x01, 4, 0, 0, 0, 61}},
        {"a cut terminal block gives no own items",
         file,
         {2, 0, 0, 0, 0x84, 1},
         true,
         {1, 0, 0, 0, 0x01, 4, 0, 0, 0, 61}},
        {"a cut file is refused", {2, 0, 0, 0, 0x01, 4, 0}, terminal, false, {}},
        {"no file", {}, terminal, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts filled, so that a refusal has something to clear.
        std::vector<uint8_t> shown{9};
        // data() of an empty vector may be null, so the call has to take a null pointer with the
        // length 0.
        EXPECT_EQ(WithTerminalOwnParamsOf(c.file.data(), c.file.size(), c.terminal.data(), c.terminal.size(), &shown),
                  c.taken);
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(DeviceRunTest, RowsRunOneAtATime)
{
    // Devices by row; 0 is unknown to the model. Codes the library gives at
    // once by device (0: queued).
    struct Case {
        const char* what;
        std::vector<int> devices;
        std::map<int, int> refusals;
        std::vector<int> replies; // codes of the replies that come
        // Pairs of row and code. Where device 2 is refused with 23, its row gets that code at once
        // and the run goes on, so three rows need only two replies and two sends. A missing device
        // gives 18 and the rows behind it are not reached.
        std::vector<std::pair<int, int>> results;
        int sent;
    } cases[] = {
        {"all answer", {1, 2, 3}, {}, {0, 23, 0}, {{0, 0}, {1, 23}, {2, 0}}, 3},
        {"missing device ends the run", {1, 0, 3}, {}, {0}, {{0, 0}, {1, 18}}, 1},
        {"refused send is a failed reply", {1, 2, 3}, {{2, 23}}, {0, 0}, {{0, 0}, {1, 23}, {2, 0}}, 2},
        {"first missing", {0, 2}, {}, {}, {{0, 18}}, 0},
    };
    for (const Case& c : cases) {
        // The case's rows; records what the run sends and shows.
        class Rows : public IDeviceRunHost {
        public:
            explicit Rows(const Case& c) : m_case(c) {}
            int RowCount() override { return static_cast<int>(m_case.devices.size()); }
            int DeviceOfRow(int row) override { return m_case.devices[row]; }
            std::string IdnoOf(int device) override { return device ? std::to_string(device) : std::string(); }
            int SendToRow(int, const std::string& idno) override
            {
                // std::stoi throws on an empty id-no, so the run has to stop at a missing device
                // before it sends.
                auto it = m_case.refusals.find(std::stoi(idno));
                if (it != m_case.refusals.end())
                    return it->second;
                // Counts accepted sends only; a refused one has returned above.
                ++sent;
                return 0;
            }
            void ShowRowResult(int row, int code) override { results.emplace_back(row, code); }
            void RunFinished() override { ++finished; }

            std::vector<std::pair<int, int>> results;
            int sent = 0, finished = 0;

        private:
            const Case& m_case;
        } rows(c);
        std::vector<std::pair<int, int>>& results = rows.results;
        int& sent = rows.sent;
        int& finished = rows.finished;
        CDeviceRun run(rows);
        // In the last case this call alone ends the run: there are no replies to feed, and the
        // checks below follow at once.
        run.Start();
        for (int code : c.replies) {
            // Without this a run that ended too early would swallow the remaining replies
            // unnoticed.
            ASSERT_TRUE(run.IsRunning()) << c.what;
            run.OnReply(code);
        }
        EXPECT_FALSE(run.IsRunning()) << c.what;
        EXPECT_EQ(finished, 1) << c.what;
        EXPECT_EQ(results, c.results) << c.what;
        EXPECT_EQ(sent, c.sent) << c.what;
        run.OnReply(0); // a stray reply after the end changes nothing
        EXPECT_EQ(results.size(), c.results.size());
    }
}

TEST(ParamFileTest, ExportPathsAndLoads)
{
    struct Path {
        const char* chosen;
        const char* written;
    } paths[] = {
        {"/tmp/Fleet/Bus", "/tmp/Fleet/Bus.808"},
        {"/tmp/Fleet/Bus.808", "/tmp/Fleet/Bus.808"},
        {"/tmp/Fleet/Bus.808.bak", "/tmp/Fleet/Bus.808.bak.808"},
        {"/tmp/Fleet/BUS.808", "/tmp/Fleet/BUS.808"},
    };
    // Only the end of the name counts: "Bus.808.bak" has the suffix in its middle and still gets
    // another.
    for (const Path& p : paths)
        EXPECT_EQ(ExportPath808(p.chosen), p.written);

    QTemporaryDir dir;
    // The sizes stand on both sides of each limit: 0 and 1, 1023 and 1024.
    for (size_t size : {0u, 1u, 1023u, 1024u}) {
        const std::string path = dir.path().toStdString() + "/" + std::to_string(size) + ".808";
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before it is read.
        std::ofstream(path, std::ios::binary) << std::string(size, '\1');
        std::vector<uint8_t> bytes;
        EXPECT_EQ(Read808File(path, &bytes), size >= 1 && size <= 1023) << size;
        EXPECT_EQ(bytes.size(), size >= 1 && size <= 1023 ? size : 0u);
    }
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(Read808File(dir.path().toStdString() + "/missing.808", &bytes));
}
