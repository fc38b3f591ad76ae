// libQuillan.so as a host sees it: loaded with dlopen, every function taken
// by name, players painting into offscreen windows, conversion and index
// files through the exports only.
#include "decoder/include/Quillan.h"
#include "decoder/testrec/TestRecording.h"
#include "decoder/tests/AvProbe.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

namespace fs = std::filesystem;

// The font library keeps its configuration cache for the life of the
// process; text on the overlay loads it.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    // The leak checker looks this function up by name and leaves out leaks whose call stack passes
    // through the named library. The attributes keep the function visible and stop it from being
    // dropped as unused.
    return "leak:libfontconfig.so\n";
}

namespace {

// The complete list of exports. One test compares it with the library's symbol table in both
// directions, so a new export has to be entered here too.
const char* const kNames[] = {"ASF_Initialize",
                              "ASF_UnInitialize",
                              "ASF_SetDDrawParam",
                              "ASF_SetVideoParam",
                              "ASF_OpenIndexBuild",
                              "ASF_SetBuildCallBack",
                              "ASF_GetBuildTotalSecond",
                              "ASF_StartIndexBuild",
                              "ASF_StopIndexBuild",
                              "ASF_CloseIndexBuild",
                              "ASF_OpenIndexReader",
                              "ASF_SetReaderCallBack",
                              "ASF_GetIndexFileInfo",
                              "ASF_StartIndexReader",
                              "ASF_StopIndexReader",
                              "ASF_CloseIndexReader",
                              "ASF_OpenFile",
                              "ASF_CloseFile",
                              "ASF_GetFileInfo",
                              "ASF_GetTerminalInfo",
                              "ASF_GetIOName",
                              "ASF_AdjustedWndRect",
                              "ASF_Play",
                              "ASF_Stop",
                              "ASF_Pause",
                              "ASF_PlayOneByOne",
                              "ASF_SetPlayRate",
                              "ASF_GetPlayTime",
                              "ASF_SetPlayTime",
                              "ASF_ShowOSDText",
                              "ASF_SetBFrameCallBack",
                              "ASF_SetEndCallBack",
                              "ASF_PlaySound",
                              "ASF_StopSound",
                              "ASF_SetVolume",
                              "ASF_SetDecCallBack",
                              "ASF_SetDisplayCallBack",
                              "ASF_CaptureBMP",
                              "ASF_CaptureJPEG",
                              "ASF_OpenConvert",
                              "ASF_GetConvertFileInfo",
                              "ASF_SetConvertCallBack",
                              "ASF_StartConvert",
                              "ASF_StopConvert",
                              "ASF_CloseConvert"};

// The files of the suite are found again by name through this, in the setup, the tests and the
// teardown.
std::string TempPath(const std::string& name)
{
    return (fs::temp_directory_path() / ("qh_" + std::to_string(::getpid()) + "_" + name)).string();
}

// Looks functions up by name, as a host without an import library does. The signature is given at
// each call and the compiler cannot check it against the library, so it has to follow the header
// exactly. An unknown name gives a null pointer.
struct Lib {
    void* handle = nullptr;
    template <typename F>
    F Get(const char* name)
    {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
};

class QuillanHost : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Set before the library is loaded and initialised, so that the choice of sound output is
        // in place when the library looks for it.
        setenv("QUILLAN_AUDIO", "null", 1);
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so both
        // have to outlast this function.
        static int argc = 1;
        static char name[] = "quillan_host_tests";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process, so one that exists already is used as it
        // is.
        if (!qApp)
            new QApplication(argc, argv);
        // RTLD_NOW resolves all functions at loading, so a missing dependency fails here with a
        // message and not in the middle of a test. RTLD_LOCAL keeps the symbols out of the global
        // scope, so they have to be reached through dlsym.
        s_lib.handle = dlopen(QUILLAN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(s_lib.handle) << dlerror();
        // One set of options serves all three files and is changed step by step, so the order
        // matters. The second file still has the maker's tag, but an invalid one; the third has
        // neither tag nor head. All three have 50 frames.
        TestRecordingOptions o;
        o.frames = 50;
        o.makerTag = true;
        o.ioNames = true;
        ASSERT_TRUE(WriteTestRecording(TempPath("valid.264"), o));
        o.makerTagValid = false;
        ASSERT_TRUE(WriteTestRecording(TempPath("invalid.264"), o));
        o.makerTag = false;
        o.head = false;
        ASSERT_TRUE(WriteTestRecording(TempPath("plain.264"), o));
        s_lib.Get<int (*)()>("ASF_Initialize")();
    }
    static void TearDownTestSuite()
    {
        // Undoes ASF_Initialize after the last test; the recordings are deleted afterwards.
        s_lib.Get<int (*)()>("ASF_UnInitialize")();
        for (const char* n : {"valid.264", "invalid.264", "plain.264"})
            fs::remove(TempPath(n));
    }
    static Lib s_lib;
};
Lib QuillanHost::s_lib;

// Waits while keeping the event loop going. With a plain sleep the windows would not be painted
// and queued events would stay undelivered.
void Pump(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Pixels of exactly this colour in the rectangle.
int CountColour(const QImage& image, QRect r, QRgb colour)
{
    int n = 0;
    // right() and bottom() of a QRect are the last pixels inside it, hence the <=. The alpha byte
    // is masked out, and the rectangle has to lie within the image.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

} // namespace

TEST_F(QuillanHost, ExportsEveryNameAndNothingElse)
{
    for (const char* name : kNames)
        EXPECT_TRUE(dlsym(s_lib.handle, name)) << name;
    // Lists the dynamic symbols that the library defines itself; those it takes from other
    // libraries are left out.
    FILE* nm = popen((std::string("nm -D --defined-only ") + QUILLAN_LIBRARY).c_str(), "r");
    ASSERT_TRUE(nm);
    std::set<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        char type = 0;
        char symbol[400] = {};
        // A line holds address, type and name, and the address is skipped. T, D and B are global
        // code, initialised data and zeroed data; weak symbols, which C++ templates leave behind,
        // have other letters and are not counted. The width of 399 leaves room for the final zero.
        if (std::sscanf(line, "%*s %c %399s", &type, symbol) == 2 && (type == 'T' || type == 'D' || type == 'B'))
            exported.insert(symbol);
    }
    pclose(nm);
    // Comparing whole sets reports a missing name as well as one too many.
    EXPECT_EQ(exported, std::set<std::string>(std::begin(kNames), std::end(kNames)));
}

TEST_F(QuillanHost, NullHandlesAndNoOps)
{
    using H1 = int (*)(ASF_HANDLE);
    // The exports are grouped by signature, so that one function type serves a whole loop. A null
    // handle is answered with 1 throughout.
    for (const char* name :
         {"ASF_StartIndexBuild", "ASF_StopIndexBuild", "ASF_CloseIndexBuild", "ASF_StartIndexReader",
          "ASF_StopIndexReader", "ASF_CloseIndexReader", "ASF_CloseFile", "ASF_AdjustedWndRect", "ASF_Play", "ASF_Stop",
          "ASF_PlayOneByOne", "ASF_StopSound", "ASF_StopConvert", "ASF_CloseConvert"})
        EXPECT_EQ(s_lib.Get<H1>(name)(nullptr), 1) << name;
    using HI = int (*)(ASF_HANDLE, int);
    for (const char* name : {"ASF_Pause", "ASF_SetPlayRate", "ASF_SetPlayTime", "ASF_PlaySound", "ASF_SetVolume"})
        EXPECT_EQ(s_lib.Get<HI>(name)(nullptr, 0), 1) << name;
    using HP = int (*)(ASF_HANDLE, void*, void*);
    for (const char* name :
         {"ASF_SetBuildCallBack", "ASF_SetReaderCallBack", "ASF_SetBFrameCallBack", "ASF_SetEndCallBack",
          "ASF_SetDecCallBack", "ASF_SetDisplayCallBack", "ASF_SetConvertCallBack"})
        EXPECT_EQ(s_lib.Get<HP>(name)(nullptr, nullptr, nullptr), 1) << name;
    char buffer[256];
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE, char*)>("ASF_GetTerminalInfo")(nullptr, buffer), 1);
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE, char*)>("ASF_GetIOName")(nullptr, buffer), 1);
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE, int, const char*)>("ASF_CaptureBMP")(nullptr, 0, "x.bmp"), 1);
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE, int, int, const char*)>("ASF_StartConvert")(nullptr, 0, 0, "x"), 1);
    // These two settings take no handle and therefore succeed without any open object.
    EXPECT_EQ(s_lib.Get<int (*)(int)>("ASF_SetDDrawParam")(0), 0);
    EXPECT_EQ(s_lib.Get<int (*)(int)>("ASF_SetVideoParam")(0), 0);

    // A player: no-op exports, channel ranges, information blocks.
    ASF_PATH paths[2] = {};
    std::snprintf(paths[0], sizeof paths[0], "%s", TempPath("plain.264").c_str());
    std::snprintf(paths[1], sizeof paths[1], "%s", TempPath("valid.264").c_str());
    ASF_HANDLE player = nullptr;
    auto open = s_lib.Get<int (*)(const ASF_PATH*, void**, int, ASF_HANDLE*)>("ASF_OpenFile");
    EXPECT_EQ(open(paths, nullptr, 0, &player), 1);
    // The array has two entries, so 11 has to be refused on the count alone, before the paths are
    // read.
    EXPECT_EQ(open(paths, nullptr, 11, &player), 1);
    ASF_PATH missing[1] = {"/nonexistent.264"};
    EXPECT_EQ(open(missing, nullptr, 1, &player), 1);
    // None of the failed calls may leave a handle behind.
    EXPECT_EQ(player, nullptr);
    ASSERT_EQ(open(paths, nullptr, 1, &player), 0);
    EXPECT_EQ(s_lib.Get<HP>("ASF_SetDecCallBack")(player, nullptr, nullptr), 0);
    EXPECT_EQ(s_lib.Get<HP>("ASF_SetDisplayCallBack")(player, nullptr, nullptr), 0);
    // Answers 0 although no picture has been decoded yet, unlike ASF_CaptureBMP, which answers 1
    // in the same state.
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE, int, const char*)>("ASF_CaptureJPEG")(player, 0, "x.jpg"), 0);
    auto capture = s_lib.Get<int (*)(ASF_HANDLE, int, const char*)>("ASF_CaptureBMP");
    const std::string bmp = TempPath("c.bmp");
    EXPECT_EQ(capture(player, -1, bmp.c_str()), 1);
    EXPECT_EQ(capture(player, 1, bmp.c_str()), 1);
    EXPECT_EQ(capture(player, 0, bmp.c_str()), 1); // no picture yet: nothing written
    EXPECT_FALSE(fs::exists(bmp));
    // Filled with another value first, so that the zeros at 0 and 99 prove that the call clears
    // the block even when it answers 1 because the file has no information.
    std::memset(buffer, 0x55, sizeof buffer);
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE, char*)>("ASF_GetTerminalInfo")(player, buffer), 1);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[99], 0);
    auto osd = s_lib.Get<int (*)(ASF_HANDLE, int, const char*, int, int)>("ASF_ShowOSDText");
    // With one file open, channel 1 is already out of range. -1 is accepted as a channel, -2 is
    // not.
    EXPECT_EQ(osd(player, -2, "x", 0, 0), 1);
    EXPECT_EQ(osd(player, 1, "x", 0, 0), 1);
    EXPECT_EQ(osd(player, -1, "x", 0, 0), 0);
    EXPECT_EQ(s_lib.Get<HI>("ASF_PlaySound")(player, 3), 1);
    // A seek decodes a picture without Play, and this is what lets the capture below succeed after
    // it failed above.
    EXPECT_EQ(s_lib.Get<HI>("ASF_SetPlayTime")(player, 1000), 0);
    EXPECT_EQ(capture(player, 0, bmp.c_str()), 0);
    // 352 x 288 x 3 = 304128 bytes of picture and 54 bytes of headers.
    EXPECT_EQ(fs::file_size(bmp), 304182u);
    fs::remove(bmp);
    EXPECT_EQ(s_lib.Get<H1>("ASF_CloseFile")(player), 0);

    // Starting one entry further opens the second path, the file with head and tag, so the calls
    // that answered 1 before now have to answer 0.
    ASSERT_EQ(open(paths + 1, nullptr, 1, &player), 0);
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE, char*)>("ASF_GetTerminalInfo")(player, buffer), 0);
    EXPECT_EQ(buffer[0], 'A');
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE, char*)>("ASF_GetIOName")(player, buffer), 0);
    EXPECT_EQ(buffer[0], 'a');
    _tagAsfFileInfo info;
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE, _tagAsfFileInfo*)>("ASF_GetFileInfo")(player, &info), 0);
    EXPECT_EQ(info.start.wYear, 2024);
    EXPECT_EQ(info.seconds, 2);
    // The length is given twice, as seconds and as a broken-down time, and the two have to agree.
    EXPECT_EQ(info.duration.wSecond, 2);
    EXPECT_EQ(s_lib.Get<H1>("ASF_CloseFile")(player), 0);
}

TEST_F(QuillanHost, ClosedForeignAndOtherKindHandlesAnswerOne)
{
    // Every export that takes a handle, by the kind of handle it takes.
    enum Kind { kBuild, kReader, kPlayer, kConvert };
    const std::string bmp = TempPath("stale.bmp");
    // Targets for the calls that return data. The entries of the table refer to them, so they have
    // to live as long as the table does.
    char buffer[256];
    int number = 0;
    ASF_SYSTEMTIME times[2];
    _tagAsfFileInfo fileInfo;
    _tagConvertFileInfo convertInfo;
    using H1 = int (*)(ASF_HANDLE);
    using HI = int (*)(ASF_HANDLE, int);
    using HP = int (*)(ASF_HANDLE, void*, void*);
    // These helpers make table entries for the common signatures. The inner function copies the
    // name because it is called long after the helper has returned.
    auto one = [&](const char* name) { return [=](ASF_HANDLE h) { return s_lib.Get<H1>(name)(h); }; };
    auto withInt = [&](const char* name) { return [=](ASF_HANDLE h) { return s_lib.Get<HI>(name)(h, 0); }; };
    auto withCallback = [&](const char* name) {
        return [=](ASF_HANDLE h) { return s_lib.Get<HP>(name)(h, nullptr, nullptr); };
    };
    // Hides the different signatures behind one that takes a handle alone, so that a single loop
    // can try all exports. The kind tells which handle is the right one, and the name goes into
    // the failure message.
    const struct Call {
        Kind kind;
        const char* name;
        std::function<int(ASF_HANDLE)> call;
    } calls[] = {
        {kBuild, "ASF_SetBuildCallBack", withCallback("ASF_SetBuildCallBack")},
        {kBuild, "ASF_GetBuildTotalSecond",
         [&](ASF_HANDLE h) { return s_lib.Get<int (*)(ASF_HANDLE, int*)>("ASF_GetBuildTotalSecond")(h, &number); }},
        {kBuild, "ASF_StartIndexBuild", one("ASF_StartIndexBuild")},
        {kBuild, "ASF_StopIndexBuild", one("ASF_StopIndexBuild")},
        {kReader, "ASF_SetReaderCallBack", withCallback("ASF_SetReaderCallBack")},
        {kReader, "ASF_GetIndexFileInfo",
         [&](ASF_HANDLE h) {
             return s_lib.Get<int (*)(ASF_HANDLE, ASF_SYSTEMTIME*)>("ASF_GetIndexFileInfo")(h, times);
         }},
        {kReader, "ASF_StartIndexReader", one("ASF_StartIndexReader")},
        {kReader, "ASF_StopIndexReader", one("ASF_StopIndexReader")},
        {kPlayer, "ASF_GetFileInfo",
         [&](ASF_HANDLE h) {
             return s_lib.Get<int (*)(ASF_HANDLE, _tagAsfFileInfo*)>("ASF_GetFileInfo")(h, &fileInfo);
         }},
        {kPlayer, "ASF_GetTerminalInfo",
         [&](ASF_HANDLE h) { return s_lib.Get<int (*)(ASF_HANDLE, char*)>("ASF_GetTerminalInfo")(h, buffer); }},
        {kPlayer, "ASF_GetIOName",
         [&](ASF_HANDLE h) { return s_lib.Get<int (*)(ASF_HANDLE, char*)>("ASF_GetIOName")(h, buffer); }},
        {kPlayer, "ASF_AdjustedWndRect", one("ASF_AdjustedWndRect")},
        {kPlayer, "ASF_Play", one("ASF_Play")},
        {kPlayer, "ASF_Stop", one("ASF_Stop")},
        {kPlayer, "ASF_Pause", withInt("ASF_Pause")},
        {kPlayer, "ASF_PlayOneByOne", one("ASF_PlayOneByOne")},
        {kPlayer, "ASF_SetPlayRate", withInt("ASF_SetPlayRate")},
        {kPlayer, "ASF_GetPlayTime",
         [&](ASF_HANDLE h) { return s_lib.Get<int (*)(ASF_HANDLE, int*)>("ASF_GetPlayTime")(h, &number); }},
        {kPlayer, "ASF_SetPlayTime", withInt("ASF_SetPlayTime")},
        {kPlayer, "ASF_ShowOSDText",
         [&](ASF_HANDLE h) {
             return s_lib.Get<int (*)(ASF_HANDLE, int, const char*, int, int)>("ASF_ShowOSDText")(h, -1, "x", 0, 0);
         }},
        {kPlayer, "ASF_SetBFrameCallBack", withCallback("ASF_SetBFrameCallBack")},
        {kPlayer, "ASF_SetEndCallBack", withCallback("ASF_SetEndCallBack")},
        {kPlayer, "ASF_PlaySound", withInt("ASF_PlaySound")},
        {kPlayer, "ASF_StopSound", one("ASF_StopSound")},
        {kPlayer, "ASF_SetVolume", withInt("ASF_SetVolume")},
        {kPlayer, "ASF_SetDecCallBack", withCallback("ASF_SetDecCallBack")},
        {kPlayer, "ASF_SetDisplayCallBack", withCallback("ASF_SetDisplayCallBack")},
        {kPlayer, "ASF_CaptureBMP",
         [&](ASF_HANDLE h) {
             return s_lib.Get<int (*)(ASF_HANDLE, int, const char*)>("ASF_CaptureBMP")(h, 0, bmp.c_str());
         }},
        {kPlayer, "ASF_CaptureJPEG",
         [&](ASF_HANDLE h) { return s_lib.Get<int (*)(ASF_HANDLE, int, const char*)>("ASF_CaptureJPEG")(h, 0, "x"); }},
        {kConvert, "ASF_GetConvertFileInfo",
         [&](ASF_HANDLE h) {
             return s_lib.Get<int (*)(ASF_HANDLE, _tagConvertFileInfo*)>("ASF_GetConvertFileInfo")(h, &convertInfo);
         }},
        {kConvert, "ASF_SetConvertCallBack", withCallback("ASF_SetConvertCallBack")},
        {kConvert, "ASF_StartConvert",
         [&](ASF_HANDLE h) {
             return s_lib.Get<int (*)(ASF_HANDLE, int, int, const char*)>("ASF_StartConvert")(h, 0, 0, "/no/x.avi");
         }},
        {kConvert, "ASF_StopConvert", one("ASF_StopConvert")},
        // The closes last.
        {kBuild, "ASF_CloseIndexBuild", one("ASF_CloseIndexBuild")},
        {kReader, "ASF_CloseIndexReader", one("ASF_CloseIndexReader")},
        {kPlayer, "ASF_CloseFile", one("ASF_CloseFile")},
        {kConvert, "ASF_CloseConvert", one("ASF_CloseConvert")},
    };
    // One live handle of each kind.
    ASF_PATH paths[1] = {};
    std::snprintf(paths[0], sizeof paths[0], "%s", TempPath("plain.264").c_str());
    const std::string index = TempPath("stale.idx");
    const std::string otherIndex = TempPath("stale-build.idx");
    // An ASSERT that fails in here leaves this function but not the test, so the remaining handles
    // would stay null.
    auto openAll = [&](ASF_HANDLE handles[4]) {
        ASSERT_EQ(s_lib.Get<int (*)(const char*, const char*, ASF_HANDLE*)>("ASF_OpenIndexBuild")(
                      TempPath("plain.264").c_str(), otherIndex.c_str(), &handles[kBuild]),
                  0);
        ASSERT_EQ(s_lib.Get<int (*)(const char*, ASF_HANDLE*)>("ASF_OpenIndexReader")(index.c_str(), &handles[kReader]),
                  0);
        ASSERT_EQ(s_lib.Get<int (*)(const ASF_PATH*, void**, int, ASF_HANDLE*)>("ASF_OpenFile")(paths, nullptr, 1,
                                                                                                &handles[kPlayer]),
                  0);
        ASSERT_EQ(s_lib.Get<int (*)(const ASF_PATH*, int, int, int, ASF_HANDLE*)>("ASF_OpenConvert")(
                      paths, 1, 0, 0, &handles[kConvert]),
                  0);
    };
    // An index to read: built once.
    {
        // The reader refuses a file without a finished header, so a whole build has to run before
        // a reader can be opened.
        ASF_HANDLE builder = nullptr;
        ASSERT_EQ(s_lib.Get<int (*)(const char*, const char*, ASF_HANDLE*)>("ASF_OpenIndexBuild")(
                      TempPath("plain.264").c_str(), index.c_str(), &builder),
                  0);
        std::atomic<int> built{0};
        // A function without captures converts to the plain callback pointer; the counter travels
        // through the user argument instead.
        s_lib.Get<int (*)(ASF_HANDLE, void*, AsfNotifyCallback)>("ASF_SetBuildCallBack")(
            builder, &built, [](int code, intptr_t, void* user) {
                if (code == 1)
                    ++*static_cast<std::atomic<int>*>(user);
            });
        ASSERT_EQ(s_lib.Get<H1>("ASF_StartIndexBuild")(builder), 0);
        // Waits at most 10 s for the end report. The index has to be finished before the builder
        // is closed.
        for (int i = 0; i < 1000 && !built; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The finished run is closed without ASF_StopIndexBuild, and that counts as success too.
        EXPECT_EQ(s_lib.Get<H1>("ASF_CloseIndexBuild")(builder), 0);
    }
    // The live ones are opened first, so none takes the place of a closed
    // one.
    ASF_HANDLE closed[4] = {}, live[4] = {};
    openAll(live);
    openAll(closed);
    for (const Call& c : calls) {
        // A match at position 0 means that the name begins with ASF_Close. This picks one call of
        // each kind, and only the second set of handles is closed here.
        if (std::string(c.name).rfind("ASF_Close", 0) == 0) {
            ASSERT_EQ(c.call(closed[c.kind]), 0) << c.name;
        }
    }
    // A readable, aligned address that the library never gave out. It has to be refused like a
    // closed handle, although reading from it would not fail.
    alignas(16) char foreign[512] = {};
    for (int round = 0; round < 2; ++round) { // the second: closed twice
        for (const Call& c : calls) {
            EXPECT_EQ(c.call(closed[c.kind]), 1) << "closed " << c.name;
            EXPECT_EQ(c.call(foreign), 1) << "foreign " << c.name;
            // The handle is alive but of the next kind, with the last kind wrapping to the first.
            // The table includes the closing calls, so these must not close an object of another
            // kind.
            EXPECT_EQ(c.call(live[(c.kind + 1) % 4]), 1) << "another kind " << c.name;
        }
    }
    for (const Call& c : calls) {
        if (std::string(c.name).rfind("ASF_Close", 0) == 0) {
            // The 0 shows that the live handles came through all the wrong calls above still open,
            // and it releases them.
            EXPECT_EQ(c.call(live[c.kind]), 0) << c.name;
        }
    }
    fs::remove(index);
    fs::remove(otherIndex);
    fs::remove(bmp);
}

TEST_F(QuillanHost, FourChannelsWithOverlayLines)
{
    QWidget top;
    top.resize(704, 576);
    QWidget* cells[4];
    for (int i = 0; i < 4; ++i) {
        cells[i] = new QWidget(&top);
        // A grid of two by two cells in the size of the pictures, 352 x 288; cell 3 starts at
        // (352, 288). The cells belong to the top window, which deletes them.
        cells[i]->setGeometry(352 * (i % 2), 288 * (i / 2), 352, 288);
    }
    top.show();
    // A setting of the whole library and not of one player, so it is put back to 0 at the end of
    // the test.
    s_lib.Get<int (*)(int)>("ASF_SetVideoParam")(1);
    ASF_PATH paths[4] = {};
    const std::string files[4] = {TempPath("valid.264"), TempPath("invalid.264"), TempPath("plain.264"),
                                  TempPath("plain.264")};
    for (int i = 0; i < 4; ++i)
        std::snprintf(paths[i], sizeof paths[i], "%s", files[i].c_str());
    void* windows[4] = {cells[0], cells[1], cells[2], cells[3]};
    ASF_HANDLE player = nullptr;
    ASSERT_EQ(s_lib.Get<int (*)(const ASF_PATH*, void**, int, ASF_HANDLE*)>("ASF_OpenFile")(paths, windows, 4, &player),
              0);
    auto osd = s_lib.Get<int (*)(ASF_HANDLE, int, const char*, int, int)>("ASF_ShowOSDText");
    // Channels count from 0 in the calls, so 2 is the lower left cell, called channel 3 below. The
    // line break has to produce a second line of text.
    EXPECT_EQ(osd(player, 2, "Bus 12 camera 3\nline two", 20, 40), 0);
    EXPECT_EQ(osd(player, 3, "Channel 4", 20, 40), 0);
    std::atomic<int> ends{0};
    s_lib.Get<int (*)(ASF_HANDLE, void*, AsfEndCallback)>("ASF_SetEndCallBack")(
        player, &ends, [](int, void* user) { ++*static_cast<std::atomic<int>*>(user); });
    std::atomic<int> data{0};
    s_lib.Get<int (*)(ASF_HANDLE, void*, AsfDataFrameCallback)>("ASF_SetBFrameCallBack")(
        player, &data, [](const void*, int length, uint32_t, uint32_t, void* user) {
            // A whole data frame in these recordings has 32 bytes, the 12-byte head and 20 bytes
            // of body; other lengths are not counted.
            if (length == 32)
                ++*static_cast<std::atomic<int>*>(user);
        });
    ASSERT_EQ(s_lib.Get<int (*)(ASF_HANDLE)>("ASF_Play")(player), 0);
    // Pumps events instead of sleeping, because the players paint into widgets. The loop gives up
    // after about 30 s.
    for (int i = 0; i < 3000 && ends.load() == 0; ++i)
        Pump(10);
    // Four channels reach their end, but the player as a whole reports it once.
    EXPECT_EQ(ends.load(), 1);
    // The last two cells play the same file, which holds two such frames, so reports from all
    // channels would add up to more than 2.
    EXPECT_EQ(data.load(), 2); // data frames at 0 s and 1 s
    int ms = 0;
    s_lib.Get<int (*)(ASF_HANDLE, int*)>("ASF_GetPlayTime")(player, &ms);
    EXPECT_GE(ms, 1900);
    // Gives the last paint requests time to arrive before the window is copied.
    Pump(100);
    const QImage shot = top.grab().toImage();
    // The picture is saved for looking at; the checks below work on the copy in memory.
    fs::create_directories(ZUQ_SCREENSHOT_DIR);
    shot.save(QString::fromUtf8(ZUQ_SCREENSHOT_DIR) + "/quillan_player_four_channels.png");
    // The overlay lines are one text height apart, so the rectangles are derived from the font and
    // not from a fixed number.
    const int fontHeight = QFontMetrics(top.font()).height();
    // Channel 1: the valid maker's tag in white; channel 2: in red.
    const QRect verdict(20, 10, 160, fontHeight);
    // Only pixels of the exact colour count. Smoothed edges of the letters have mixed colours, so
    // the limit is a low 10 and not an expected area.
    EXPECT_GT(CountColour(shot, verdict, qRgb(255, 255, 255)), 10);
    EXPECT_GT(CountColour(shot, verdict.translated(352, 0), qRgb(255, 0, 0)), 10);
    // Channel 3: two red lines at (20, 40) and one text height lower.
    const QRect line1(20, 288 + 40, 160, fontHeight);
    EXPECT_GT(CountColour(shot, line1, qRgb(255, 0, 0)), 10);
    EXPECT_GT(CountColour(shot, line1.translated(0, fontHeight), qRgb(255, 0, 0)), 10);
    // The strip below the second line has to be free of red, so the text made two lines and no
    // more.
    EXPECT_EQ(CountColour(shot, line1.translated(0, 2 * fontHeight), qRgb(255, 0, 0)), 0);
    // No verdict line on a file without the maker's flag.
    EXPECT_EQ(CountColour(shot, QRect(352 + 20, 288 + 10, 160, 20), qRgb(255, 0, 0)), 0);
    // The player is closed while the windows still exist, since it paints into them; they are
    // destroyed at the end of the test.
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE)>("ASF_CloseFile")(player), 0);
    s_lib.Get<int (*)(int)>("ASF_SetVideoParam")(0);
}

TEST_F(QuillanHost, ConversionAndIndexThroughTheExports)
{
    ASF_PATH paths[1] = {};
    std::snprintf(paths[0], sizeof paths[0], "%s", TempPath("plain.264").c_str());
    ASF_HANDLE job = nullptr;
    auto openConvert = s_lib.Get<int (*)(const ASF_PATH*, int, int, int, ASF_HANDLE*)>("ASF_OpenConvert");
    ASSERT_EQ(openConvert(paths, 1, 0, 0, &job), 0);
    _tagConvertFileInfo info;
    s_lib.Get<int (*)(ASF_HANDLE, _tagConvertFileInfo*)>("ASF_GetConvertFileInfo")(job, &info);
    EXPECT_EQ(info.width, 352);
    struct Codes {
        std::atomic<int> end{0};
        // Starts at 99, a value the test does not expect, so that the 0 for success has to come
        // from the callback.
        std::atomic<intptr_t> value{99};
    } codes;
    s_lib.Get<int (*)(ASF_HANDLE, void*, AsfNotifyCallback)>("ASF_SetConvertCallBack")(
        job, &codes, [](int code, intptr_t value, void* user) {
            auto* c = static_cast<Codes*>(user);
            if (code == 1) {
                // The value is stored before the counter goes up. The waiting loop watches the
                // counter, so once it sees the end the value is already there.
                c->value = value;
                ++c->end;
            }
        });
    const std::string avi = TempPath("host.avi");
    auto start = s_lib.Get<int (*)(ASF_HANDLE, int, int, const char*)>("ASF_StartConvert");
    // The range is in ms: 0 to 2000 covers all 50 frames, the last of which lies at 1960.
    ASSERT_EQ(start(job, 0, info.info.seconds * 1000, avi.c_str()), 0);
    // A job that has been started refuses a second start until it is stopped.
    EXPECT_EQ(start(job, 0, info.info.seconds * 1000, avi.c_str()), 1);
    for (int i = 0; i < 1000 && !codes.end; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(codes.value.load(), 0);
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE)>("ASF_StopConvert")(job), 0);
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE)>("ASF_CloseConvert")(job), 0);
    // One packet for each recorded frame. The file is examined after the job is closed, when
    // nothing writes to it any more.
    EXPECT_EQ(ProbeMedia(avi).streams.at(0).packets, 50);
    fs::remove(avi);

    // Index: build, then read.
    const std::string index = TempPath("host.idx");
    ASF_HANDLE builder = nullptr;
    ASSERT_EQ(s_lib.Get<int (*)(const char*, const char*, ASF_HANDLE*)>("ASF_OpenIndexBuild")(
                  TempPath("plain.264").c_str(), index.c_str(), &builder),
              0);
    std::atomic<int> built{0};
    s_lib.Get<int (*)(ASF_HANDLE, void*, AsfNotifyCallback)>("ASF_SetBuildCallBack")(
        builder, &built, [](int code, intptr_t, void* user) {
            if (code == 1)
                ++*static_cast<std::atomic<int>*>(user);
        });
    int seconds = 0;
    s_lib.Get<int (*)(ASF_HANDLE, int*)>("ASF_GetBuildTotalSecond")(builder, &seconds);
    // The last frame lies at 10000 + 49 x 40 = 11960 ms, and the builder counts from container
    // time 0. The player gives 2 s for a recording of the same length because it counts from the
    // first frame.
    EXPECT_EQ(seconds, 11);
    ASSERT_EQ(s_lib.Get<int (*)(ASF_HANDLE)>("ASF_StartIndexBuild")(builder), 0);
    for (int i = 0; i < 1000 && !built; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE)>("ASF_StopIndexBuild")(builder), 0);
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE)>("ASF_CloseIndexBuild")(builder), 0);
    ASF_HANDLE reader = nullptr;
    ASSERT_EQ(s_lib.Get<int (*)(const char*, ASF_HANDLE*)>("ASF_OpenIndexReader")(index.c_str(), &reader), 0);
    struct Read {
        std::atomic<int> records{0};
        std::atomic<int> done{0};
    } read;
    s_lib.Get<int (*)(ASF_HANDLE, void*, AsfNotifyCallback)>("ASF_SetReaderCallBack")(
        reader, &read, [](int code, intptr_t value, void* user) {
            auto* r = static_cast<Read*>(user);
            // Only with code 0 is the value a pointer to a record; with code 1 it is a number of
            // seconds, so the code has to be tested before the cast. The length is that of the
            // body, the 32 bytes of the frame less its 12-byte head.
            if (code == 0 && reinterpret_cast<const _tagIndexRecord*>(value)->length == 20)
                ++r->records;
            if (code == 2)
                ++r->done;
        });
    ASSERT_EQ(s_lib.Get<int (*)(ASF_HANDLE)>("ASF_StartIndexReader")(reader), 0);
    // Code 2 comes after the last record, so the record count is final once the loop sees it.
    for (int i = 0; i < 1000 && !read.done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The index returns the same two data frames that the overlay test receives while playing.
    EXPECT_EQ(read.records.load(), 2);
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE)>("ASF_StopIndexReader")(reader), 0);
    EXPECT_EQ(s_lib.Get<int (*)(ASF_HANDLE)>("ASF_CloseIndexReader")(reader), 0);
    fs::remove(index);
}
