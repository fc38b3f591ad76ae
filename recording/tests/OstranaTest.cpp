// The library through its C header, as the client calls it.
#include "Ostrana.h"

#include "AppFolders.h"
#include "CPrivateProfile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

class OstranaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::temp_directory_path() / ("ostrana_" + std::to_string(getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        setenv("XDG_DATA_HOME", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        IREC_UnInitialize();
        fs::remove_all(m_root);
    }
    void WriteSplit(const std::string& folder, const char* value)
    {
        fs::create_directories(m_root / folder);
        WritePrivateProfileStringA("RECCONFIG", "SPLITTIME", value, (m_root / folder / "IRecCtrl.ini").c_str());
    }
    fs::path m_root;
};

TEST_F(OstranaTest, SplitTimeReadingRule)
{
    struct Case {
        const char* stored; // null: no key
        int minutes;
    } cases[] = {{"45", 45}, {"50", 30}, {"75", 30}, {nullptr, 60}, {"0", 0}, {"-15", -15}, {"60", 60}};
    for (const Case& c : cases) {
        fs::remove_all(m_root / "ZUQClient");
        if (c.stored)
            WriteSplit("ZUQClient/alice_server1/IRecCtrl", c.stored);
        int ctx = 0;
        ASSERT_EQ(IREC_Initialize(&ctx, "\\ZUQClient\\alice_server1"), 0);
        int minutes = -1;
        EXPECT_EQ(IREC_GetRecSplitTime(&minutes), 0);
        EXPECT_EQ(minutes, c.minutes) << (c.stored ? c.stored : "missing");
        EXPECT_EQ(IREC_UnInitialize(), 0);
    }
}

TEST_F(OstranaTest, SettingsFolders)
{
    struct Case {
        const char* host;
        const char* folder;
    } cases[] = {{"ZUQWebOcx", "ZUQWebOcx/IRecCtrl"},
                 {"\\ZUQClient\\alice_server1", "ZUQClient/alice_server1/IRecCtrl"},
                 {nullptr, "IRecCtrl"},
                 {"\\..\\..\\evil\\x", "evil/x/IRecCtrl"}};
    for (const Case& c : cases) {
        ASSERT_EQ(IREC_Initialize(nullptr, c.host), 0);
        EXPECT_TRUE(fs::is_directory(m_root / c.folder)) << c.folder;
        EXPECT_EQ(IREC_WriteFileSplitTime(15), 0);
        EXPECT_EQ(GetPrivateProfileIntA("RECCONFIG", "SPLITTIME", 0, (m_root / c.folder / "IRecCtrl.ini").c_str()),
                  15u);
        EXPECT_EQ(IREC_UnInitialize(), 0);
    }
}

TEST_F(OstranaTest, LifecycleAndDefaults)
{
    EXPECT_EQ(IREC_UnInitialize(), 1); // never started
    int minutes = 0;
    EXPECT_EQ(IREC_GetRecSplitTime(&minutes), 0);
    EXPECT_EQ(minutes, 30); // a fresh manager
    EXPECT_EQ(IREC_GetRecSplitTime(nullptr), 1);
    ASSERT_EQ(IREC_Initialize(nullptr, "x"), 0);
    EXPECT_EQ(IREC_Initialize(nullptr, "x"), 1); // runs already
    EXPECT_EQ(IREC_SetRecSplitTime(7), 0);       // no check
    EXPECT_EQ(IREC_GetRecSplitTime(&minutes), 0);
    EXPECT_EQ(minutes, 7);
    EXPECT_EQ(IREC_UnInitialize(), 0);
    EXPECT_EQ(IREC_GetRecSplitTime(&minutes), 0);
    EXPECT_EQ(minutes, 30);
    void* dialog = &minutes;
    EXPECT_EQ(IREC_ManageRec(nullptr, &dialog), 1);
    EXPECT_EQ(dialog, nullptr);
    EXPECT_EQ(IREC_ManageRec(nullptr, nullptr), 1);
}

// Local recording is not built, so the started manager has no work and no
// thread: the process's thread count does not change.
TEST_F(OstranaTest, TheStartedManagerRunsNoThread)
{
    auto threads = [] {
        size_t n = 0;
        for (auto it = fs::directory_iterator("/proc/self/task"); it != fs::directory_iterator(); ++it)
            ++n;
        return n;
    };
    const size_t before = threads();
    ASSERT_EQ(IREC_Initialize(nullptr, "x"), 0);
    EXPECT_EQ(threads(), before);
    EXPECT_EQ(IREC_UnInitialize(), 0);
}

TEST_F(OstranaTest, LanguageFromTheLibraryFolder)
{
    const fs::path folder = fs::path(GetProgramFolder()) / "IRecCtrl/Language/ostrana_test";
    fs::create_directories(folder);
    std::ofstream(folder / "texts.txt") << "1001=Record\n";
    EXPECT_EQ(IREC_SetLanguage("ostrana_test"), 0);
    EXPECT_EQ(IREC_SetLanguage("no_such_language"), 1);
    EXPECT_EQ(IREC_SetLanguage(""), 1);
    EXPECT_EQ(IREC_SetLanguage(nullptr), 1);
    fs::remove_all(folder);
}
