#include "common/CommonHelpers.h"

#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "base/DebugOutput.h"
#include "base/TickClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/zuq_common_XXXXXX";
        m_path = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(m_path); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

TEST(CommonHelpersTest, DebugPrintLevels)
{
    std::string seen;
    SetDebugOutputSink([&](std::string_view text) { seen += text; });
    DebugPrintA(-1, "hidden %d", 1);
    EXPECT_EQ(seen, "");
    DebugPrintA(0, "shown %d", 2);
    EXPECT_EQ(seen, "shown 2\n");
    seen.clear();
    DebugPrintA(0, "%s", std::string(3000, 'x').c_str());
    EXPECT_EQ(seen.size(), 1023u + 1u); // cut at 1023 characters, then "\n"
    SetDebugOutputSink(nullptr);
}

TEST(CommonHelpersTest, ModulePaths)
{
    std::string folder = GetProgramFolder();
    ASSERT_FALSE(folder.empty());
    char out[600];
    DWORD size = static_cast<DWORD>(folder.size()); // no room for the terminator
    EXPECT_EQ(GetModuleFolder(out, &size, nullptr), 0);
    size = static_cast<DWORD>(folder.size() + 1);
    ASSERT_EQ(GetModuleFolder(out, &size, nullptr), 1);
    EXPECT_EQ(size, folder.size());
    EXPECT_EQ(out, folder);

    size = sizeof(out);
    ASSERT_EQ(GetModuleSubPath(nullptr, out, &size, "data", "f.ini"), 1);
    EXPECT_EQ(std::string(out), folder + "data/f.ini");
    size = sizeof(out);
    ASSERT_EQ(GetModuleSubPath(nullptr, out, &size, "data/x/", "f.ini"), 1);
    EXPECT_EQ(std::string(out), folder + "data/x/f.ini");
    size = sizeof(out);
    ASSERT_EQ(GetModuleParentFolder(nullptr, out, &size), 1);
    EXPECT_EQ(std::string(out) + fs::path(folder).parent_path().filename().string() + "/", folder);
}

TEST(CommonHelpersTest, CreatePathFoldersInTempTree)
{
    TempDir dir;
    std::string path = dir.Path() + "/a\\b/c.txt"; // "\" read as "/"
    ASSERT_EQ(CreatePathFolders(path.c_str()), 1);
    EXPECT_TRUE(fs::is_directory(dir.Path() + "/a/b"));
    EXPECT_FALSE(fs::exists(dir.Path() + "/a/b/c.txt"));
    EXPECT_EQ(CreatePathFolders("c.txt"), 0);
    EXPECT_EQ(CreatePathFolders(nullptr), 0);

    std::string file = dir.Path() + "/a/b/sized.bin";
    ASSERT_EQ(CreateSizedFile(file.c_str(), 1234), 1);
    EXPECT_EQ(fs::file_size(file), 1234u);
    FILE* slot = nullptr;
    ASSERT_EQ(OpenFileCreatingFolders(&slot, (dir.Path() + "/x/y/z.txt").c_str(), "wb"), 1);
    CloseFileIfOpen(&slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(IsFileExist((dir.Path() + "/x/y/z.txt").c_str()), 1);
}

TEST(CommonHelpersTest, DeleteToRecycleBinMovesIntoTrash)
{
    TempDir dir;
    setenv("XDG_DATA_HOME", (dir.Path() + "/data").c_str(), 1);
    std::string file = dir.Path() + "/gone.txt";
    ASSERT_EQ(CreateEmptyFile(file.c_str()), 1);
    ASSERT_EQ(DeleteToRecycleBin(file.c_str()), 1);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(dir.Path() + "/data/Trash/files/gone.txt"));
    EXPECT_TRUE(fs::exists(dir.Path() + "/data/Trash/info/gone.txt.trashinfo"));
    EXPECT_EQ(DeleteToRecycleBin(file.c_str()), 0);
    // A file in the trash under the name, without its information (another
    // program's, or one being put there), is never replaced: the file
    // takes the next name.
    {
        std::ofstream(dir.Path() + "/data/Trash/files/gone.txt.2", std::ios::binary) << "in the trash";
        ASSERT_EQ(CreateEmptyFile(file.c_str()), 1);
        ASSERT_EQ(DeleteToRecycleBin(file.c_str()), 1);
        std::ifstream kept(dir.Path() + "/data/Trash/files/gone.txt.2", std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), {}), "in the trash");
        EXPECT_FALSE(fs::exists(dir.Path() + "/data/Trash/info/gone.txt.2.trashinfo"));
        EXPECT_TRUE(fs::exists(dir.Path() + "/data/Trash/files/gone.txt.3"));
        EXPECT_TRUE(fs::exists(dir.Path() + "/data/Trash/info/gone.txt.3.trashinfo"));
    }
    unsetenv("XDG_DATA_HOME");
}

TEST(CommonHelpersTest, Buffers)
{
    uint8_t* buffer = nullptr;
    uint32_t capacity = 0, length = 0;
    ASSERT_EQ(CopyToBuffer(&buffer, "abc", 3, &capacity, &length), 1);
    EXPECT_EQ(capacity, 3u);
    EXPECT_EQ(buffer[3], 0); // one zero byte beyond
    ASSERT_EQ(EnsureBuffer(&buffer, &capacity, 100), 1);
    EXPECT_EQ(capacity, 100u);
    FreeBuffer(&buffer, &capacity, &length);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(capacity + length, 0u);
}

TEST(CommonHelpersTest, TickWrap)
{
    CFakeClock clock(0x10);
    CScopedClock scoped(&clock);
    EXPECT_EQ(GetElapsedTicks(0xFFFFFF00u), 0x10Fu);
    EXPECT_TRUE(IsTickElapsed(0xFFFFFF00u, 0x10F));
    EXPECT_FALSE(IsTickElapsed(0xFFFFFF00u, 0x110));
    DWORD start = 0xFFFFFF00u;
    EXPECT_EQ(IsTickElapsed(&start, 0x10F), 1);
    clock.SetSteadyMs(5000);
    EXPECT_EQ(GetElapsedSeconds(1000), 4u);
    EXPECT_TRUE(IsTickElapsedAt(5, 10, 1000)); // a wrap counts as elapsed
    EXPECT_FALSE(IsTickElapsedAt(500, 10, 1000));
    EXPECT_TRUE(IsTickElapsedAt(1010, 10, 1000));
}

TEST(CommonHelpersTest, TextTests)
{
    EXPECT_EQ(IsAllDigits(""), 1);
    EXPECT_EQ(IsAllDigits("0123"), 1);
    EXPECT_EQ(IsAllDigits("12a"), 0);
    char guid[37];
    MakeGuidText(guid);
    EXPECT_EQ(strlen(guid), 36u);
    EXPECT_EQ(guid[8], '-');
    EXPECT_EQ(guid[23], '-');
}

// Texts around the length formatted in one go and far beyond it come out
// whole, with every argument in place.
TEST(CommonHelpersTest, FormatTextOfEveryLength)
{
    EXPECT_EQ("", FormatText("%s", ""));
    EXPECT_EQ("speed:12.50 km/h", FormatText("%s:%0.2f %s", "speed", 12.5, "km/h"));
    for (size_t length : {510u, 511u, 512u, 513u, 5000u}) {
        const std::string body(length, 'x');
        const std::string text = FormatText("<%s>%d", body.c_str(), 7);
        EXPECT_EQ("<" + body + ">7", text) << length;
    }
}

TEST(CommonHelpersTest, GbkRoundTripAndCutNeverSplits)
{
    const std::string songti = "宋体"; // GBK: CB CE CC E5
    std::string gbk = Utf8ToAnsi(songti);
    EXPECT_EQ(gbk, "\xCB\xCE\xCC\xE5");
    EXPECT_EQ(AnsiToUtf8(gbk), songti);

    // Three bytes of room: only the first character fits.
    char out[8];
    memset(out, 'Z', sizeof(out));
    EXPECT_EQ(WideToAnsiN(songti.c_str(), out, 4), 2);
    EXPECT_EQ(std::string(out), "\xCB\xCE");
    char field[5];
    EXPECT_EQ(Utf8ToAnsiField("a宋体", field, sizeof(field)), 3u); // "a" + one character
    EXPECT_EQ(GetAnsiField(field), "a宋");
    // UTF-8 output cut to 4 bytes holds one 3-byte character, not a half.
    char wide[5];
    EXPECT_EQ(AnsiToWideN(gbk.c_str(), wide, 5), 3);
    EXPECT_EQ(std::string(wide), "宋");
    // Undecodable bytes become '?' instead of stopping the conversion.
    EXPECT_EQ(AnsiToUtf8("a\xFF"
                         "b"),
              "a?b");
}

TEST(CommonHelpersTest, AsciiTextsPassAsTheyAreOnlyWhereThePageKeepsAscii)
{
    // GBK keeps ASCII: texts of it go through unchanged and cut as asked.
    EXPECT_EQ(Utf8ToAnsi("S0dCQlBe"), "S0dCQlBe");
    EXPECT_EQ(AnsiToUtf8("op 7\t~"), "op 7\t~");
    EXPECT_EQ(Utf8ToAnsi("abcdef", 4), "abcd");
    // A page that writes ASCII otherwise is converted as before.
    const std::string page = GetLegacyCodePage();
    ASSERT_TRUE(SetLegacyCodePage("UTF-16LE"));
    EXPECT_EQ(Utf8ToAnsi("ab"), std::string("a\0b\0", 4));
    EXPECT_EQ(AnsiToUtf8(std::string("a\0b\0", 4)), "ab");
    ASSERT_TRUE(SetLegacyCodePage(page));
    EXPECT_EQ(AnsiToUtf8(Utf8ToAnsi("宋体 ab")), "宋体 ab");
}

TEST(CommonHelpersTest, TimeTextsAndCalendar)
{
    SYSTEMTIME t{2014, 3, 0, 5, 7, 8, 9, 0};
    char text[20];
    FormatTimeText(&t, text);
    EXPECT_STREQ(text, "2014-03-05 07:08:09");

    SYSTEMTIME parsed{};
    ParseTimeText(&parsed, "");
    EXPECT_EQ(parsed.wYear + parsed.wMonth + parsed.wDay, 0);
    ParseTimeText(&parsed, "2014-03-05 07:08:09");
    EXPECT_EQ(CompareSystemTime(&parsed, &t), 0);
    EXPECT_EQ(ParseHmsText("1:02:03"), 3723);
    EXPECT_EQ(ParseHmsText("1:02"), 3720);
    EXPECT_EQ(ParseHmsText(""), 0);

    SYSTEMTIME first{1, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(TimeToDaySeconds(&first), 0u);
    SYSTEMTIME dec31{2012, 12, 0, 31, 0, 0, 0, 0};
    SYSTEMTIME jan1{2013, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ((TimeToDaySeconds(&jan1) >> 32) - (TimeToDaySeconds(&dec31) >> 32), 1u);
    EXPECT_EQ(CompareSystemTime(&jan1, &dec31), 1);
    EXPECT_EQ(CompareSystemTime(&dec31, &jan1), -1);

    SYSTEMTIME back{};
    ASSERT_EQ(DaySecondsToTime(0, 1460, &back), 1);
    EXPECT_EQ(back.wYear, 4);
    EXPECT_EQ(back.wMonth, 12);
    EXPECT_EQ(back.wDay, 31);
    EXPECT_EQ(DaySecondsToTime(0, 0, &back), 0);
    // Round trips across leap years, month ends and the cycle's last day.
    for (WORD year : {1, 3, 4, 5, 1999, 2000, 2012, 2100, 2400}) {
        for (WORD month = 1; month <= 12; ++month) {
            for (WORD day : {1, 28, 29, 30, 31}) {
                SYSTEMTIME in{year, month, 0, day, 23, 59, 58, 0};
                uint64_t ds = TimeToDaySeconds(&in);
                SYSTEMTIME out{};
                DaySecondsToTime(static_cast<uint32_t>(ds), static_cast<uint32_t>(ds >> 32), &out);
                if (day > 28) {
                    // Invalid dates (31 April) are not expected to round-trip.
                    int len = month == 2                                                ? (year % 4 == 0 ? 29 : 28)
                              : (month == 4 || month == 6 || month == 9 || month == 11) ? 30
                                                                                        : 31;
                    if (day > len)
                        continue;
                }
                SCOPED_TRACE(FormatTimeText(in));
                EXPECT_EQ(FormatTimeText(out), FormatTimeText(in));
            }
        }
    }

    uint64_t a = AddDaySeconds(uint64_t{10} << 32 | 86000, 1000, 0);
    EXPECT_EQ(a, uint64_t{11} << 32 | 600);
    uint64_t b = AddDaySeconds(uint64_t{10} << 32 | 100, -200, 0);
    EXPECT_EQ(b, uint64_t{9} << 32 | 86300);
}

TEST(CommonHelpersTest, Time64RoundTrip)
{
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    SYSTEMTIME t{2020, 6, 0, 15, 12, 30, 45, 0};
    int64_t seconds = SystemTimeToTime64(&t);
    EXPECT_EQ(seconds, 1592195445); // 04:30:45 UTC
    SYSTEMTIME back{};
    ASSERT_TRUE(Time64ToSystemTime(seconds, &back));
    EXPECT_EQ(FormatTimeText(back), "2020-06-15 12:30:45");
    EXPECT_EQ(back.wDayOfWeek, 1); // a Monday
    unsetenv("TZ");
    tzset();
}

TEST(CommonHelpersTest, FreeSpaceOfRoots)
{
    std::vector<RootSpace> out;
    EXPECT_EQ(GetDrivesFreeSpace({"/tmp", "/no/such/root"}, &out), 2);
    EXPECT_GT(out[0].totalMb, 0u);
    EXPECT_EQ(out[1].totalMb, 0u);
}

TEST(AppFoldersTest, DataFolderFollowsXdgAndNamesAreCleaned)
{
    setenv("XDG_DATA_HOME", "/tmp/xdgtest", 1);
    EXPECT_EQ(GetDataFolder(), "/tmp/xdgtest/ZUQClient/");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(CleanPathComponent("admin_10.0.0.1"), "admin_10.0.0.1");
    EXPECT_EQ(CleanPathComponent("../etc"), "_._etc~be7a585c");
    EXPECT_EQ(CleanPathComponent(".."), "_.~a3d4a70d");
    EXPECT_EQ(CleanPathComponent("a/b\\c:d\x01"), "a_b_c_d_~05618369");
    EXPECT_EQ(CleanPathComponent("粤B12345"), "粤B12345");
}

// Whatever a server or a device names a vehicle, channel or file, the
// cleaned name is one component of at most kMaxPathComponentBytes, cut
// between characters, never hidden; Chinese and spaces stay. A name that
// was changed ends in the tag of the original ("~" and its FNV-1a hash):
// the tags are golden, as the folders they name must be found again.
TEST(AppFoldersTest, HostileNamesBecomeOneBoundedComponent)
{
    std::string chinese300;
    for (int i = 0; i < 300; ++i)
        chinese300 += "车";
    std::string chinese63;
    for (int i = 0; i < 63; ++i)
        chinese63 += "车";
    struct Case {
        std::string name;
        std::string clean;
    } cases[] = {
        {"../../escape", "_._.._escape~c7f665b8"},
        {"A/B 2", "A_B 2~a800d453"},
        {"a\\b", "a_b~299c2fb6"},
        {".", "_~2b0c98f1"},
        {"..", "_.~a3d4a70d"},
        {"...", "_..~0ac31c19"},
        {"", "_~811c9dc5"},
        {std::string(300, '.'), "_" + std::string(190, '.') + "~923a3735"},
        {std::string("a\x01"
                     "b\x1f\x7f",
                     5),
         "a_b__~f10b457d"},
        {std::string("\0x", 2), "_x~59770925"},
        {"\xC2\x85line\xC2\x9F", "_line_~7d7a4cd5"}, // C1 controls
        {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},            // the first character past them stays
        {"粤B 12345 车队", "粤B 12345 车队"},
        {"a.b..c", "a.b..c"}, // dots inside a name stay
        {std::string(200, 'x'), std::string(200, 'x')},
        {std::string(300, 'x'), std::string(191, 'x') + "~970138f5"},
        {chinese300, chinese63 + "~71c95401"}, // 189 bytes: a 64th passes the 191 beside the tag
        {std::string(199, 'x') + "车", std::string(191, 'x') + "~e5c4a3fa"},
        {std::string(190, 'x') + "车" + std::string(20, 'y'),
         std::string(190, 'x') + "~f8e9341c"}, // never half a character
        {std::string(189, 'x') + "😀" + std::string(20, 'y'),
         std::string(189, 'x') + "~d6096062"}, // nor part of a four-byte one
        {"\xFF\xFEraw", "\xFF\xFEraw"},        // another code page's bytes stay
    };
    for (const Case& c : cases) {
        const std::string clean = CleanPathComponent(c.name);
        EXPECT_EQ(clean, c.clean) << c.name;
        EXPECT_FALSE(clean.empty());
        EXPECT_LE(clean.size(), kMaxPathComponentBytes);
        EXPECT_EQ(clean.find('/'), std::string::npos) << clean;
        EXPECT_NE(clean.front(), '.') << clean;
        EXPECT_EQ(CleanPathComponent(clean), clean);
    }
}

// Outside names that clean alike keep apart, so two devices never share a
// folder: "12/3", "12_3" and "12:3", and long names that differ only past
// the cut. A smaller bound (a device folder of 63 bytes) holds as well.
TEST(AppFoldersTest, NamesThatCleanAlikeStayApart)
{
    const std::string longA = std::string(250, 'n') + "A", longB = std::string(250, 'n') + "B";
    const std::vector<std::string> names = {"12/3", "12_3", "12:3", "12\\3", longA, longB, ".x", "_x"};
    std::set<std::string> cleaned;
    for (const std::string& name : names)
        cleaned.insert(CleanPathComponent(name));
    EXPECT_EQ(cleaned.size(), names.size());
    EXPECT_EQ(CleanPathComponent("12_3"), "12_3");
    EXPECT_EQ(CleanPathComponent("12/3"), "12_3~fe9287c4");
    EXPECT_EQ(CleanPathComponent("12:3"), "12_3~66ad6ef9");
    // A device named "." or ".." gets a visible snapshot folder.
    EXPECT_EQ(CleanPathComponent(".(20006)"), "_(20006)~40691b8c");

    std::string chinese64; // 22 characters, 66 bytes
    for (int i = 0; i < 22; ++i)
        chinese64 += "车";
    const std::string short63 = CleanPathComponent(chinese64, 63);
    EXPECT_EQ(short63.size(), 18 * 3 + kPathComponentTagBytes); // 54 bytes left: 18 whole characters
    EXPECT_EQ(CleanPathComponent(short63, 63), short63);
    EXPECT_EQ(CleanPathComponent(chinese64.substr(0, 63), 63), chinese64.substr(0, 63));
    EXPECT_NE(CleanPathComponent(chinese64 + "x", 63), short63);
}
} // namespace
