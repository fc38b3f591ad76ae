// The library through its C header, as the client calls it.
#include "recording/include/Ostrana.h"

#include "base/AppFolders.h"
#include "base/CPrivateProfile.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

// Calls the exported C functions the way a host does and judges them by their return codes, out
// values and files on disk. The fixture points XDG_DATA_HOME at an empty folder, m_root, so
// settings files land there. The library keeps one record manager for the process, which the tests
// share. Each test therefore has to begin with that manager stopped, and TearDown stops it
// whatever the test did.
class OstranaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test runs that go on side by side apart. Tests of one process share
        // the path, so it is emptied before each.
        m_root = fs::temp_directory_path() / ("ostrana_" + std::to_string(getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
        // Has to be set before a test calls IREC_Initialize, which creates its settings folder
        // below the application-data folder.
        setenv("XDG_DATA_HOME", m_root.c_str(), 1);
    }
    void TearDown() override
    {
        // Comes before the folder is removed, since a failed ASSERT can leave the manager running.
        // The result is ignored: it is 1 when the test stopped the manager itself.
        IREC_UnInitialize();
        fs::remove_all(m_root);
    }
    // The folder is relative to m_root and includes "IRecCtrl". Call it before IREC_Initialize,
    // which is when the settings are read.
    void WriteSplit(const std::string& folder, const char* value)
    {
        fs::create_directories(m_root / folder);
        WritePrivateProfileStringA("RECCONFIG", "SPLITTIME", value, (m_root / folder / "IRecCtrl.ini").c_str());
    }
    fs::path m_root;
};

TEST_F(OstranaTest, SplitTimeReadingRule)
{
    // 50 is no multiple of 15 and 75 is above 60, so both read as 30. 0 and -15 pass both checks
    // and come back unchanged.
    struct Case {
        const char* stored; // null: no key
        int minutes;
    } cases[] = {{"45", 45}, {"50", 30}, {"75", 30}, {nullptr, 60}, {"0", 0}, {"-15", -15}, {"60", 60}};
    for (const Case& c : cases) {
        // Without this the case with no key would read the 75 stored by the case before it.
        fs::remove_all(m_root / "ZUQClient");
        if (c.stored)
            WriteSplit("ZUQClient/alice_server1/IRecCtrl", c.stored);
        int ctx = 0;
        ASSERT_EQ(IREC_Initialize(&ctx, "\\ZUQClient\\alice_server1"), 0);
        // No case expects -1, so an out value left unwritten fails the comparison.
        int minutes = -1;
        EXPECT_EQ(IREC_GetRecSplitTime(&minutes), 0);
        EXPECT_EQ(minutes, c.minutes) << (c.stored ? c.stored : "missing");
        EXPECT_EQ(IREC_UnInitialize(), 0);
    }
}

TEST_F(OstranaTest, SettingsFolders)
{
    // The last host text loses its ".." parts, which leaves "evil/x" below m_root.
    struct Case {
        const char* host;
        const char* folder;
    } cases[] = {{"ZUQWebOcx", "ZUQWebOcx/IRecCtrl"},
                 {"\\ZUQClient\\alice_server1", "ZUQClient/alice_server1/IRecCtrl"},
                 {nullptr, "IRecCtrl"},
                 {"\\..\\..\\evil\\x", "evil/x/IRecCtrl"}};
    for (const Case& c : cases) {
        ASSERT_EQ(IREC_Initialize(nullptr, c.host), 0);
        // Checked before anything is written, so the folder can only come from IREC_Initialize.
        EXPECT_TRUE(fs::is_directory(m_root / c.folder)) << c.folder;
        EXPECT_EQ(IREC_WriteFileSplitTime(15), 0);
        EXPECT_EQ(GetPrivateProfileIntA("RECCONFIG", "SPLITTIME", 0, (m_root / c.folder / "IRecCtrl.ini").c_str()),
                  15u);
        // Also forgets the host folder text; otherwise the null case would keep the folder of the
        // case before it.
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
    // Starts non-null so that the null check below proves the failing call cleared it.
    void* dialog = &minutes;
    EXPECT_EQ(IREC_ManageRec(nullptr, &dialog), 1);
    EXPECT_EQ(dialog, nullptr);
    EXPECT_EQ(IREC_ManageRec(nullptr, nullptr), 1);
}

// The started manager runs its thread and the pool's 16; stopping it ends
// every one of them.
TEST_F(OstranaTest, TheStoppedManagerLeavesNoThread)
{
    // Linux lists one entry per thread of the process here, the test's own included, so only
    // differences between two counts mean anything.
    auto threads = [] {
        size_t n = 0;
        for (auto it = fs::directory_iterator("/proc/self/task"); it != fs::directory_iterator(); ++it)
            ++n;
        return n;
    };
    const size_t before = threads();
    ASSERT_EQ(IREC_Initialize(nullptr, "x"), 0);
    // The pool's 16, the manager thread and the 4 that finish closed files.
    EXPECT_EQ(threads(), before + 17 + 4);
    EXPECT_EQ(IREC_UnInitialize(), 0);
    // Compared without waiting, so IREC_UnInitialize has to return only after its threads have
    // ended.
    EXPECT_EQ(threads(), before);
}

TEST_F(OstranaTest, LanguageFromTheLibraryFolder)
{
    // Lies beside the program and not under m_root, so TearDown does not remove it; the test does
    // so at its end.
    const fs::path folder = fs::path(GetProgramFolder()) / "IRecCtrl/Language/ostrana_test";
    fs::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // IREC_SetLanguage looks for it.
    std::ofstream(folder / "texts.txt") << "1001=Record\n";
    EXPECT_EQ(IREC_SetLanguage("ostrana_test"), 0);
    EXPECT_EQ(IREC_SetLanguage("no_such_language"), 1);
    EXPECT_EQ(IREC_SetLanguage(""), 1);
    EXPECT_EQ(IREC_SetLanguage(nullptr), 1);
    fs::remove_all(folder);
}

TEST_F(OstranaTest, EveryExportByNameInOrdinalOrder)
{
    // RTLD_NOLOAD finds the library only if it is already in the process; the second dlopen loads
    // it otherwise. Either way one reference is taken, which dlclose gives back.
    void* library = dlopen("libOstrana.so", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        library = dlopen("libOstrana.so", RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(kIRecOrdinals[i].ordinal, i + 1);
        EXPECT_NE(dlsym(library, kIRecOrdinals[i].name), nullptr) << kIRecOrdinals[i].name;
    }
    dlclose(library);
}

TEST_F(OstranaTest, HandlesAreCheckedAndCounted)
{
    void* handle = nullptr;
    EXPECT_EQ(IREC_OpenRecHandle("1001", 1, 0, 0, &handle), 1); // not started
    ASSERT_EQ(IREC_InitializeEx(nullptr, 30, 0, 0, 0, 0, 0, m_root.c_str()), 0);
    ASSERT_EQ(IREC_OpenRecHandle("1001", 1, 0, 0, &handle), 0);
    void* again = nullptr;
    // The device id and record type differ, yet the same name and channel give the same handle,
    // now opened twice.
    ASSERT_EQ(IREC_OpenRecHandle("1001", 7, 0, 1, &again), 0);
    EXPECT_EQ(again, handle);
    int local = 0;
    void* bogus = &local;
    // Every call on a handle: a live one answers 0, others 1.
    for (void* h : {handle, bogus, static_cast<void*>(nullptr)}) {
        const int expected = h == handle ? 0 : 1;
        // Starts as "x" so that the empty text expected below must have been written by the call.
        char path[260] = "x";
        EXPECT_EQ(IREC_SetRecStatus(h, 1), expected);
        EXPECT_EQ(IREC_ChangeRecType(h, 0), expected);
        EXPECT_EQ(IREC_SetRecMsgCB(h, nullptr, nullptr), expected);
        EXPECT_EQ(IREC_GetFileName(h, path), expected);
        if (h == handle) {
            EXPECT_STREQ(path, ""); // no file yet
        }
    }
    EXPECT_EQ(IREC_CloseRecHandle(bogus), 1);
    EXPECT_EQ(IREC_CloseRecHandle(handle), 0);
    const uint8_t frame[8] = {};
    EXPECT_EQ(IREC_InputRecData(handle, frame, 8, 0x63643000, 0, 0), 0); // still open once
    EXPECT_EQ(IREC_CloseRecHandle(handle), 0);
    // Reaped within a few ticks of the manager: the handle is dead.
    for (int i = 0; i < 200 && IREC_SetRecStatus(handle, 1) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop gives up after 200 waits of 10 ms, about 2 s; this check tells a reaped channel
    // from a wait that ran out.
    EXPECT_EQ(IREC_SetRecStatus(handle, 1), 1);
    EXPECT_EQ(IREC_CloseRecHandle(handle), 1);
    EXPECT_EQ(IREC_InputRecData(handle, frame, 8, 0x63643000, 0, 0), 1);
}

TEST_F(OstranaTest, StaleForeignAndNullSearchHandlesAnswerOne)
{
    ASSERT_EQ(IREC_InitializeEx(nullptr, 30, 0, 0, 0, 0, 0, m_root.c_str()), 0);
    void* search = nullptr;
    ASSERT_EQ(IREC_OpenSearchHandle(&search), 0);
    void* closed = nullptr;
    ASSERT_EQ(IREC_OpenSearchHandle(&closed), 0);
    ASSERT_EQ(IREC_CloseSearchHandle(closed), 0);
    void* channel = nullptr;
    ASSERT_EQ(IREC_OpenRecHandle("1001", 1, 0, 0, &channel), 0);
    int local = 0;
    // Only the first handle is a live search. The recording channel is live too, but of the other
    // kind, so the search calls must refuse it.
    const struct Case {
        const char* name;
        void* handle;
        int expected;
    } cases[] = {
        {"live", search, 0},  {"closed", closed, 1}, {"foreign", &local, 1}, {"a recording channel", channel, 1},
        {"null", nullptr, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IREC_SetSearchMsgCB(c.handle, nullptr, nullptr), c.expected) << c.name;
        EXPECT_EQ(IREC_SetSearchDataCB(c.handle, nullptr, nullptr), c.expected) << c.name;
        EXPECT_EQ(IREC_StopSearch(c.handle), 1) << c.name; // nothing runs
        EXPECT_EQ(IREC_StartSearch(c.handle, "1001", 0, 0, 2026, 1, 2, 0, 3600), c.expected) << c.name;
        if (c.expected == 1) { // a live search may have ended already
            EXPECT_EQ(IREC_StopSearch(c.handle), 1) << c.name;
        }
        // The channel still answers 0 here, so the refused search calls did it no harm.
        EXPECT_EQ(IREC_SetRecStatus(c.handle, 1), c.handle == channel ? 0 : 1) << c.name;
    }
    EXPECT_EQ(IREC_CloseSearchHandle(channel), 1);
    // The search started in the first case may still be running; closing stops it first.
    EXPECT_EQ(IREC_CloseSearchHandle(search), 0);
    EXPECT_EQ(IREC_CloseSearchHandle(search), 1); // a second close
    EXPECT_EQ(IREC_StartSearch(search, "1001", 0, 0, 2026, 1, 2, 0, 3600), 1);
    EXPECT_EQ(IREC_CloseRecHandle(channel), 0);
}
