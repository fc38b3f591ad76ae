// The library through its C header, as the client calls it.
#include "termparam/include/Sollenta.h"

#include "base/AppFolders.h"
#include "base/CodePage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

TEST(Sollenta, LanguageFromTheLibraryFolder)
{
    const fs::path folder = fs::path(GetProgramFolder()) / "808Config/Language/sollenta_test";
    fs::create_directories(folder);
    // The temporary stream is destroyed at the end of this statement, so the file is complete
    // before the language is set.
    std::ofstream(folder / "pages.txt") << "10000=Terminal parameters\n";
    EXPECT_EQ(JT808CFG_SetLanguage("sollenta_test"), 1);
    EXPECT_EQ(JT808CFG_SetLanguage("no_such_language"), 0);
    // A name far longer than a usual folder name must be refused with 0, like an unknown one.
    EXPECT_EQ(JT808CFG_SetLanguage(std::string(300, 'x').c_str()), 0);
    EXPECT_EQ(JT808CFG_SetLanguage(nullptr), 0);
    fs::remove_all(folder);
}

TEST(Sollenta, KeysOtherThanTabAreLeftToTheHost)
{
    // None of these messages has a window, so even the Tab key is left to the host.
    const MSG cases[] = {
        {nullptr, WM_KEYDOWN, 'A', 0, 0},
        {nullptr, WM_KEYDOWN, VK_TAB, 0, 0},
        {nullptr, WM_KEYLAST, 'B', 0, 0},
        {nullptr, WM_LBUTTONUP, 0, 0, 0},
    };
    for (const MSG& m : cases)
        EXPECT_EQ(JT808CFG_DllPreTranslateMessage(&m), 0);
    EXPECT_EQ(JT808CFG_DllPreTranslateMessage(nullptr), 0);
}
