/*
 * Pins down how INI files are read and written through the Windows-style profile functions. The
 * fixture gives a test its own folder and file path; tests put raw bytes there, call the
 * functions, and compare values or the whole file byte for byte. Reading is lenient about case,
 * blanks and quotes, while writing must preserve every byte it was not asked to change. The
 * integer parser is tested directly, without a file.
 */
#include "base/CPrivateProfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class PrivateProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zuq_profile_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        // Only the path is set; the file does not exist until a test writes it, which
        // MissingFileGivesDefaults relies on.
        m_file = m_dir + "/test.ini";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Binary mode on both sides, so line ends and bytes above 0x7F are compared exactly as stored.
    void Put(const std::string& bytes) { std::ofstream(m_file, std::ios::binary) << bytes; }
    std::string Get() const
    {
        std::ifstream in(m_file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::string Read(const char* section, const char* key, const char* def = "")
    {
        // Values longer than 259 characters would be cut here; the cutting itself is tested with a
        // smaller buffer below.
        char buf[260] = {};
        GetPrivateProfileStringA(section, key, def, buf, sizeof(buf), m_file.c_str());
        return buf;
    }

    std::string m_dir;
    std::string m_file;
};

TEST_F(PrivateProfileTest, ReadsNamesIgnoringCaseAndValuesTrimmed)
{
    Put("; leading comment\r\n"
        "orphan=before any section\r\n"
        "[Config]\r\n"
        "  DirSvr =  host.example  \r\n"
        ";DirPort=1\r\n"
        "DirPort=8600\r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Single='x'\r\n"
        "Half=\"open\r\n"
        "NoEquals\r\n"
        "Empty=\r\n"
        "dirport=9999\r\n"
        "[config]\r\n"
        "Later=second section of the same name\r\n");
    EXPECT_EQ(Read("CONFIG", "dirsvr"), "host.example");
    EXPECT_EQ(Read("config", "DIRPORT"), "8600"); // first match, comment skipped
    // Blanks around the value go first, then one matching pair of quotes, so blanks inside the
    // quotes survive. The unpaired quote of "Half" stays part of the value.
    EXPECT_EQ(Read("Config", "Quoted"), "  spaced  ");
    EXPECT_EQ(Read("Config", "Single"), "x");
    EXPECT_EQ(Read("Config", "Half"), "\"open");
    // A line without "=" still counts as a key with an empty value, so the default is not used.
    EXPECT_EQ(Read("Config", "NoEquals", "def"), "");
    EXPECT_EQ(Read("Config", "Empty", "def"), "");
    // Only the first section of a name is searched; the second [config] is not merged into it.
    EXPECT_EQ(Read("Config", "Later", "def"), "def");
    EXPECT_EQ(Read("Config", "orphan", "def"), "def");
    EXPECT_EQ(Read("Missing", "x", "def  "), "def"); // default loses trailing blanks
    // Integers differ from strings here: an empty value gives the default, not 0.
    EXPECT_EQ(GetPrivateProfileIntA("Config", "Empty", 7, m_file.c_str()), 7u);
    // A negative default comes back as its unsigned bit pattern, -5 as 4294967291.
    EXPECT_EQ(GetPrivateProfileIntA("Config", "Missing", -5, m_file.c_str()), static_cast<UINT>(-5));
}

TEST_F(PrivateProfileTest, MissingFileGivesDefaults)
{
    EXPECT_EQ(Read("A", "b", "zz"), "zz");
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("A", "b", 12, m_file.c_str())), 12);
}

TEST(ProfileIntTest, ReadsSignedDecimalLikeWindows)
{
    // Parsing skips leading blanks, takes one sign and stops at the first non-digit, so "12abc" is
    // 12 and "0x10" is 0. Values beyond 32 bits wrap: 4294967295 becomes -1, and 4294967296, which
    // is 2^32, becomes 0.
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"42", 42},
        {"-1", -1},
        {"+7", 7},
        {"  13", 13},
        {"12abc", 12},
        {"abc", 0},
        {"-", 0},
        {"0x10", 0},
        {"-100", -100},
        {"2147483647", 2147483647},
        {"4294967295", -1},
        {"4294967296", 0},
        {"1800000", 1800000},
        {"-2147483648", INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrivateProfile::ParseProfileInt(c.text), c.value) << c.text;
}

TEST_F(PrivateProfileTest, WriteKeepsEverythingItDoesNotTouch)
{
    const std::string original = "; settings of the client\r\n"
                                 "[CONFIG]\r\n"
                                 "DirSvr=old\r\n"
                                 "Unknown=kept\r\n"
                                 "; trailing comment of CONFIG\r\n"
                                 "\r\n"
                                 "[MAP]\r\n"
                                 "ZOOM=3\r\n";
    Put(original);
    ASSERT_TRUE(WritePrivateProfileStringA("config", "DIRSVR", "new", m_file.c_str()));
    // A new key goes after the section's last key, ahead of the trailing comment and blank line,
    // so those still separate it from [MAP]. A new section goes to the end of the file. The
    // replaced key keeps its old spelling, DirSvr, although it was written as DIRSVR.
    ASSERT_TRUE(WritePrivateProfileStringA("CONFIG", "ALARMCOUNT", "1500", m_file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("LANGUAGE", "LANG", "english", m_file.c_str()));
    EXPECT_EQ(Get(), "; settings of the client\r\n"
                     "[CONFIG]\r\n"
                     "DirSvr=new\r\n"
                     "Unknown=kept\r\n"
                     "ALARMCOUNT=1500\r\n"
                     "; trailing comment of CONFIG\r\n"
                     "\r\n"
                     "[MAP]\r\n"
                     "ZOOM=3\r\n"
                     "[LANGUAGE]\r\n"
                     "LANG=english\r\n");
    // Removing a key and a section.
    ASSERT_TRUE(WritePrivateProfileStringA("CONFIG", "Unknown", nullptr, m_file.c_str()));
    // A null value removes one key; a null key removes the whole section with its header.
    ASSERT_TRUE(WritePrivateProfileStringA("MAP", nullptr, nullptr, m_file.c_str()));
    EXPECT_EQ(Get(), "; settings of the client\r\n"
                     "[CONFIG]\r\n"
                     "DirSvr=new\r\n"
                     "ALARMCOUNT=1500\r\n"
                     "; trailing comment of CONFIG\r\n"
                     "\r\n"
                     "[LANGUAGE]\r\n"
                     "LANG=english\r\n");
}

TEST_F(PrivateProfileTest, NewFileUsesCrLfAndLfFileStaysLf)
{
    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "1", m_file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("A", "j", "2", m_file.c_str()));
    EXPECT_EQ(Get(), "[A]\r\nk=1\r\nj=2\r\n");

    // The file's own line end, LF, is used for added lines, and the unfinished last line must be
    // closed first, or the new key would run on as "k=1j=2".
    Put("[A]\nk=1"); // no end on the last line
    ASSERT_TRUE(WritePrivateProfileStringA("A", "j", "2", m_file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("B", "x", "3", m_file.c_str()));
    EXPECT_EQ(Get(), "[A]\nk=1\nj=2\n[B]\nx=3\n");
}

TEST_F(PrivateProfileTest, LegacyBytesStayByteForByte)
{
    // GBK "中文" and a stray high byte that is no valid character.
    const std::string gbk = "\xD6\xD0\xCE\xC4";
    // The bytes must pass through without any conversion: 0xFF 0x80 is valid in neither GBK nor
    // UTF-8, so decoding and encoding again would lose them.
    Put("[T]\r\nname=" + gbk + "\r\nraw=\xFF\x80\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("T", "other", gbk.c_str(), m_file.c_str()));
    EXPECT_EQ(Get(), "[T]\r\nname=" + gbk + "\r\nraw=\xFF\x80\r\nother=" + gbk + "\r\n");
    EXPECT_EQ(Read("T", "name"), gbk);
}

TEST_F(PrivateProfileTest, RefusesLineBreaksAndLeavesFileIntact)
{
    Put("[A]\r\nk=1\r\n");
    // Written as given, this value would add a section [B] to the file. The "=" in the next key
    // would likewise read back as key "k" with value "j=1".
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "1\r\n[B]\r\nx=2", m_file.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k=j", "1", m_file.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA("A\n", "k", "1", m_file.c_str()));
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "1", m_file.c_str()));
    // A missing folder is a failure; it is not created.
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "1", (m_dir + "/missing/x.ini").c_str()));
    EXPECT_EQ(Get(), "[A]\r\nk=1\r\n");
}

TEST_F(PrivateProfileTest, ReplacesThroughTemporaryFileAndSkipsUnchangedWrites)
{
    Put("[A]\r\nk=1\r\n");
    struct stat before {};
    ASSERT_EQ(stat(m_file.c_str(), &before), 0);
    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "1", m_file.c_str()));
    struct stat same {};
    ASSERT_EQ(stat(m_file.c_str(), &same), 0);
    // A rewrite goes through a rename and would change the inode, so an equal inode shows that the
    // write was skipped.
    EXPECT_EQ(same.st_ino, before.st_ino); // nothing changed, nothing written

    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "2", m_file.c_str()));
    struct stat after {};
    ASSERT_EQ(stat(m_file.c_str(), &after), 0);
    // The old file still holds its inode while the new one is being written, so the two numbers
    // cannot coincide.
    EXPECT_NE(after.st_ino, before.st_ino); // a new file renamed over the old
    int files = 0;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1); // no temporary file left behind
}

TEST_F(PrivateProfileTest, TooLargeFileIsNeitherReadNorRewritten)
{
    // The ten bytes before the padding put the file ten over the limit. The key sits at the very
    // start, so getting the default shows that the file is refused as a whole, not read up to the
    // limit.
    std::string big = "[A]\r\nk=1\r\n" + std::string(kMaxProfileBytes, ';');
    Put(big);
    EXPECT_EQ(Read("A", "k", "def"), "def");
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "2", m_file.c_str()));
    // Rewriting from a refused read would have lost the contents.
    EXPECT_EQ(Get().size(), big.size());
}

TEST_F(PrivateProfileTest, CutsLongValuesAndListsNames)
{
    Put("[A]\r\nk=abcdef\r\nj=1\r\n[B]\r\n");
    char buf[4];
    // Four bytes hold three characters and the terminator; the result counts only the characters.
    EXPECT_EQ(GetPrivateProfileStringA("A", "k", "", buf, sizeof(buf), m_file.c_str()), 3u);
    EXPECT_STREQ(buf, "abc");
    char list[32];
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof(list), m_file.c_str());
    // Each name ends in a NUL, and the count of 4 includes those but not the extra NUL that closes
    // the list. The explicit length is needed because the literal contains NULs.
    EXPECT_EQ(std::string(list, n), std::string("A\0B\0", 4));
    n = GetPrivateProfileStringA("a", nullptr, "", list, sizeof(list), m_file.c_str());
    EXPECT_EQ(std::string(list, n), std::string("k\0j\0", 4));
    EXPECT_EQ(PrivateProfile::KeyNames(m_file, "A"), (std::vector<std::string>{"k", "j"}));
}

} // namespace
