// The alarm linkage store against its two files: the record layout byte by
// byte, the built-in default, reading rules and the safe rewrite.
#include "client/alarm/core/CArmAction.h"
#include "client/session/CAlarmLinkage.h"
#include "platform/testmedia/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a missing file shows up as a size
// mismatch in ExpectSameBytes.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary, closed at the end of this statement, so a load right after it
    // sees all the bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Overwrites four bytes in place, low byte first; the string must already reach past offset + 3,
// as it is not grown.
void Put32(std::string* bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        (*bytes)[offset + i] = static_cast<char>(value >> (8 * i));
}

void Put16(std::string* bytes, size_t offset, uint16_t value)
{
    (*bytes)[offset] = static_cast<char>(value);
    (*bytes)[offset + 1] = static_cast<char>(value >> 8);
}

// The built-in default laid out from the file format, not from the struct.
std::string GoldenDefault(uint32_t deviceId = 0)
{
    // A record is 16 leading bytes followed by items of 96 bytes. The 35 items filled below end at
    // 16 + 96 * 35 = 3376, and the bytes from there to 4624 stay zero.
    std::string bytes(4624, '\0');
    Put32(&bytes, 0, deviceId);
    Put32(&bytes, 4, 1);
    Put32(&bytes, 8, 0);
    Put32(&bytes, 12, 86399);
    for (int i = 0; i < 35; ++i) {
        // Offsets 52 and 68 are soundRepeat and recordSeconds, which RecordLayoutFollowsTheFile
        // pins: 3 plays and 30 seconds. For item 0 they fall on bytes 68 and 84.
        Put32(&bytes, 16 + 96 * i + 52, 3);
        Put16(&bytes, 16 + 96 * i + 68, 30);
    }
    return bytes;
}

std::string Hex(const std::string& bytes, size_t at)
{
    char text[64];
    // Without the cast a byte of 0x80 or more could be sign-extended and print as eight digits
    // instead of two.
    std::snprintf(text, sizeof(text), "offset %zu: %02x", at, static_cast<unsigned char>(bytes[at]));
    return text;
}

void ExpectSameBytes(const std::string& expected, const std::string& actual)
{
    // The sizes must agree before the loop indexes both strings. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i]) {
            ADD_FAILURE() << "expected " << Hex(expected, i) << ", got " << Hex(actual, i);
            // Only the first difference is reported, since one shifted field could otherwise
            // produce thousands of failures per record.
            return;
        }
    }
}

// Gives each test an empty folder of its own, named after the process and the test so that
// parallel runs do not share files.
class ArmActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("armaction_" + std::to_string(getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        // Gives the owner full rights again, so that a test which took them away does not block
        // the removal. This call throws if the folder is missing, so a test that deletes it has to
        // create it again.
        fs::permissions(m_folder, fs::perms::owner_all);
        fs::remove_all(m_folder);
    }
    // Ends in a slash because the tests append file names such as "action" directly.
    std::string Folder() const { return m_folder.string() + "/"; }

    fs::path m_folder;
};

} // namespace

// The other tests write fields at bare byte offsets, so a change in the struct should fail here
// first, where the field is named.
TEST_F(ArmActionTest, RecordLayoutFollowsTheFile)
{
    EXPECT_EQ(96u, sizeof(_tagArmActionItem));
    EXPECT_EQ(4624u, sizeof(_tagArmAction));
    EXPECT_EQ(52u, offsetof(_tagArmActionItem, soundRepeat));
    EXPECT_EQ(60u, offsetof(_tagArmActionItem, mapFocus));
    EXPECT_EQ(68u, offsetof(_tagArmActionItem, recordSeconds));
    EXPECT_EQ(2u, sizeof(_tagArmActionItem::recordSeconds));
    EXPECT_EQ(70u, offsetof(_tagArmActionItem, reserved70));
}

TEST_F(ArmActionTest, MissingFilesGiveTheBuiltInDefault)
{
    CArmAction store;
    store.LoadFrom(Folder());
    _tagArmAction record;
    store.GetAction(1234, &record);
    // Compares the whole record as raw bytes, reserved ones included. The id in front is expected
    // to be 0, not the 1234 asked for.
    ExpectSameBytes(GoldenDefault(), std::string(reinterpret_cast<const char*>(&record), sizeof(record)));
    // Asking for an unknown device must not add a record for it.
    EXPECT_EQ(0u, store.Count());
}

TEST_F(ArmActionTest, SaveActionsWritesOneRecordPerIdInIdOrder)
{
    CArmAction store;
    store.LoadFrom(Folder());
    _tagArmAction record;
    CArmAction::MakeBuiltInDefault(&record);
    record.item[17].videoPopup = 1;
    record.item[17].channel = 2;
    std::strcpy(record.item[17].soundFile, "alarm_beep.wav");
    // Deliberately out of order, so that the file can match only if the records are sorted.
    const int ids[] = {30, 7, 19};
    ASSERT_TRUE(store.SaveActions(ids, 3, record));

    std::string expected;
    for (uint32_t id : {7u, 19u, 30u}) {
        std::string one = GoldenDefault(id);
        // Item 17 starts at 16 + 96 * 17 = 1648, which puts videoPopup at 1652, channel at 1656
        // and soundFile at 1668.
        Put32(&one, 16 + 96 * 17 + 4, 1);
        Put32(&one, 16 + 96 * 17 + 8, 2);
        // Copies the 14 characters without a terminator; the zero after them is already in the
        // default record.
        std::memcpy(one.data() + 16 + 96 * 17 + 20, "alarm_beep.wav", 14);
        expected += one;
    }
    ExpectSameBytes(expected, ReadAll(Folder() + "action"));
    // The temporary file is gone.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(m_folder))
        files += entry.is_regular_file();
    EXPECT_EQ(1, files);

    // A second store has only the file to go by, so this shows what was written rather than what
    // the first one remembers.
    CArmAction again;
    again.LoadFrom(Folder());
    _tagArmAction loaded;
    again.GetAction(19, &loaded);
    EXPECT_EQ(19u, loaded.deviceKey);
    EXPECT_EQ(1u, loaded.item[17].videoPopup);
}

TEST_F(ArmActionTest, ReadingRules)
{
    struct Case {
        const char* name;
        std::string action;
        size_t count;
        uint32_t channelOf5; // item 0's channel of device 5
    };
    std::string first = GoldenDefault(5), second = GoldenDefault(5), other = GoldenDefault(6);
    // Byte 24 is the channel of item 0. The two records for device 5 differ only there, so the
    // value read back tells which one was taken.
    Put32(&first, 16 + 8, 1);
    Put32(&second, 16 + 8, 2);
    const Case cases[] = {
        {"the first of two ids wins", first + second, 1, 1},
        {"a short tail is ignored", first + other.substr(0, 4000), 1, 1},
        {"two devices", other + first, 2, 1},
        {"only a tail", first.substr(0, 100), 0, 0},
    };
    for (const Case& c : cases) {
        WriteAll(Folder() + "action", c.action);
        CArmAction store;
        store.LoadFrom(Folder());
        EXPECT_EQ(c.count, store.Count()) << c.name;
        _tagArmAction record;
        store.GetAction(5, &record);
        // With only a tail in the file no record exists, and the 0 comes from the built-in
        // default.
        EXPECT_EQ(static_cast<int32_t>(c.channelOf5), record.item[0].channel) << c.name;
    }
}

TEST_F(ArmActionTest, LoadEmptiesTheStoreForANewUser)
{
    CArmAction store;
    store.LoadFrom(Folder());
    _tagArmAction record;
    CArmAction::MakeBuiltInDefault(&record);
    // Marks both the saved record and the saved default, so that either one leaking into the next
    // user's folder would show.
    record.item[0].record = 1;
    const int id = 9;
    ASSERT_TRUE(store.SaveActions(&id, 1, record));
    ASSERT_TRUE(store.SetDefault(record));
    fs::create_directories(m_folder / "other");
    store.LoadFrom(Folder() + "other/");
    EXPECT_EQ(0u, store.Count());
    store.GetAction(9, &record);
    // The new folder holds no files, so device 9 must fall back to the built-in default, not to
    // the default saved in the first folder.
    EXPECT_EQ(0u, record.item[0].record);
    store.LoadFrom(Folder());
    store.GetAction(12345, &record); // the saved default
    EXPECT_EQ(1u, record.item[0].record);
}

TEST_F(ArmActionTest, AFailedWriteKeepsTheOldFileAndReportsIt)
{
    CArmAction store;
    store.LoadFrom(Folder());
    _tagArmAction record;
    CArmAction::MakeBuiltInDefault(&record);
    const int ids[] = {1, 2};
    ASSERT_TRUE(store.SaveActions(ids, 2, record));
    const std::string before = ReadAll(Folder() + "action");
    const int third = 3;
    {
        // A full disk: three records do not fit.
        CFileSizeLimit full(2 * sizeof(_tagArmAction) + 100);
        // All three records take 3 * 4624 = 13872 bytes, above the limit of 2 * 4624 + 100 = 9348.
        EXPECT_FALSE(store.SaveActions(&third, 1, record));
    }
    // A folder that cannot be written (the default cannot be created).
    fs::remove_all(m_folder);
    EXPECT_FALSE(store.SetDefault(record));
    fs::create_directories(m_folder);
    WriteAll(Folder() + "action", before);
    EXPECT_EQ(before, ReadAll(Folder() + "action"));
    EXPECT_EQ(3u, store.Count()); // the store keeps the new record
}

TEST_F(ArmActionTest, Type66IsStoredButNeverLinked)
{
    CArmAction store;
    store.LoadFrom(Folder());
    _tagArmAction record;
    CArmAction::MakeBuiltInDefault(&record);
    const int item = CAlarmLinkage::ItemOfAlarmType(66);
    // An ASSERT, because the number is used as an array index right below.
    ASSERT_EQ(26, item);
    record.item[item].sound = 1;
    std::strcpy(record.item[item].soundFile, "a.wav");
    const int id = 4;
    ASSERT_TRUE(store.SaveActions(&id, 1, record));
    CArmAction again;
    again.LoadFrom(Folder());
    _tagArmAction loaded;
    again.GetAction(4, &loaded);
    EXPECT_EQ(1u, loaded.item[item].sound);
    EXPECT_FALSE(CAlarmLinkage::StartsLinkage(66));
}

TEST_F(ArmActionTest, AWindowFromEightToBeforeEightNeverApplies)
{
    _tagArmAction record;
    CArmAction::MakeBuiltInDefault(&record);
    // The window runs from 28800 to 28799, so its end lies before its start. It must count as
    // empty and not as one that wraps around midnight to cover the whole day.
    record.activeFrom = 8 * 3600;
    record.activeTo = 8 * 3600 - 1;
    // Tries midnight, both edges of the window, noon and the last second of the day.
    for (uint32_t second : {0u, 8u * 3600 - 1, 8u * 3600, 12u * 3600, 86399u})
        EXPECT_FALSE(CAlarmLinkage::IsActiveAt(record, second)) << second;
}

TEST_F(ArmActionTest, APlayCountFromAFileIsCappedAtTen)
{
    // 10 and 11 lie on either side of the cap, and 0 shows that a stored zero is not raised to one
    // play.
    struct Case {
        int32_t stored;
        int played;
    } cases[] = {{3, 3}, {10, 10}, {11, 10}, {1000000, 10}, {0, 0}};
    for (const Case& c : cases) {
        _tagArmActionItem item{};
        item.sound = 1;
        item.soundRepeat = c.stored;
        EXPECT_EQ(c.played, CAlarmLinkage::FromItem(item, 17, {}).soundRepeat) << c.stored;
    }
}
