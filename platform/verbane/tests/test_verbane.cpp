/*
 * Checks the language library against real files in a temporary folder made fresh for each test.
 * SetUp makes the folder and the interface; a test writes its files, loads the folder and compares
 * what Text returns. TearDown releases the interface and deletes the folder.
 */
#include "platform/verbane/Verbane.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class VerbaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zuq_lang_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        ASSERT_EQ(Language_API_Initialize(0), 0);
        ASSERT_EQ(Language_API_CreateInterface(&m_lang, 1), 0);
    }
    void TearDown() override
    {
        m_lang->Release();
        Language_API_Uninitialize();
        fs::remove_all(m_dir);
    }
    void Write(const std::string& name, const std::string& bytes)
    {
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before a load reads it.
        std::ofstream(m_dir + "/" + name, std::ios::binary) << bytes;
    }
    std::string Text(int id, int size = 260, int* result = nullptr)
    {
        // Filled with 'x', so a missing terminator would show in the returned text.
        std::string buf(static_cast<size_t>(size), 'x');
        int n = size;
        int r = m_lang->GetText(id, buf.data(), &n);
        if (result)
            *result = r;
        return std::string(buf.c_str());
    }

    std::string m_dir;
    ILanguage* m_lang = nullptr;
};

TEST_F(VerbaneTest, ReadsEveryTextFileOfTheFolderInNameOrder)
{
    // The later name is written first, so creation order and name order differ.
    Write("b_later.txt", "10525=second file\n10700=only here\n");
    Write("a_core.txt", "# comment\n\n10525=Error: \r\n10526=line\\nbreak \\\\ tab\\t.\n"
                        "bad line\nx1=no id\n=empty id\n");
    Write("ignored.ini", "10999=not a text file\n");
    ASSERT_EQ(m_lang->LoadLanguage(m_dir.c_str()), 0);
    EXPECT_EQ(Text(10525), "Error: "); // first definition wins, blanks kept
    EXPECT_EQ(Text(10526), "line\nbreak \\ tab\t.");
    EXPECT_EQ(Text(10700), "only here");
    int result = -1;
    EXPECT_EQ(Text(10999, 260, &result), "");
    EXPECT_EQ(result, 1);
}

TEST_F(VerbaneTest, MissingFolderAndBadArgumentsGiveEmptyTexts)
{
    EXPECT_EQ(m_lang->LoadLanguage((m_dir + "/none").c_str()), 1);
    EXPECT_EQ(m_lang->LoadLanguage(nullptr), 1);
    EXPECT_EQ(Text(10525), "");
    int size = 0;
    char c = 'x';
    EXPECT_EQ(m_lang->GetText(10525, &c, &size), 2);
    EXPECT_EQ(m_lang->GetText(10525, nullptr, &size), 2);
}

TEST_F(VerbaneTest, CutsWithoutSplittingCharacters)
{
    Write("t.txt", "20000=中文字\n");
    ASSERT_EQ(m_lang->LoadLanguage(m_dir.c_str()), 0);
    EXPECT_EQ(Text(20000, 8), "中文"); // 7 bytes fit, the third character does not
    EXPECT_EQ(Text(20000, 10), "中文字");
}

TEST_F(VerbaneTest, OversizedFileAndTextAreBounded)
{
    std::string longText(kMaxLanguageTextBytes + 100, 'a');
    // The '#' line alone is as long as the file limit, which puts the 30001 line past the part
    // that is read.
    Write("t.txt", "30000=" + longText + "\n" + std::string(kMaxLanguageFileBytes, '#') + "\n30001=beyond\n");
    ASSERT_EQ(m_lang->LoadLanguage(m_dir.c_str()), 0);
    // The 4096-byte buffer is larger than the text limit, so the cut from 1124 to 1024 bytes comes
    // from loading.
    EXPECT_EQ(Text(30000, 4096).size(), kMaxLanguageTextBytes);
    EXPECT_EQ(Text(30001), "");
}

} // namespace
