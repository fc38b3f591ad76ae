#include "Kestral.h"

#include "AppFolders.h"
#include "CodePage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

TEST(Kestral, LanguageFromTheLibraryFolder)
{
    const std::string folder = GetProgramFolder() + "MdvrConfig/Language/English/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "pages.txt") << "60001=Configuration\n";
    MDVR_SetLanguage("English");
    EXPECT_EQ(KestralLanguage(), "English");
    EXPECT_TRUE(KestralTextsLoaded());
    // A name in the legacy code page arrives as UTF-8; without a folder no
    // texts load.
    MDVR_SetLanguage(Utf8ToAnsi("中文").c_str());
    EXPECT_EQ(KestralLanguage(), "中文");
    EXPECT_FALSE(KestralTextsLoaded());
    std::filesystem::remove_all(GetProgramFolder() + "MdvrConfig");
}

TEST(Kestral, NoPageTakesMessages)
{
    MSG key{nullptr, WM_KEYDOWN, 'A', 0, 0};
    EXPECT_EQ(MDVR_DllPreTranslateMessage(&key), 0);
    EXPECT_EQ(MDVR_DllPreTranslateMessage(nullptr), 0);
}
