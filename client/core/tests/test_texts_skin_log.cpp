// Language texts, result-code texts, checked format texts, the language
// list, the skin table with its restart rule, and the debug log.
#include "base/AppFolders.h"
#include "base/TickClock.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LangTexts.h"
#include "client/core/tests/TestLanguage.h"
#include "client/core/tests/TestSupport.h"
#include "common/CommonHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The table as the result codes are documented, written out independently.
int ExpectedTextId(int code)
{
    // Returns at the first match; codes without a branch, such as 0, 48, 49, 52, 54 to 61, 79 and
    // those below 0 or above 86, reach the general text at the end. Code 1 gives 10526 and code 3
    // gives 10528.
    if (code == 1 || code == 2 || code == 3)
        return 10525 + code;
    // Codes 4 and 5 are crossed against their ids, 10530 and 10529, so the row can't be joined to
    // the sum above.
    if (code == 4)
        return 10530;
    if (code == 5)
        return 10529;
    if (code >= 6 && code <= 12)
        return 10525 + code; // 10531 ... 10537
    if (code == 13)
        return 10543;
    if (code >= 14 && code <= 18)
        return 10524 + code; // 10538 ... 10542
    if (code == 19 || code == 20)
        return 10525 + code; // 10544, 10545
    // The ids run downwards here, hence the subtraction: 21 gives 10548 and 23 gives 10546.
    if (code >= 21 && code <= 23)
        return 10569 - code; // 10548, 10547, 10546
    if (code == 24 || code == 25)
        return 10526 + code; // 10550, 10551
    // Another crossed pair: 26 takes the higher id, 10553, and 27 the lower, 10552.
    if (code == 26)
        return 10553;
    if (code == 27)
        return 10552;
    if (code >= 28 && code <= 47)
        return code + 10526;
    if (code == 50 || code == 51)
        return 10524 + code; // 10574, 10575
    if (code == 53)
        return 10576;
    if (code == 62)
        return 39925;
    // From 40002 for code 63 to 40010 for code 71; codes 80 to 82 carry on with 40011.
    if (code >= 63 && code <= 71)
        return code + 39939;
    if (code == 72)
        return 10114;
    // Carries on from the 39925 of code 62: 73 gives 39926 and 78 gives 39931.
    if (code >= 73 && code <= 78)
        return code + 39853;
    if (code >= 80 && code <= 82)
        return code + 39931; // 40011 ... 40013
    if (code >= 83 && code <= 86)
        return code + 80238;
    return 10534;
}

TEST(ErrorCodeTextTest, EveryCodeMapsToItsTextId)
{
    // Runs past both ends of the table, so negative codes and those above 86 are checked for the
    // general text too.
    for (int code = -5; code <= 100; ++code)
        EXPECT_EQ(GetErrorCodeTextId(code), ExpectedTextId(code)) << "code " << code;
    EXPECT_EQ(GetErrorCodeTextId(9), 10534); // the general text, also in the middle of the table
    EXPECT_EQ(GetErrorCodeTextId(48), 10534);
    EXPECT_EQ(GetErrorCodeTextId(79), 10534);
    // Literal ids for the two ends of the longest run, 28 + 10526 and 47 + 10526, which hold even
    // if the function above is edited along with the table.
    EXPECT_EQ(GetErrorCodeTextId(28), 10554);
    EXPECT_EQ(GetErrorCodeTextId(47), 10573);
}

// The parameter is the name of a folder below Language/; the list at the end of this group
// supplies the names.
class ShippedLanguageTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedLanguageTest, EveryIdOfTheCoreHasAText)
{
    // Loads the language and makes it the current one for as long as this object lives, which
    // GetLangText() and GetErrorMessage() below depend on.
    CTestLanguage language(GetProgramFolder() + "Language/" + GetParam());
    // Ids to check beside those of the result codes; 10525 is the text GetErrorMessage() puts in
    // front.
    std::vector<int> ids = {10525, 80119};
    for (int code = 0; code <= 86; ++code)
        ids.push_back(GetErrorCodeTextId(code));
    for (int id : ids) {
        EXPECT_FALSE(GetLangText(id).empty()) << GetParam() << " lacks text " << id;
        // Compared with an empty format, a text matches only if it has no conversion. A stray
        // percent sign in a translation is thus reported here with its id.
        EXPECT_TRUE(FormatSpecsMatch(GetLangText(id), "")) << "text " << id << " holds a conversion";
    }
    // The message is the common text 10525 followed by the code's own text, which for code 1 is
    // 10526.
    EXPECT_EQ(GetErrorMessage(1), GetLangText(10525) + GetLangText(10526));
    EXPECT_EQ(GetLangText(99999), "");
}

// Runs the tests of the suite once per name; a further language needs its folder name added here.
INSTANTIATE_TEST_SUITE_P(Languages, ShippedLanguageTest, ::testing::Values("english", "chinese"));

// Lines put together from a label and a value, or from a text with place
// markers, read as their language writes them: full-width punctuation in
// Chinese, a blank after an English colon and sentence case after a comma.
TEST(AssembledTextTest, LinesTakeTheirLanguagesPunctuation)
{
    struct Case {
        const char* language;
        const char* labelValue; // the device label and a plate
        const char* duration;   // an alarm's start and duration
        const char* channelLine;
        const char* model;
    };
    const Case cases[] = {
        {"english", "Device: 粤B·00035", "Start: 01:02:05, duration: 00:01:01", "Bus 8(CH4): recording failed",
         "Model: Unknown"},
        {"chinese", "设备：粤B·00035", "开始：01:02:05，时长：00:01:01", "Bus 8（CH4）：recording failed",
         "型号：未知"},
    };
    for (const Case& c : cases) {
        // Made anew in each round, so the lines of one case come from its own language and the
        // previous one is gone.
        CTestLanguage language(GetProgramFolder() + "Language/" + c.language);
        EXPECT_EQ(LangLabelValue(39784, "粤B·00035"), c.labelValue);
        // The English format is both the fallback and the pattern for the argument types: a
        // translation is used if its conversions match it. The expected Chinese lines therefore
        // also show that those texts passed the check.
        EXPECT_EQ(FormatLangText(91191, "Start: %s, duration: %s", "01:02:05", "00:01:01"), c.duration);
        EXPECT_EQ(FormatLangText(91193, "%s(%s): %s", "Bus 8", "CH4", "recording failed"), c.channelLine);
        // The value is itself a text of the language, so both halves of the line change with it.
        EXPECT_EQ(FormatLangText(91190, "Model: %s", GetLangText(91163).c_str()), c.model);
    }
}

TEST(LangTextTest, WithoutALanguageEveryTextIsEmpty)
{
    // Clears whatever language was current before, so the result doesn't depend on the order of
    // the tests.
    SetLangTexts(nullptr);
    EXPECT_EQ(GetLangText(10525), "");
    EXPECT_EQ(GetErrorMessage(3), "");
    // A language released, or gone, gives no text either (never one read
    // from a language that is gone).
    {
        CTestLanguage language(GetProgramFolder() + "Language/english");
        ASSERT_FALSE(GetLangText(10525).empty());
        language.Texts().Release();
        // The object is still the current language, but its texts are gone. Load() below fills the
        // same object again, and the texts are back without a new SetLangTexts().
        EXPECT_EQ(GetLangText(10525), "");
        language.Texts().Load(GetProgramFolder() + "Language/english");
        ASSERT_FALSE(GetLangText(10525).empty());
    }
    // The block has ended and the language object with it, this time without a Release() before.
    EXPECT_EQ(GetLangText(10525), "");
    EXPECT_EQ(GetErrorMessage(3), "");
}

TEST(FormatTextTest, OnlyMatchingTextsAreUsedAsFormats)
{
    // Conversions must agree in kind and order; width, flags and precision don't matter, and "%%"
    // counts as none. "%ld" differs from "%d" because it reads an argument of another type. "%*d"
    // matches "%d %d" because the star takes an int of its own. "%n" is refused even against
    // itself, since it writes through a pointer, and so are numbered arguments and a lone percent
    // sign at the end.
    struct Case {
        const char* text;
        const char* format;
        bool match;
    } cases[] = {
        {"Device %s: %d alarms", "%s has %d", true},
        {"%5d%%", "%d", true},
        {"%-10s %.2f", "%s %f", true},
        {"%ld", "%d", false},
        {"%s %d", "%d %s", false},
        {"%s", "%s %d", false},
        {"%n", "%n", false},
        {"%1$s", "%s", false},
        {"100%", "", false},
        {"%*d", "%d %d", true},
        {"plain", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSpecsMatch(c.text, c.format), c.match) << c.text << " / " << c.format;

    CTempFolder tmp;
    // One text that fits its format, one with the conversions swapped and one with "%n". The
    // second would read the string argument as a number if it were used.
    WriteFileBytes(tmp.Path() + "lang/t.txt", "20001=设备 %s 有 %d 条报警\n20002=broken %d %s\n20003=%n\n");
    CTestLanguage language(tmp.Path() + "lang");
    EXPECT_EQ(FormatLangText(20001, "Device %s: %d alarms", "A1", 3), "设备 A1 有 3 条报警");
    // The arguments stay the same and the caller's format takes the place of the text, so the line
    // is still complete, though in English. An id without a text, further down, ends the same way.
    EXPECT_EQ(FormatLangText(20002, "Device %s: %d alarms", "A1", 3), "Device A1: 3 alarms");
    EXPECT_EQ(FormatLangText(20003, "%d", 5), "5");
    EXPECT_EQ(FormatLangText(20999, "missing %d", 5), "missing 5");
}

// The window kit as the application object sees it for the skin: what it
// was asked, in order (the last skin loaded also into *last when given).
class RecordingSkinHost : public ISkinHost {
public:
    // Without a pointer the host records in its own vectors only. A string that is passed in isn't
    // owned and has to outlive the host.
    explicit RecordingSkinHost(std::string* last = nullptr) : m_last(last) {}
    std::vector<std::string> loaded;
    std::vector<int> told;
    int closed = 0;
    bool LoadSkin(const std::string& folder, const std::string& file) override
    {
        // Folder and file are joined with a bar, so one comparison checks both and shows where the
        // folder ends.
        loaded.push_back(folder + "|" + file);
        if (m_last)
            *m_last = folder + "|" + file;
        return true;
    }
    void TellMainWindow(int theme) override { told.push_back(theme); }
    void CloseMainWindow() override { ++closed; }

private:
    std::string* m_last;
};

// Unlike the settings fixture, this one doesn't call InitDataFolder(): the tests first put their
// own files into the program folder, and these are copied to the data folder when it is called.
class AppFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_program = m_tmp.Path() + "program/";
        fs::create_directories(m_program);
        setenv("XDG_DATA_HOME", (m_tmp.Path() + "data").c_str(), 1);
        m_app.SetProgramFolder(m_program);
    }

    CTempFolder m_tmp;
    std::string m_program;
    CZuqClientApp m_app;
};

TEST_F(AppFolderTest, LanguageChoiceAndList)
{
    // Names are numbered from 1 in the file. The display name is stored in GBK and comes out of
    // the list as UTF-8, while the folder name in NAME stays as it is.
    WriteFileBytes(m_program + "Lang.ini", "[LANGUAGE]\r\nCOUNT=3\r\nNAME1=chinese\r\nDISP1=\xD6\xD0\xCE\xC4\r\n"
                                           "NAME2=english\r\nDISP2=English\r\nNAME3=thai\r\nDISP3=Thai\r\n");
    ASSERT_TRUE(m_app.InitDataFolder());
    // No LANG: the client loads Chinese, the settings sheet preselects English.
    EXPECT_EQ(m_app.GetLanguageFolder(), m_program + "Language/chinese");
    EXPECT_EQ(m_app.GetLanguageName(), "chinese");
    std::vector<std::string> names;
    int selected = -2;
    m_app.FillLanguageList(&names, &selected);
    EXPECT_EQ(names, (std::vector<std::string>{"中文", "English", "Thai"}));
    EXPECT_EQ(selected, 1);
    // Positions count from 0, so 2 is NAME3. Positions before and behind the list give an empty
    // name, which covers the -1 of a list without a selection.
    EXPECT_EQ(m_app.GetLanguageNameAt(2), "thai");
    EXPECT_EQ(m_app.GetLanguageNameAt(-1), "");
    EXPECT_EQ(m_app.GetLanguageNameAt(3), "");

    m_app.SaveLanguageName("thai");
    // Reads the saved choice back from the data folder's Lang.ini, whereas GetLanguageName() tells
    // which language is in use. The two differ until the choice is taken up.
    EXPECT_EQ(m_app.ReadLanguageName(), "thai");
    EXPECT_EQ(m_app.GetLanguageName(), "chinese"); // applies from the next start
    m_app.FillLanguageList(&names, &selected);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(ReadFileBytes(m_program + "Lang.ini").find("LANG="), std::string::npos); // the program's file stays

    // The name is cleaned as a single path component, so it can't lead out of Language/: the first
    // dot and both slashes become underscores, and a tag is added because the name was changed.
    m_app.SaveLanguageName("../../etc");
    EXPECT_EQ(m_app.GetLanguageFolder(), m_program + "Language/_._.._etc~cb7d5d3f");
}

TEST_F(AppFolderTest, TitleFilesFollowTheLanguage)
{
    // One title file per language, the text in GBK. There is none for Thai, so its title is
    // expected to be empty and not borrowed from another language.
    WriteFileBytes(m_program + "ZuqTitle_Chinese.ini", "[TITLE]\r\nTITLE_NAME=\xBF\xCD\xBB\xA7\xB6\xCB\r\n");
    WriteFileBytes(m_program + "ZuqTitle_English.ini", "[TITLE]\r\nTITLE_NAME=Client\r\n");
    ASSERT_TRUE(m_app.InitDataFolder());
    for (auto [lang, title] : {std::pair{"chinese", "客户端"}, {"english", "Client"}, {"thai", ""}}) {
        m_app.SaveLanguageName(lang);
        // Called for its effect, not its result: saving a name doesn't change the language in use,
        // as the test above shows, but asking for the folder takes the saved name up.
        m_app.GetLanguageFolder();
        EXPECT_EQ(m_app.ReadTitleText("TITLE_NAME"), title) << lang;
    }
    EXPECT_EQ(m_app.ReadTitleText("ABOUT_TITLE"), "");
}

// Theme 1 has one file whatever the style. Themes 2 and 3 have a file each for styles 1 to 3 and
// one for other styles, NormalBlack2.ini and NormalBlue.ini. The same style can mean different
// files: 2 is blue in theme 2 and silver in theme 3. Themes outside 1 to 3 give empty names.
TEST(SkinTableTest, ThemeAndStyleChooseFolderAndFile)
{
    struct Case {
        int theme;
        int style;
        const char* folder;
        const char* file;
    } cases[] = {
        {1, 1, "Theme/1", "NormalBlue.ini"},
        {1, 3, "Theme/1", "NormalBlue.ini"},
        {1, 9, "Theme/1", "NormalBlue.ini"},
        {2, 1, "Theme/2", "NormalBlack.ini"},
        {2, 2, "Theme/2", "NormalBlue.ini"},
        {2, 3, "Theme/2", "NormalSilver.ini"},
        {2, 4, "Theme/2", "NormalBlack2.ini"},
        {2, 0, "Theme/2", "NormalBlack2.ini"},
        {3, 1, "Theme/3", "NormalBlack.ini"},
        {3, 2, "Theme/3", "NormalSilver.ini"},
        {3, 3, "Theme/3", "NormalAqua.ini"},
        {3, -1, "Theme/3", "NormalBlue.ini"},
        {0, 1, "", ""},
        {4, 2, "", ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so the empty results for themes 0 and 4 show that the function clears
        // both strings.
        std::string folder = "x";
        std::string file = "x";
        CZuqClientApp::GetSkinFiles(c.theme, c.style, &folder, &file);
        EXPECT_EQ(folder, c.folder) << c.theme << "/" << c.style;
        EXPECT_EQ(file, c.file) << c.theme << "/" << c.style;
    }
}

TEST_F(AppFolderTest, SecondThemeChangeAsksForARestart)
{
    ASSERT_TRUE(m_app.InitDataFolder());
    RecordingSkinHost host;
    std::vector<std::string>& loaded = host.loaded;
    std::vector<int>& told = host.told;
    int& closed = host.closed;
    // The host isn't copied: the references above see the calls made on this very object, so it
    // has to live as long as themes are changed.
    m_app.SetSkinHost(&host);

    m_app.SetTheme(2, 4);
    EXPECT_EQ(loaded, std::vector<std::string>{m_program + "Theme/2|NormalBlack2.ini"});
    EXPECT_TRUE(m_app.IsSkinLoaded());
    EXPECT_FALSE(m_app.IsRestartRequested());
    EXPECT_EQ(closed, 0);

    // The skin loaded by SetTheme() stays. The main window is told the theme once more, a restart
    // is requested and the window is closed once.
    m_app.SetStyle(1, false); // a second change: no skin change in place
    EXPECT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(m_app.IsRestartRequested());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(told, (std::vector<int>{2, 2}));
    // The new style is saved even though it isn't shown yet, so that the next start can load it: 1
    // has replaced the 4 of the first change. There was no template, so the file holds these keys
    // alone.
    EXPECT_EQ(ReadFileBytes(m_app.GetDataIni().GetFile()), "[CONFIG]\r\nUI_THEME=2\r\nUI_STYLE=1\r\n");
}

TEST_F(AppFolderTest, StartupSkinComesFromTheSettingsOnlyWhenAllowed)
{
    WriteFileBytes(m_program + "ZuqClientUserSet.ini", "[UI_CONFIG]\r\nUI_DEFAULT_THEME=1\r\nUI_DEFAULT_STYLE=1\r\n");
    CUIConfig config;
    config.Load(m_program + "ZuqClientUserSet.ini");
    ASSERT_TRUE(m_app.InitDataFolder());
    // The saved choice differs from the configured default, so the skin loaded tells which of the
    // two was used.
    WriteFileBytes(m_app.GetDataIni().GetFile(), "[CONFIG]\r\nUI_THEME=3\r\nUI_STYLE=3\r\n");
    std::string loaded;
    RecordingSkinHost host(&loaded);
    m_app.SetSkinHost(&host);
    // The configuration doesn't switch on UI_SHOWTHEMESTYLE_CHANGE, so the saved theme 3 is passed
    // over for the default 1.
    m_app.ApplyStartupSkin(config);
    EXPECT_EQ(loaded, m_program + "Theme/1|NormalBlue.ini");

    WriteFileBytes(m_program + "ZuqClientUserSet.ini",
                   "[UI_CONFIG]\r\nUI_SHOWTHEMESTYLE_CHANGE=1\r\nUI_DEFAULT_THEME=1\r\n");
    config.Load(m_program + "ZuqClientUserSet.ini");
    WriteFileBytes(m_app.GetDataIni().GetFile(), "[CONFIG]\r\nUI_THEME=3\r\nUI_STYLE=3\r\n");
    // A new object is needed, since m_app has loaded its skin and a further change would ask for a
    // restart instead of loading.
    CZuqClientApp fresh;
    fresh.SetProgramFolder(m_program);
    ASSERT_TRUE(fresh.InitDataFolder());
    fresh.SetSkinHost(&host);
    fresh.ApplyStartupSkin(config);
    EXPECT_EQ(loaded, m_program + "Theme/3|NormalAqua.ini");
    EXPECT_EQ(fresh.GetStyle(), 3);

    // Theme 0 loads no skin, but counts as the first change.
    CZuqClientApp none;
    none.SetProgramFolder(m_program);
    ASSERT_TRUE(none.InitDataFolder());
    // Cleared, so that the empty string below means no skin was loaded and not that the previous
    // one was recorded.
    loaded.clear();
    none.SetSkinHost(&host);
    none.SetTheme(0, 1);
    EXPECT_EQ(loaded, "");
    EXPECT_TRUE(none.IsSkinLoaded());
}

TEST_F(AppFolderTest, DebugLogFollowsDebugIni)
{
    // File names and time stamps are expected in UTC; tzset() makes the C library take up the
    // changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    CFakeClock clock(1000, 1773144000); // 2026-03-10 12:00:00 UTC
    // Declared after the clock and so destroyed before it, which ends its use while the clock
    // still exists.
    CScopedClock scoped(&clock);
    // Two days to keep on 10 March means that day and the one before: the file of the 8th is
    // removed at the start and that of the 9th stays.
    WriteFileBytes(m_program + "Debug.ini", "[DEBUG]\r\nlevel=2\r\nfilesize=60\r\nreserveday=2\r\n");
    WriteFileBytes(m_program + "Debug/ZuqClient_20260308_1.log", "expired\n");
    WriteFileBytes(m_program + "Debug/ZuqClient_20260309_1.log", "kept\n");
    m_app.StartDebugLog();
    EXPECT_FALSE(fs::exists(m_program + "Debug/ZuqClient_20260308_1.log"));
    EXPECT_TRUE(fs::exists(m_program + "Debug/ZuqClient_20260309_1.log"));

    // Stamp and blank take 24 bytes, the text 26 and the line end 1, together 51 of the 60
    // allowed. "second" needs 31 more, which would make 82, so it opens file 2. The line between
    // them has level 3, above the 2 set, and takes no room.
    m_app.WriteDebugLog(2, "first line of 30 bytes....");
    m_app.WriteDebugLog(3, "above the level");
    m_app.WriteDebugLog(1, "second");
    EXPECT_EQ(ReadFileBytes(m_program + "Debug/ZuqClient_20260310_1.log"),
              "2026-03-10 12:00:00.000 first line of 30 bytes....\n");
    EXPECT_EQ(ReadFileBytes(m_program + "Debug/ZuqClient_20260310_2.log"), "2026-03-10 12:00:00.000 second\n");

    WriteFileBytes(m_program + "Debug.ini", "[DEBUG]\r\nlevel=0\r\n");
    // Nothing tells the application about the new level; after the clock has moved on it follows
    // the file, and even level 1 is dropped.
    clock.Advance(1000);
    m_app.WriteDebugLog(1, "level 0 now");
    DebugPrintA(0, "library chatter");
    // File 2 holds 31 bytes, and the two lines would take 36 and 40, so either of them would have
    // gone past 60 and opened file 3. Its absence shows that both were dropped.
    EXPECT_FALSE(fs::exists(m_program + "Debug/ZuqClient_20260310_3.log"));
    m_app.StopDebugLog();
}

// The libraries' debugger output goes into the log at its most detailed
// level, one line each, and never to the terminal.
TEST_F(AppFolderTest, DebuggerOutputGoesToTheDebugLog)
{
    setenv("TZ", "UTC", 1);
    tzset();
    CFakeClock clock(1000, 1773144000); // 2026-03-10 12:00:00 UTC
    CScopedClock scoped(&clock);
    // The libraries' output is logged at the most detailed level, so a lower number here would
    // leave the log without the line expected below.
    WriteFileBytes(m_program + "Debug.ini", "[DEBUG]\r\nlevel=4\r\n");
    m_app.StartDebugLog();
    testing::internal::CaptureStderr();
    DebugPrintA(0, "ProcessDownDevList nCount:%d", 3);
    // Also detaches the libraries' output from this object: the line printed next goes neither
    // into the file nor to the terminal.
    m_app.StopDebugLog();
    DebugPrintA(0, "after the log");
    // Fetching the text also ends the capture, so later tests write to the terminal again.
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(ReadFileBytes(m_program + "Debug/ZuqClient_20260310_1.log"),
              "2026-03-10 12:00:00.000 ProcessDownDevList nCount:3\n");
}

} // namespace
