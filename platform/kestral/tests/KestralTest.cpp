#include "platform/kestral/Kestral.h"

#include "base/AppFolders.h"
#include "base/CodePage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

TEST(Kestral, LanguageFromTheLibraryFolder)
{
    // A language of the test's own: the shipped languages' folders beside
    // it are shared with the build and stay as they are.
    const std::string folder = GetProgramFolder() + "MdvrConfig/Language/KestralTestLanguage/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "pages.txt") << "60001=Configuration\n";
    MDVR_SetLanguage("KestralTestLanguage");
    EXPECT_EQ(KestralLanguage(), "KestralTestLanguage");
    EXPECT_EQ(KestralText(60001, "fallback"), "Configuration");
    EXPECT_TRUE(KestralTextsLoaded());
    // A name in the legacy code page arrives as UTF-8; without a folder no
    // texts load.
    MDVR_SetLanguage(Utf8ToAnsi("中文").c_str());
    EXPECT_EQ(KestralLanguage(), "中文");
    EXPECT_FALSE(KestralTextsLoaded());
    std::filesystem::remove_all(folder);
}

TEST(Kestral, NoPageTakesMessages)
{
    MSG key{nullptr, WM_KEYDOWN, 'A', 0, 0};
    EXPECT_EQ(MDVR_DllPreTranslateMessage(&key), 0);
    EXPECT_EQ(MDVR_DllPreTranslateMessage(nullptr), 0);
}
