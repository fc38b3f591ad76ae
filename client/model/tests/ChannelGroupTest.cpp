/*
 * Tests the channel-group manager against the exact bytes of its file. Le32, Head and Entry build
 * the expected file by hand, so a change of the format fails here even if the manager still reads
 * its own output. The fixture gives each test an empty folder, three known devices in the shared
 * device model and a list that collects the manager's messages. Edits are made through m_mgr and
 * the file is then read back without a call to Save, which shows that the edits themselves write
 * it.
 */
#include "base/CodePage.h"
#include "client/model/CMgrChannelGroup.h"
#include "client/model/CVMgrDevice.h"
#include "client/model/tests/TestRecords.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::string Le32(int32_t v)
{
    // Lowest byte first whatever the machine's order. The unsigned cast makes -1 four 0xFF bytes,
    // which the table of damaged files uses as a channel.
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
    return s;
}

std::string Head(const std::string& name, int32_t count)
{
    // The name overwrites as many zeros as it has bytes, so the field stays 32 bytes long: "front"
    // leaves 27 zeros, while a 32-byte name leaves no terminator. With the count a head takes 36
    // bytes, and each entry adds 8.
    std::string head(32, '\0');
    head.replace(0, std::min<size_t>(name.size(), 32), name.substr(0, 32));
    return head + Le32(count);
}

std::string Entry(int32_t device, int32_t channel)
{
    return Le32(device) + Le32(channel);
}

std::string ReadAll(const std::string& path)
{
    // A file that cannot be opened reads as empty text, so a comparison with expected bytes fails
    // instead of throwing.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ChannelGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test's name keep test runs at the same time out of each other's
        // folder.
        m_dir = fs::temp_directory_path() / ("zuq_chngroup_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_path = (m_dir / "GroupInfo.ini").string();
        m_model = CVMgrDevice::GetInstance();
        // The model is a single shared instance, so devices from an earlier test must go first.
        m_model->ClearAll();
        // The last two arguments matter below: bus 1 is online with 4 channels, bus 2 offline with
        // 2, bus 3 online with 1. Changing them changes which entries load and which count as
        // online.
        m_model->AddDevice(MakeDevice(1, "bus 1", "1001", -1, 1, 4));
        m_model->AddDevice(MakeDevice(2, "bus 2", "1002", -1, 0, 2));
        m_model->AddDevice(MakeDevice(3, "bus 3", "1003", -1, 1, 1));
        m_mgr.SetFilePath(m_path);
        // The sink is set for the class, not for m_mgr, and captures this fixture; TearDown has to
        // replace it before the fixture is destroyed.
        CMgrChannelGroup::SetMessageSink([this](const std::string& text) { m_messages.push_back(text); });
    }
    void TearDown() override
    {
        CMgrChannelGroup::SetMessageSink(nullptr);
        m_model->ClearAll();
        // A folder still read-only could not be emptied, so its rights are restored before the
        // removal.
        chmod(m_dir.c_str(), 0755);
        fs::remove_all(m_dir);
    }
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a Load that follows.
    void WriteFile(const std::string& bytes) { std::ofstream(m_path, std::ios::binary) << bytes; }

    fs::path m_dir;
    std::string m_path;
    CVMgrDevice* m_model = nullptr;
    CMgrChannelGroup m_mgr;
    std::vector<std::string> m_messages;
};

TEST_F(ChannelGroupTest, EditsWriteTheGoldenFile)
{
    EXPECT_EQ(m_mgr.AddGroup("front"), 1);
    EXPECT_EQ(ReadAll(m_path), Head("front", 0)) << "an empty group is a 36-byte record";
    EXPECT_EQ(m_mgr.AddGroup("front"), 0);
    EXPECT_EQ(m_mgr.AddGroup("Front"), 1) << "names are case-sensitive";
    EXPECT_EQ(m_mgr.AddChannel("front", 1, 3), 1);
    EXPECT_EQ(m_mgr.AddChannel("front", 2, 0), 1);
    EXPECT_EQ(m_mgr.AddChannel("front", 1, 0), 1);
    // The group holds (1,3), (2,0), (1,0) at this point; removing index 1 takes out (2,0), which
    // leaves the two entries expected in the file below.
    EXPECT_EQ(m_mgr.RemoveChannelAt("front", 1), 1);
    EXPECT_EQ(m_mgr.RemoveChannelAt("front", 5), 0);
    EXPECT_EQ(m_mgr.RemoveChannel("Front", 1, 0), 0);
    EXPECT_EQ(ReadAll(m_path), Head("front", 2) + Entry(1, 3) + Entry(1, 0) + Head("Front", 0));
    EXPECT_EQ(m_mgr.IndexOfChannel("front", 1, 0), 1);
    EXPECT_EQ(m_mgr.IndexOfChannel("front", 2, 0), 2) << "not held: the count";
    // An unknown group gives 0, which is also the index of a first entry, so the result alone does
    // not show that a channel was found.
    EXPECT_EQ(m_mgr.IndexOfChannel("none", 2, 0), 0);
    EXPECT_EQ(m_mgr.RemoveGroup("front"), 1);
    EXPECT_EQ(m_mgr.RemoveGroup("front"), 0);
    EXPECT_EQ(ReadAll(m_path), Head("Front", 0));
    EXPECT_TRUE(m_messages.empty());

    EXPECT_EQ(m_mgr.AddChannel("missing", 1, 0), 0);
    EXPECT_EQ(m_messages, std::vector<std::string>{"not find channel group"});
}

// Each case is a whole file and the groups that must come out of it. In the case of dropped
// entries device 9 is unknown and bus 2 has only channels 0 and 1, so of four entries just (2,1)
// stays. Where the count promises more than the file holds, the complete entries are kept and a
// partial one is left out.
TEST_F(ChannelGroupTest, LoadTable)
{
    const std::string name32(32, 'n');
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::pair<std::string, std::vector<_tagGroupChannel>>> groups;
    } cases[] = {
        {"empty file", "", {}},
        {"short head", std::string(35, 'a'), {}},
        {"empty group", Head("a", 0), {{"a", {}}}},
        {"truncated entries keep what was read", Head("a", 3) + Entry(1, 0) + "xyz", {{"a", {{1, 0}}}}},
        {"unknown device and channel at the count dropped",
         Head("a", 4) + Entry(9, 0) + Entry(2, 2) + Entry(2, 1) + Entry(1, -1),
         {{"a", {{2, 1}}}}},
        {"repeated entry dropped", Head("a", 3) + Entry(1, 1) + Entry(1, 1) + Entry(3, 0), {{"a", {{1, 1}, {3, 0}}}}},
        {"duplicate names both load", Head("d", 1) + Entry(1, 0) + Head("d", 0), {{"d", {{1, 0}}}, {"d", {}}}},
        {"32-byte name without NUL", Head(name32, 1) + Entry(1, 2), {{name32, {{1, 2}}}}},
        {"huge count ends at the data", Head("a", 0x7fffffff) + Entry(1, 1), {{"a", {{1, 1}}}}},
    };
    for (const Case& c : cases) {
        WriteFile(c.bytes);
        // A new manager for each case, so that no group loaded by the case before can affect the
        // result.
        CMgrChannelGroup mgr;
        mgr.SetFilePath(m_path);
        mgr.Load();
        // This has to stop the test on a mismatch, as the loop below advances the iterator once
        // per expected group and would run past the end.
        ASSERT_EQ(mgr.GetGroupCount(), static_cast<int>(c.groups.size())) << c.what;
        auto it = mgr.Groups().begin();
        for (const auto& [name, entries] : c.groups) {
            EXPECT_EQ(it->nameAnsi, name) << c.what;
            EXPECT_EQ(it->entries, entries) << c.what;
            ++it;
        }
    }
    // Duplicates: every operation by name reaches the first.
    WriteFile(Head("d", 1) + Entry(1, 0) + Head("d", 0));
    m_mgr.Load();
    // Comparing addresses tells the two groups named "d" apart. Only the first holds (1,0), so the
    // next check fails if the second is searched.
    EXPECT_EQ(m_mgr.FindGroup("d"), &m_mgr.Groups().front());
    EXPECT_EQ(m_mgr.ContainsChannel("d", 1, 0), 1);
}

// SetUp leaves the folder empty, so the path names a file that does not exist.
TEST_F(ChannelGroupTest, MissingFileLoadsNothingSilently)
{
    m_mgr.Load();
    EXPECT_EQ(m_mgr.GetGroupCount(), 0);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(ChannelGroupTest, AddingADeviceWhoseChannelTwoIsHeld)
{
    ASSERT_EQ(m_mgr.AddGroup("g"), 1);
    ASSERT_EQ(m_mgr.AddChannel("g", 1, 2), 1);
    int writes = 0;
    struct stat before {};
    int added = 0;
    // Adds the four channels of device 1 in turn, as when a whole device is put into a group.
    // Channel 2 is refused with one message and the rest still go in.
    for (int c = 0; c < 4; ++c) {
        stat(m_path.c_str(), &before);
        if (m_mgr.AddChannel("g", 1, c)) {
            ++added;
            struct stat after {};
            stat(m_path.c_str(), &after);
            // Either sign is enough: a replaced file normally has another inode, and an added
            // entry makes it 8 bytes longer even if the inode number is reused.
            if (after.st_ino != before.st_ino || after.st_size != before.st_size)
                ++writes; // the file is replaced (renamed over) on each write
        }
    }
    EXPECT_EQ(added, 3);
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(m_messages, std::vector<std::string>{"channel is already exists"});
    // New entries go to the end, so channel 2 stays first instead of moving to its numeric place.
    EXPECT_EQ(ReadAll(m_path), Head("g", 4) + Entry(1, 2) + Entry(1, 0) + Entry(1, 1) + Entry(1, 3));
}

TEST_F(ChannelGroupTest, NamesAreCutToThirtyOneLegacyBytesOnACharacterBoundary)
{
    // The limit counts legacy bytes, so the code page has to be set before the name is converted.
    ASSERT_TRUE(SetLegacyCodePage("GBK"));
    const std::string chinese = "\xe8\xbd\xa6\xe9\x98\x9f"; // two characters, two bytes each in GBK
    std::string name;
    for (int i = 0; i < 8; ++i)
        name += chinese; // 32 legacy bytes
    const std::string stored = CMgrChannelGroup::StoredName(name);
    // Fifteen characters take 30 bytes and the next would need bytes 31 and 32, one past the limit
    // of 31.
    EXPECT_EQ(stored.size(), 30u) << "the 16th character would split";
    const std::string ascii31(31, 'x');
    EXPECT_EQ(CMgrChannelGroup::StoredName(ascii31 + "y"), ascii31);
    ASSERT_EQ(m_mgr.AddGroup(AnsiToUtf8(stored)), 1);
    EXPECT_NE(m_mgr.FindGroup(AnsiToUtf8(stored)), nullptr);
    EXPECT_EQ(m_mgr.Groups().front().GetName(), AnsiToUtf8(stored));
}

TEST_F(ChannelGroupTest, AFailedWriteKeepsTheOldFile)
{
    ASSERT_EQ(m_mgr.AddGroup("keep"), 1);
    const std::string old = ReadAll(m_path);
    // A read-only folder; root writes there anyway, so a file-size limit
    // below the new file's size fails the write as a full disk would.
    chmod(m_dir.c_str(), 0555);
    struct rlimit limit {};
    getrlimit(RLIMIT_FSIZE, &limit);
    struct sigaction ignore {
    }, previous{};
    // Exceeding the size limit raises SIGXFSZ, which ends the process by default; when ignored,
    // the write returns an error instead.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit small = limit;
    // The file with one entry needs 36 + 8 = 44 bytes, so 40 makes it fail. Only the soft limit is
    // lowered, because an unprivileged process could not raise the hard one again.
    small.rlim_cur = 40;
    setrlimit(RLIMIT_FSIZE, &small);
    const int added = m_mgr.AddChannel("keep", 1, 0);
    // Limit, signal action and folder rights are restored before the checks, so that a failed
    // check cannot leave them changed and the later Save can write.
    setrlimit(RLIMIT_FSIZE, &limit);
    sigaction(SIGXFSZ, &previous, nullptr);
    chmod(m_dir.c_str(), 0755);
    EXPECT_EQ(added, 1) << "memory keeps the change";
    EXPECT_EQ(m_messages, std::vector<std::string>{"save group file fail"});
    EXPECT_EQ(ReadAll(m_path), old);
    EXPECT_EQ(m_mgr.ContainsChannel("keep", 1, 0), 1);
    // Saving again writes what memory kept, so the change that failed to reach the file is not
    // lost.
    EXPECT_TRUE(m_mgr.Save());
    EXPECT_EQ(ReadAll(m_path), Head("keep", 1) + Entry(1, 0));
}

TEST_F(ChannelGroupTest, OnlineChannelsInGroupOrder)
{
    ASSERT_EQ(m_mgr.AddGroup("g"), 1);
    // Both channels of device 2 are left out because it is offline; the others come back in the
    // order they were added.
    for (auto [d, c] : {std::pair{2, 1}, {1, 3}, {3, 0}, {2, 0}})
        ASSERT_EQ(m_mgr.AddChannel("g", d, c), 1);
    std::vector<_tagGroupChannel> online;
    m_mgr.FindGroup("g")->GetOnlineChannels(&online);
    EXPECT_EQ(online, (std::vector<_tagGroupChannel>{{1, 3}, {3, 0}}));
}

} // namespace
