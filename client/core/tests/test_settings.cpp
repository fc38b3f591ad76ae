// The client settings file: routing of keys between the data folder's file
// and the per-login file, golden files after setter sequences, ranges kept
// at reading, the stored password, media folders, map centre and speeds.
#include "base/AppFolders.h"
#include "base/CodePage.h"
#include "client/core/CINIFile.h"
#include "client/core/CUIConfig.h"
#include "client/core/CZuqClientApp.h"
#include "client/core/LoginFolderCarryOver.h"
#include "client/core/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Two lines that show up in golden comparisons: the comment line shows that setters keep text they
// don't own, and the empty [CONFIG] is where new keys are put instead of in a second section.
const char kTemplate[] = "; settings template\r\n[CONFIG]\r\n";

// Gives a test its own program, data and home folders and an application object that has just been
// through its first start, so that a body begins with a settings file equal to the template and no
// login entered.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_program = m_tmp.Path() + "program/";
        WriteFileBytes(m_program + "ZUQClient.ini.default", kTemplate);
        // Has to come before InitDataFolder(), which places the data folder below XDG_DATA_HOME.
        // The last argument replaces a value already set; the variables belong to the process, so
        // they stay until the next fixture sets its own.
        setenv("XDG_DATA_HOME", (m_tmp.Path() + "data").c_str(), 1);
        setenv("HOME", (m_tmp.Path() + "home").c_str(), 1);
        fs::create_directories(m_tmp.Path() + "home");
        m_config.Load(m_program + "ZuqClientUserSet.ini"); // missing: every default
        m_app.SetProgramFolder(m_program);
        // A fatal failure here makes googletest skip the test body, so bodies may rely on the
        // settings file being there.
        ASSERT_TRUE(m_app.InitDataFolder());
        // Spelt out by hand instead of asked from m_app, so that it can serve as the expected
        // value for GetMapInfo() and still names the data folder's file after a login has switched
        // GetMapInfo() to the per-login one.
        m_dataFile = m_tmp.Path() + "data/ZUQClient/ZuqClient.ini";
    }

    // Replaces the current settings file's [CONFIG] or [MAP] with one key.
    void PutCurrent(const std::string& section, const std::string& key, const std::string& value)
    {
        // Overwrites the whole file, so a key from an earlier case can't influence the next one.
        // GetMapInfo() returns the path of the settings file in use, which is the per-login file
        // once EnterUserDataFolder() has run.
        WriteFileBytes(m_app.GetMapInfo(), "[" + section + "]\r\n" + key + "=" + value + "\r\n");
    }

    // Declared before m_app and therefore destroyed after it: the folder object outlives the
    // application object whose files lie in it.
    CTempFolder m_tmp;
    std::string m_program;
    std::string m_dataFile;
    // The UI configuration the settings are read with.
    CUIConfig m_config;
    CZuqClientApp m_app;
};

// SetUp() was the first start; a second object over the same data folder plays the next one.
// Whether to copy is decided file by file: the existing ZuqClient.ini is kept while Lang.ini,
// absent until now, is still copied.
TEST_F(SettingsTest, FirstStartCopiesTemplatesAndNeverOverwrites)
{
    EXPECT_EQ(m_app.GetAppDataPath(), m_tmp.Path() + "data/ZUQClient/");
    EXPECT_EQ(m_app.GetMapInfo(), m_dataFile);
    EXPECT_EQ(ReadFileBytes(m_dataFile), kTemplate);
    // No Lang.ini template in this program folder: nothing is copied.
    EXPECT_FALSE(fs::exists(m_app.GetAppDataPath() + "Lang.ini"));

    // Differs from the template, so copying the template again would show.
    WriteFileBytes(m_dataFile, "[CONFIG]\r\nDirSvr=kept\r\n");
    WriteFileBytes(m_program + "Lang.ini", "[LANGUAGE]\r\nCOUNT=0\r\n");
    CZuqClientApp second;
    second.SetProgramFolder(m_program);
    ASSERT_TRUE(second.InitDataFolder());
    EXPECT_EQ(ReadFileBytes(m_dataFile), "[CONFIG]\r\nDirSvr=kept\r\n");
    EXPECT_EQ(ReadFileBytes(m_app.GetAppDataPath() + "Lang.ini"), "[LANGUAGE]\r\nCOUNT=0\r\n");
}

// Setters run before and after a login, then both files are compared whole. Password, auto login,
// server list and style stay in the data folder's file; ALARMCOUNT and DirPort go to whichever
// file is in use, so both files end up with a value for them.
TEST_F(SettingsTest, KeysGoToTheirFilesBeforeAndAfterLogin)
{
    m_app.SetLastServer("10.0.0.1");
    m_app.SaveServerList({"10.0.0.1", "host.b"}, 8600);
    m_app.SetLoginName("alice");
    m_app.SetRememberPassword(1);
    // Written before the login and thus to the data folder's file. The 2000 set later goes to the
    // per-login file, and the 1500 here must survive it.
    m_app.SetAlarmCount(1500);

    // The folder name is login and server joined by an underscore. Its file starts from the
    // template and not from the data folder's file, so the login name and the ALARMCOUNT of 1500
    // don't appear in it.
    ASSERT_TRUE(m_app.EnterUserDataFolder("alice", "10.0.0.1"));
    const std::string userFile = m_tmp.Path() + "data/ZUQClient/alice_10.0.0.1/ZuqClient.ini";
    EXPECT_EQ(m_app.GetMapInfo(), userFile);
    EXPECT_EQ(m_app.GetUserDataPath(), m_tmp.Path() + "data/ZUQClient/alice_10.0.0.1/");

    m_app.SetAlarmCount(2000);
    m_app.SetStoredPassword("pw");
    m_app.SetAutoLogin(1);
    m_app.SetVideoAutoCloseNoOperate(60);
    m_app.SetDelayMinSec(5);
    m_app.SetVMarkCount(200);
    // Three servers over a stored list of two: DirSvr0 and DirSvr1 are changed where they stand
    // and DirSvr2 is added at the end of the section, behind AutoLogin. The port takes another
    // way: 9000 goes to the per-login file and the data folder's file keeps 8600.
    m_app.SaveServerList({"host.c", "10.0.0.1", "host.b"}, 9000);
    m_app.SetStyle(2, true);

    // Keys stand in the order of their first writing, and a later change leaves them in place.
    // Swapping two setter calls above therefore changes this text even when the values stay the
    // same.
    EXPECT_EQ(ShowLineEnds(ReadFileBytes(m_dataFile)), ShowLineEnds("; settings template\r\n"
                                                                    "[CONFIG]\r\n"
                                                                    "DirSvr=10.0.0.1\r\n"
                                                                    "DirSvr0=host.c\r\n"
                                                                    "DirSvr1=10.0.0.1\r\n"
                                                                    "DirPort=8600\r\n"
                                                                    "ZUQ_LONGINNAME=alice\r\n"
                                                                    "RememberPassword=1\r\n"
                                                                    "ALARMCOUNT=1500\r\n"
                                                                    "ZUQ_LONGINPASSWORD=CgI=\r\n"
                                                                    "AutoLogin=1\r\n"
                                                                    "DirSvr2=host.b\r\n"
                                                                    "UI_STYLE=2\r\n"));
    // The misspelt key is written as it is spelt in every existing file.
    EXPECT_EQ(ShowLineEnds(ReadFileBytes(userFile)), ShowLineEnds("; settings template\r\n"
                                                                  "[CONFIG]\r\n"
                                                                  "ALARMCOUNT=2000\r\n"
                                                                  "VIDEO_AUTO_COLSE_NOOPERATE=60\r\n"
                                                                  "DELAYMINSEC=5\r\n"
                                                                  "VMARKCOUNT=200\r\n"
                                                                  "DirPort=9000\r\n"));
    // The per-login file is in use by now and holds no password, so this reads from the data
    // folder's file.
    EXPECT_EQ(m_app.GetStoredPassword(), "pw");
}

// A login whose name holds a reserved character kept its settings in the
// folder of the cleaned name alone; its tagged folder starts with a copy of
// them, and the old folder stays for whoever else cleaned alike.
TEST_F(SettingsTest, ALoginWhoseNameIsTaggedKeepsTheSettingsOfItsUntaggedFolder)
{
    const std::string data = m_tmp.Path() + "data/ZUQClient/";
    // The slash and both colons become underscores and a tag of kPathComponentTagBytes bytes is
    // appended. The tag comes from the function itself, so the test depends on its length but not
    // on its value.
    const std::string name = CleanPathComponent("al/ce_fe80::1");
    // The untagged folder below is made under this literal name. If cleaning gave another name,
    // the application would look elsewhere and the checks that follow would mean nothing.
    ASSERT_EQ(name.substr(0, name.size() - kPathComponentTagBytes), "al_ce_fe80__1");
    const std::string untagged = data + "al_ce_fe80__1/";
    ASSERT_TRUE(CZuqClientApp::CreateFolder(untagged));
    WriteFileBytes(untagged + "ZuqClient.ini", "[CONFIG]\r\nALARMCOUNT=1234\r\n");

    ASSERT_TRUE(m_app.EnterUserDataFolder("al/ce", "fe80::1"));
    EXPECT_EQ(m_app.GetUserDataPath(), data + name + "/");
    EXPECT_EQ(ReadFileBytes(data + name + "/ZuqClient.ini"), "[CONFIG]\r\nALARMCOUNT=1234\r\n");
    EXPECT_EQ(ReadFileBytes(untagged + "ZuqClient.ini"), "[CONFIG]\r\nALARMCOUNT=1234\r\n");

    // Once the tagged folder is there, it is the login's own: nothing is
    // copied over it again.
    WriteFileBytes(untagged + "ZuqClient.ini", "[CONFIG]\r\nALARMCOUNT=1\r\n");
    ASSERT_TRUE(m_app.EnterUserDataFolder("al/ce", "fe80::1"));
    EXPECT_EQ(ReadFileBytes(data + name + "/ZuqClient.ini"), "[CONFIG]\r\nALARMCOUNT=1234\r\n");
}

// Every plain file and folder below a path, with its bytes and mode; a
// link shows as a link and is not followed.
std::map<std::string, std::string> TreeOf(const std::string& root)
{
    // A sorted map, so two trees compare equal whatever order the file system lists them in.
    std::map<std::string, std::string> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        // Relative to the root, so that a copy under another folder name yields the same keys.
        const std::string name = entry.path().lexically_relative(root).string();
        // The entry's own mode, not that of a link's target, as a decimal number: 0644 shows as
        // 420.
        const auto mode = std::to_string(static_cast<unsigned>(entry.symlink_status().permissions()));
        // Has to be asked first: is_directory() follows links, so a link to a folder would
        // otherwise be listed as a folder.
        if (entry.is_symlink())
            tree[name] = "link";
        else if (entry.is_directory())
            tree[name] = "folder " + mode;
        else
            tree[name] = "file " + mode + " " + ReadFileBytes(entry.path().string());
    }
    return tree;
}

// The names in the data folder that start with a dot: a copy left behind.
std::vector<std::string> HiddenNames(const std::string& folder)
{
    // The iterator leaves out "." and "..", so a folder without leftovers gives an empty list.
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().front() == '.')
            names.push_back(entry.path().filename().string());
    return names;
}

// The subfolders go with the files (alarm actions, recording settings,
// preview cells, a tree as deep as is carried), byte for byte and with
// their modes; a link is neither followed nor copied.
TEST_F(SettingsTest, ATaggedLoginGetsTheWholeTreeOfItsUntaggedFolderButNoLink)
{
    const std::string data = m_tmp.Path() + "data/ZUQClient/";
    const std::string untagged = data + "ad_min_server1/";
    // The length is given because the text begins with a zero byte, where a plain C string would
    // end: six escaped bytes plus "end" make 9. The literal is split because "\x80e" would be read
    // as one longer hex escape.
    const std::string binary("\0\x01\xff\r\n\x80"
                             "end",
                             9);
    WriteFileBytes(untagged + "ZuqClient.ini", "[CONFIG]\r\nALARMCOUNT=1234\r\n");
    WriteFileBytes(untagged + "AlarmAction/1.xml", "<actions/>");
    WriteFileBytes(untagged + "IRecCtrl/IRecCtrl.ini", "[RECCONFIG]\r\nSPLITTIME=15\r\n");
    WriteFileBytes(untagged + "IRecCtrl/Stordel.ini", "[ROOT]\r\nCOUNT=1\r\n");
    WriteFileBytes(untagged + "Preview/cell0", binary);
    WriteFileBytes(untagged + "VideoPollGroup/\xe5\x88\x86\xe7\xbb\x84.xml", "<group/>");
    WriteFileBytes(untagged + "empty.ini", "");
    // An empty folder, like the empty file above, has no content that would bring it along; a copy
    // that makes folders only on the way to files would lose it.
    fs::create_directories(untagged + "Snapshot");
    std::string deepest = untagged;
    // Makes d1/ to d<kMaxCarryOverDepth>/, so bottom.txt lies in a folder at the last level that
    // is still carried. The next test goes one level further and expects no copy.
    for (int level = 1; level <= kMaxCarryOverDepth; ++level)
        deepest += "d" + std::to_string(level) + "/";
    WriteFileBytes(deepest + "bottom.txt", "deep");
    // Modes 0600 here and 0750 below. With the common umask of 022 new files and folders get 0644
    // and 0755, so a copy that drops the modes shows in TreeOf().
    fs::permissions(untagged + "Preview/cell0", fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(untagged + "IRecCtrl", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // Links to what lies outside: a file and a folder.
    WriteFileBytes(m_tmp.Path() + "outside/secret.txt", "secret");
    // One link to a file at the top and one to a folder further down, so links are met at both
    // levels of the walk.
    fs::create_symlink(m_tmp.Path() + "outside/secret.txt", untagged + "link.ini");
    fs::create_directory_symlink(m_tmp.Path() + "outside", untagged + "AlarmAction/outside");
    const auto before = TreeOf(untagged);
    // Guards the setup: 8 files, 5 named folders and 2 links make 15, and the d folders add
    // kMaxCarryOverDepth more. Adding an entry above means changing this number.
    ASSERT_EQ(before.size(), 15u + kMaxCarryOverDepth);

    ASSERT_TRUE(m_app.EnterUserDataFolder("ad:min", "server1"));
    const std::string tagged = data + CleanPathComponent("ad:min_server1") + "/";
    ASSERT_EQ(m_app.GetUserDataPath(), tagged);
    // The expected copy is the source without its two links. Equality also shows that nothing was
    // added and that the template did not replace the carried ZuqClient.ini.
    auto expected = before;
    expected.erase("link.ini");
    expected.erase("AlarmAction/outside");
    EXPECT_EQ(TreeOf(tagged), expected);
    EXPECT_EQ(ReadFileBytes(tagged + "Preview/cell0"), binary);
    // The untagged folder is left as it was, for whoever else cleaned alike.
    EXPECT_EQ(TreeOf(untagged), before);
    EXPECT_TRUE(HiddenNames(data).empty());
}

// No carry-over: a login whose name needs no cleaning, even one shaped like
// a tagged name; an untagged "folder" that is a link; a tree deeper than
// is carried. The login's folder starts from the template, the other
// folder is left alone and no copy is left behind.
TEST_F(SettingsTest, NoCarryOverForAnUncleanedNameALinkOrATreeTooDeep)
{
    const std::string data = m_tmp.Path() + "data/ZUQClient/";
    // The loop starts at 0 and includes the limit, which gives kMaxCarryOverDepth + 1 levels: the
    // shallowest tree that is refused.
    const std::string tooDeep = [] {
        std::string path;
        for (int level = 0; level <= kMaxCarryOverDepth; ++level)
            path += "d/";
        return path;
    }();
    // Login "bob" on server "x~1234abcd" gives "bob_x~1234abcd", which looks like a tagged "bob_x"
    // but needs no cleaning, so bob_x must not be taken for its old folder. The other two names do
    // need cleaning and fail for the link and for the depth.
    const struct {
        const char* user;
        const char* server;
        const char* untagged;
        std::string setUp; // "link": the untagged name links to a real folder
    } cases[] = {
        {"bob", "x~1234abcd", "bob_x", ""},
        {"c/d", "x", "c_d_x", "link"},
        {"e:f", "x", "e_f_x", tooDeep},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        const std::string untagged = data + c.untagged + "/";
        // For the link case the files lie outside the data folder, and that real folder is what
        // gets compared before and after.
        const std::string real = c.setUp == "link" ? m_tmp.Path() + "real/" : untagged;
        WriteFileBytes(real + "ZuqClient.ini", "[CONFIG]\r\nALARMCOUNT=1234\r\n");
        // The link's name is built without the trailing slash that untagged has; a link can't be
        // created under a name that ends in a slash.
        if (c.setUp == "link")
            fs::create_directory_symlink(real, data + c.untagged);
        else if (!c.setUp.empty())
            WriteFileBytes(untagged + c.setUp + "deep.txt", "deep");
        const auto before = TreeOf(real);

        ASSERT_TRUE(m_app.EnterUserDataFolder(c.user, c.server));
        const std::string login = std::string(c.user) + "_" + c.server;
        EXPECT_EQ(m_app.GetUserDataPath(), data + CleanPathComponent(login) + "/");
        const auto made = TreeOf(m_app.GetUserDataPath());
        // Exactly one entry, the settings file from the template. A copy given up halfway through
        // the deep tree would leave more.
        EXPECT_EQ(made.size(), 1u);
        EXPECT_EQ(ReadFileBytes(m_app.GetMapInfo()), kTemplate);
        EXPECT_EQ(TreeOf(real), before);
        EXPECT_TRUE(HiddenNames(data).empty());
    }
}

// After a login the list and the port come from different files: the servers from the data
// folder's file, the port from the per-login one. That is why 8600, saved before the login, isn't
// what comes back below.
TEST_F(SettingsTest, ServerListIsReadFromTheFileItIsWrittenTo)
{
    m_app.SaveServerList({"a.example", "B.example", "b.EXAMPLE", "c.example"}, 8600);
    ASSERT_TRUE(m_app.EnterUserDataFolder("bob", "a.example"));

    std::vector<std::string> servers;
    // Neither a list position nor -1, the answer for a server that isn't listed, so the checks
    // show that the call set it.
    int selected = -2;
    int port = 0;
    m_app.FillServerList(&servers, &selected, &port, "c.example");
    // After the login the list still comes from the data folder's file; a
    // repeat (letter case ignored) shows once and the selection is the list
    // entry, not the key number.
    EXPECT_EQ(servers, (std::vector<std::string>{"a.example", "B.example", "c.example"}));
    // "c.example" was fourth in the list saved, but is third in the list shown once "b.EXAMPLE"
    // has been dropped, hence 2 counted from 0.
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(port, 8500); // DirPort of the new per-login file was never written

    // Saving the list shown keeps it.
    m_app.SaveServerList(servers, 8601);
    // The vector still holds three names; a size of 3 afterwards shows that the call replaces its
    // content and doesn't append. The port now comes back because this save happened after the
    // login and went to the per-login file.
    m_app.FillServerList(&servers, &selected, &port, "none");
    EXPECT_EQ(servers.size(), 3u);
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(port, 8601);
}

// One stored text and the value its getter must return. The getter is a pointer to a const member
// function, so one loop can check settings that have different getters.
struct ClampCase {
    const char* section;
    const char* key;
    const char* stored;
    int (CZuqClientApp::*getter)() const;
    int expected;
};

// A value out of range is replaced by the setting's default, not moved to the nearest limit: an
// ALARMCOUNT of 2001 reads as 1000, not 2000.
TEST_F(SettingsTest, ValuesOutOfRangeAreReplacedWhenRead)
{
    using A = CZuqClientApp;
    // Pairs around a limit show whether it belongs to the range: InputTimeout excludes 10000 and
    // 1800000 but keeps 10001 and 1799999, while POLLING keeps 20 and VMARKCOUNT keeps 1024. For
    // D3D9 a text that is no number reads as 0, which is valid and kept, whereas an empty value
    // counts as missing and gives the default 1.
    const ClampCase cases[] = {
        {"CONFIG", "InputTimeout", "10000", &A::GetInputTimeout, 30000},
        {"CONFIG", "InputTimeout", "1800000", &A::GetInputTimeout, 30000},
        {"CONFIG", "InputTimeout", "-5", &A::GetInputTimeout, 30000},
        {"CONFIG", "InputTimeout", "10001", &A::GetInputTimeout, 10001},
        {"CONFIG", "InputTimeout", "1799999", &A::GetInputTimeout, 1799999},
        {"CONFIG", "ALARMCOUNT", "999", &A::GetAlarmCount, 1000},
        {"CONFIG", "ALARMCOUNT", "2001", &A::GetAlarmCount, 1000},
        {"CONFIG", "ALARMCOUNT", "2000", &A::GetAlarmCount, 2000},
        {"CONFIG", "VMARKCOUNT", "1", &A::GetVMarkCount, 100},
        {"CONFIG", "VMARKCOUNT", "1025", &A::GetVMarkCount, 100},
        {"CONFIG", "VMARKCOUNT", "1024", &A::GetVMarkCount, 1024},
        {"CONFIG", "POLLING", "19", &A::GetPolling, 300},
        {"CONFIG", "POLLING", "3601", &A::GetPolling, 300},
        {"CONFIG", "POLLING", "20", &A::GetPolling, 20},
        {"CONFIG", "DELAYMINSEC", "20", &A::GetDelayMinSec, 2},
        {"CONFIG", "DELAYMAXSEC", "2", &A::GetDelayMaxSec, 20},
        {"CONFIG", "ALARMCOLSESEC", "0", &A::GetAlarmCloseSec, 1},
        {"CONFIG", "ALARMCOLSESEC", "1801", &A::GetAlarmCloseSec, 1},
        {"CONFIG", "ALARMCOLSESEC", "1800", &A::GetAlarmCloseSec, 1800},
        {"CONFIG", "ALARMCOLSESEC", "1799", &A::GetAlarmCloseSec, 1799},
        {"CONFIG", "ALARMCOLSESEC", "1", &A::GetAlarmCloseSec, 1},
        {"CONFIG", "VIEWMODE", "2", &A::GetViewMode, 0},
        {"CONFIG", "VIEWSIZE", "3", &A::GetViewSize, 0},
        {"CONFIG", "VIEWSIZE", "2", &A::GetViewSize, 2},
        {"CONFIG", "CNTMODE", "-1", &A::GetCntMode, 0},
        {"CONFIG", "D3D9", "junk", &A::GetD3D9, 0},
        {"CONFIG", "D3D9", "", &A::GetD3D9, 1},
        {"CONFIG", "VIDEO_AUTO_COLSE_NOOPERATE", "90", &A::GetVideoAutoCloseNoOperate, 90},
        {"MAP", "DEVONLINEADDGPS", "-100", &A::GetDevOnlineAddGps, 1},
        {"MAP", "DEVONLINEADDGPS", "0", &A::GetDevOnlineAddGps, 0},
        {"MAP", "VEHICOUNT", "7", &A::GetVehiCount, 7},
    };
    for (const ClampCase& c : cases) {
        PutCurrent(c.section, c.key, c.stored);
        const std::string before = ReadFileBytes(m_app.GetMapInfo());
        // The getters in the table return what this call took from the file, so it has to follow
        // PutCurrent() in each round.
        m_app.ReadSettings(m_config);
        EXPECT_EQ((m_app.*c.getter)(), c.expected) << c.key << "=" << c.stored;
        EXPECT_EQ(ReadFileBytes(m_app.GetMapInfo()), before) << "reading never writes";
    }
    // ALARMCOLSESEC out of range leaves the delays alone.
    WriteFileBytes(m_app.GetMapInfo(), "[CONFIG]\r\nDELAYMINSEC=7\r\nDELAYMAXSEC=9\r\nALARMCOLSESEC=0\r\n");
    m_app.ReadSettings(m_config);
    EXPECT_EQ(m_app.GetDelayMinSec(), 7);
    EXPECT_EQ(m_app.GetDelayMaxSec(), 9);
}

// The UI configuration supplies the fallback for a key that is missing and also for one out of
// range: the stored POLLING of 5000 lies above 3600 and becomes the configured 120, not 300.
// Settings the configuration doesn't name, such as InputTimeout, use their built-in default.
TEST_F(SettingsTest, DefaultsComeFromTheUiConfiguration)
{
    WriteFileBytes(m_program + "ZuqClientUserSet.ini",
                   "[UI_CONFIG]\r\nUI_DefaultLunXunSecond=120\r\nUI_SysSetCloseVideo_Time_NoOprate=300\r\n"
                   "UI_SysSet_CloseVideo_Time_OpenVideo=45\r\nUI_InitMapType=2\r\n[map]\r\n"
                   "device_online_auto_display=0\r\n");
    // SetUp() loaded the configuration while this file didn't exist, so it has to be loaded again
    // before ReadSettings() can see the new values.
    m_config.Load(m_program + "ZuqClientUserSet.ini");
    WriteFileBytes(m_app.GetMapInfo(), "[CONFIG]\r\nPOLLING=5000\r\n");
    m_app.ReadSettings(m_config);
    EXPECT_EQ(m_app.GetPolling(), 120);
    EXPECT_EQ(m_app.GetVideoAutoCloseNoOperate(), 300);
    EXPECT_EQ(m_app.GetVideoCloseLiveView(), 45);
    EXPECT_EQ(m_app.GetMapType(), 2);
    EXPECT_EQ(m_app.GetDevOnlineAddGps(), 0);
    EXPECT_EQ(m_app.GetInputTimeout(), 30000);
    EXPECT_EQ(m_app.GetD3D9(), 1);
    EXPECT_EQ(m_app.GetDevDblClkLiveVideo(), 1);
    EXPECT_EQ(m_app.GetPreVideoCoverTip(), 1);
}

TEST_F(SettingsTest, StoredPasswordRoundTripsAndBadStoredFormsAreBounded)
{
    for (const char* password : {"", "pw", "secret-123456", "中文密码"}) {
        m_app.SetStoredPassword(password);
        EXPECT_EQ(m_app.GetStoredPassword(), password);
    }
    // An empty password is stored as an empty value, not as the scrambled form of nothing.
    EXPECT_EQ(ScramblePassword(""), "");
    // The legacy form is cut at 192 bytes, so the stored form fits 259
    // characters.
    std::string longPassword(300, 'x');
    // 300 bytes are cut to 192, and base64 turns 192 bytes into 192 / 3 * 4 = 256 characters,
    // which fits 259.
    std::string stored = ScramblePassword(longPassword);
    EXPECT_LE(stored.size(), 259u);
    EXPECT_EQ(UnscramblePassword(stored), std::string(192, 'x'));
    std::string chinese;
    for (int i = 0; i < 100; ++i)
        chinese += "中";
    // The cut counts bytes of the legacy form, where this character takes two: 100 characters are
    // 200 bytes, and 192 of them hold 96 characters. In UTF-8 a character takes three bytes, hence
    // 96 * 3.
    EXPECT_EQ(UnscramblePassword(ScramblePassword(chinese)), chinese.substr(0, 96 * 3));

    // A hand-edited stored form far longer than any password never passes
    // the decode buffer; it reads as no password.
    EXPECT_EQ(UnscramblePassword(std::string(4000, 'A')), "");
    // The same long form once more by way of the file, as GetStoredPassword() would meet it in an
    // edited one.
    WriteFileBytes(m_dataFile, "[CONFIG]\r\nZUQ_LONGINPASSWORD=" + std::string(4000, 'A') + "\r\n");
    EXPECT_EQ(m_app.GetStoredPassword(), "");
    // The blank and the exclamation mark are outside the base64 alphabet; the answer is an empty
    // password, not a partly decoded one.
    EXPECT_EQ(UnscramblePassword("not base64!"), "");
}

TEST_F(SettingsTest, MapCentreIsBroughtIntoRange)
{
    // Longitude wraps, latitude stops at its limit and a bad zoom becomes 3: 190 - 360 = -170,
    // -540.5 + 720 = 179.5, -95 becomes -90. Values without a usable size, 1e300 and nan, become
    // 0. The limits 180, 90 and zooms 0 and 22 are kept. Numbers are written with eight decimals,
    // so 45.123456789 is rounded to 45.12345679.
    struct Case {
        const char* lng;
        const char* lat;
        const char* zoom;
        const char* expected;
    } cases[] = {
        {"190", "-95", "23", "[MAP]\r\nLONGITUDE=-170.00000000\r\nLATITUDE=-90.00000000\r\nZOOM=3\r\n"},
        {"-540.5", "45.123456789", "22", "[MAP]\r\nLONGITUDE=179.50000000\r\nLATITUDE=45.12345679\r\nZOOM=22\r\n"},
        {"1e300", "nan", "-1", "[MAP]\r\nLONGITUDE=0.00000000\r\nLATITUDE=0.00000000\r\nZOOM=3\r\n"},
        {"180", "90", "0", "[MAP]\r\nLONGITUDE=180.00000000\r\nLATITUDE=90.00000000\r\nZOOM=0\r\n"},
    };
    for (const Case& c : cases) {
        // Emptied first, so the file can be compared as a whole and holds just what
        // SaveMapCenter() wrote.
        WriteFileBytes(m_app.GetMapInfo(), "");
        m_app.SaveMapCenter(c.lng, c.lat, c.zoom);
        EXPECT_EQ(ReadFileBytes(m_app.GetMapInfo()), c.expected) << c.lng;
    }
    int mapType = -1;
    std::string page, lng, lat, zoom;
    // Reads back what the last case of the loop left in the file; changing that case changes the
    // longitude and zoom expected here.
    m_app.ReadMapConfig(m_config, &mapType, &page, &lng, &lat, &zoom);
    EXPECT_EQ(mapType, 0);
    EXPECT_EQ(page, m_program + "Map/google/gmap.html");
    EXPECT_EQ(lng, "180.00000000");
    EXPECT_EQ(zoom, "0");
}

// Speeds come in tenths of a km/h, so 125 stands for 12.5. Dividing as integers before the
// conversion would lose the half.
TEST_F(SettingsTest, SpeedTextsConvertTheFullValue)
{
    EXPECT_EQ(m_app.GetSpeedUnitText(), "km/h");
    EXPECT_EQ(m_app.FormatSpeed(125), "12.50 km/h");
    EXPECT_EQ(m_app.FormatSpeedValue(125), "12.50");
    m_app.SetSpeedUnit(1);
    EXPECT_EQ(m_app.GetSpeedUnitText(), "mp/h");
    // 12.5 km/h is 7.77 mp/h: the tenths are converted too.
    EXPECT_EQ(m_app.FormatSpeed(125), "7.77 mp/h");
    // -16.1 km/h is about -10.004 mp/h, so the sign is kept and two decimals remain.
    EXPECT_EQ(m_app.FormatSpeedValue(-161), "-10.00");
    // Units other than 1 fall back to km/h instead of giving an empty text.
    m_app.SetSpeedUnit(2);
    EXPECT_EQ(m_app.GetSpeedUnitText(), "km/h");
}

// With no folder stored, both paths lie below HOME, which SetUp() points into the temporary
// folder. The folder exists by the time its path has been returned, so a caller can write there at
// once.
TEST_F(SettingsTest, MediaFoldersFallBackUnderTheHomeFolder)
{
    const std::string home = m_tmp.Path() + "home/";
    EXPECT_EQ(m_app.GetDownloadPath(), home + "ZUQ_MEDIA/DOWNLOAD/");
    EXPECT_EQ(m_app.GetCapturePath(), home + "ZUQ_MEDIA/CAPTURE_IMAGE/");
    EXPECT_TRUE(fs::is_directory(home + "ZUQ_MEDIA/CAPTURE_IMAGE"));

    // Neither "media" nor "dl" exists yet, so the missing parent has to be made as well.
    m_app.SetDownloadPath(m_tmp.Path() + "media/dl/");
    EXPECT_EQ(m_app.GetDownloadPath(), m_tmp.Path() + "media/dl/");
    EXPECT_TRUE(fs::is_directory(m_tmp.Path() + "media/dl"));
    // Folders can't be made below /proc, not even by root, so this path fails for whichever user
    // runs the tests. The getter then returns the default and not the unusable path.
    m_app.SetCapturePath("/proc/no/such/");
    EXPECT_EQ(m_app.GetCapturePath(), home + "ZUQ_MEDIA/CAPTURE_IMAGE/");
}

TEST_F(SettingsTest, LayoutLinkTypeRenderModeAndPositions)
{
    m_app.SaveClientLayout(2, 0, 5, 0);
    // The file has no [CLIENT_LAYOUT] yet, so the section is added behind the template's text. Its
    // VIEWMODE is separate from the key of the same name in [CONFIG], which GetViewMode() returns.
    EXPECT_EQ(ReadFileBytes(m_app.GetMapInfo()), std::string(kTemplate) +
                                                     "[CLIENT_LAYOUT]\r\nLayout=2\r\nMainMap=0\r\nVIEWMODE=5\r\n"
                                                     "EXPANEPANECAM=0\r\n");
    int layout = 0, mainMap = 0, mode = 0, camera = 0;
    m_app.ReadClientLayout(m_config, &layout, &mainMap, &mode, &camera);
    EXPECT_EQ(layout, 2);
    EXPECT_EQ(mainMap, 0);
    EXPECT_EQ(mode, 3); // the UI configuration's window mode, not the file
    EXPECT_EQ(camera, 0);

    // No ReadSettings() follows, so the getter reads the file itself; a stored 511 comes back as
    // 255.
    PutCurrent("CONFIG", "LinkAddrType", "511");
    EXPECT_EQ(m_app.GetLinkAddrType(), 255);

    std::vector<std::pair<int, int>> renderCalls;
    // The hook gets both modes at a time, whichever setter ran. It refers to the local vector, so
    // the render mode setters must not be called once this body has ended.
    m_app.SetRenderModeHook([&](int ddraw, int d3d9) { renderCalls.emplace_back(ddraw, d3d9); });
    m_app.SetD3D9(1); // unchanged: written again, no call
    m_app.SetDDrawRGB16(1);
    m_app.SetD3D9(0);
    EXPECT_EQ(renderCalls, (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}}));

    // Adds exactly 1 to both values, so the results below show whether the hook ran and what the
    // application added on top.
    m_app.SetConvertLonLatHook([](double lng, double lat, double* outLng, double* outLat) {
        *outLng = lng + 1;
        *outLat = lat + 1;
    });
    double lng = 0, lat = 0;
    // Type 4 adds a shift of its own after the hook: 100 + 1 + 0.0065 and 30 + 1 + 0.006.
    m_app.SetMapType(4);
    m_app.FixLngLat(100, 30, &lng, &lat);
    EXPECT_DOUBLE_EQ(lng, 101.0065);
    EXPECT_DOUBLE_EQ(lat, 31.006);
    // With type 1 the hook isn't applied and the text comes back as given, "100.5" and not
    // "100.500000". Type 0 below converts, and the result is written with six decimals.
    m_app.SetMapType(1);
    std::string lngText, latText;
    m_app.FixLngLatText("100.5", "30.25", &lngText, &latText);
    EXPECT_EQ(lngText, "100.5");
    m_app.SetMapType(0);
    m_app.FixLngLatText("100.5", "30.25", &lngText, &latText);
    EXPECT_EQ(lngText, "101.500000");
    // Switches the conversion off although the map type is still 0, for which it ran just before.
    m_app.SetGpsFix(0);
    m_app.FixLngLat(100, 30, &lng, &lat);
    EXPECT_DOUBLE_EQ(lng, 100);
}

// Debug.ini lies in the program folder, not in the data folder, and is looked up at the time of
// the call: both changes below take effect without ReadSettings() or a new object.
TEST_F(SettingsTest, DebugIniIsReadEveryTime)
{
    EXPECT_EQ(m_app.GetDebugDevParam(), 0);
    WriteFileBytes(m_program + "Debug.ini", "[DEBUG]\r\ndevparam=1\r\n");
    EXPECT_EQ(m_app.GetDebugDevParam(), 1);
    // The static callback gets the application object through its pointer argument. The file has
    // no level yet, which reads as 0.
    EXPECT_EQ(CZuqClientApp::OnDebugLevelCB(0, &m_app), 0);
    WriteFileBytes(m_program + "Debug.ini", "[debug]\r\nLEVEL=3\r\n");
    // Section and key are found although their letter case differs from the other texts here, and
    // the result is the file's 3, not the 7 passed in.
    EXPECT_EQ(CZuqClientApp::OnDebugLevelCB(7, &m_app), 3);
}

TEST(CINIFileTest, ConvertsTextsAndHonoursSizesAndDefaults)
{
    CTempFolder tmp;
    // An object without a file: ReadString() returns 0 and doesn't touch the output, not even to
    // store the default, ReadInt() returns its default and writing fails. With a file and a
    // missing key, further down, the default text is stored.
    CINIFile none;
    std::string out = "untouched";
    EXPECT_EQ(none.ReadString("A", "k", &out, 260, "def"), 0);
    EXPECT_EQ(out, "untouched");
    EXPECT_EQ(none.ReadInt("A", "k", 9), 9);
    EXPECT_FALSE(none.WriteInt("A", "k", 1));

    CINIFile ini(tmp.Path() + "t.ini");
    ASSERT_TRUE(ini.WriteString("A", "name", "宋体"));
    EXPECT_EQ(ReadFileBytes(ini.GetFile()), "[A]\r\nname=\xCB\xCE\xCC\xE5\r\n"); // GBK in the file
    // The count is in characters: 2, where the file holds four bytes and the UTF-8 text six.
    // Section and key are matched without regard to letter case.
    EXPECT_EQ(ini.ReadString("a", "NAME", &out, 260, "def"), 2);
    EXPECT_EQ(out, "宋体");
    // The size includes the terminator, so 2 leaves room for one character, and the cut falls
    // between characters and not inside one.
    EXPECT_EQ(ini.ReadString("A", "name", &out, 2, "def"), 1);
    EXPECT_EQ(out, "宋");
    // The default is cut by the same rule, size 3 leaving "de", but the result is 0, so a caller
    // can tell a default from a stored text.
    EXPECT_EQ(ini.ReadString("A", "missing", &out, 3, "default"), 0);
    EXPECT_EQ(out, "de");
    ASSERT_TRUE(ini.WriteInt("A", "n", -42));
    EXPECT_EQ(ini.ReadInt("A", "n", 0), -42);
}

} // namespace
