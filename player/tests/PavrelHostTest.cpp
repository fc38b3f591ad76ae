// A host program's view of the library: libPavrel.so loaded with dlopen,
// every export found by name, players painting into an offscreen window.
#include "media/reccontainer/CRecContainerWriter.h"
#include "platform/testmedia/H264TestStream.h"
#include "player/include/Pavrel.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// One X-macro list, laid out by hand.
// clang-format off
#define PAVREL_EXPORTS(X)                                                                                           \
    X(PAVREL_Initialize) X(PAVREL_UnInitialize) X(PAVREL_GetFileHeadLength) X(PAVREL_SetDDrawParam)                  \
    X(PAVREL_OpenPlayHandle) X(PAVREL_ClosePlayHandle) X(PAVREL_SetPlayWnd) X(PAVREL_AdjustedWndRect)                \
    X(PAVREL_Pause) X(PAVREL_SetPlayRate) X(PAVREL_GetPlayTime) X(PAVREL_SetPlayTime) X(PAVREL_PlaySound)            \
    X(PAVREL_StopSound) X(PAVREL_SetVolume) X(PAVREL_SetDecCallBack) X(PAVREL_SetUsrDataBack)                        \
    X(PAVREL_SetDisplayCallBack) X(PAVREL_CaptureBMP) X(PAVREL_CaptureJPEG) X(PAVREL_FlashWnd) X(PAVREL_OpenStream)  \
    X(PAVREL_SetStreamMode) X(PAVREL_InputStreamData) X(PAVREL_InputFrameData) X(PAVREL_CloseStream)                 \
    X(PAVREL_GetVideoFrameNum) X(PAVREL_ResetStream) X(PAVREL_GetSourceBufferRemain) X(PAVREL_SearchFrame)           \
    X(PAVREL_SetDelayTime) X(PAVREL_OpenFile) X(PAVREL_CloseFile) X(PAVREL_GetFileInfo) X(PAVREL_Play)               \
    X(PAVREL_Stop) X(PAVREL_OneByOne) X(PAVREL_SetEndCallBack) X(PAVREL_OpenWriter) X(PAVREL_SetFileHead)            \
    X(PAVREL_WriteFrame) X(PAVREL_CloseWriter) X(PAVREL_OpenReader) X(PAVREL_ReadFileInfo) X(PAVREL_ReadTimeOffset)  \
    X(PAVREL_CloseReader) X(PAVREL_OpenAudioCapture) X(PAVREL_CloseAudioCapture) X(PAVREL_OpenAudioEncoder)          \
    X(PAVREL_AudioEncoderHead) X(PAVREL_AudioEncoderFrame) X(PAVREL_CloseAudioEncoder) X(PAVREL_OpenAudioPlayer)     \
    X(PAVREL_InputAudioHead) X(PAVREL_InputAudioData) X(PAVREL_SetAudioMode) X(PAVREL_PlayAudioSound)                \
    X(PAVREL_SetAudioVolume) X(PAVREL_ResetAudioPlayer) X(PAVREL_CloseAudioPlayer)
// clang-format on

// The library's functions, resolved by name.
struct Api {
// The type comes from the header's own declaration, so a signature changed in Pavrel.h changes the
// pointer with it. The operand of decltype is never evaluated, so naming ::name here needs no link
// against the library.
#define X(name) decltype(&::name) name = nullptr;
    PAVREL_EXPORTS(X)
#undef X
};

// Set once for the whole suite and left loaded, which keeps every pointer in g_api valid from one
// test to the next.
void* g_library = nullptr;
Api g_api;
QApplication* g_app = nullptr;

class PavrelHost : public ::testing::Test {
protected:
    // Runs once before the first test. A failed dlopen leaves the function at the ASSERT, so the
    // table stays null and s_frames stays empty.
    static void SetUpTestSuite()
    {
        // Set before dlopen, so the value is in place before any library code runs. The last
        // argument 0 keeps a value already in the environment.
        setenv("PAVREL_AUDIO", "null", 0); // the silent output and the fake microphone, unless asked otherwise
        // QApplication holds on to argc by reference and to the argv array, so both must live as
        // long as the application object; statics do.
        static int argc = 1;
        static char name[] = "pavrel_host_tests";
        static char* argv[] = {name, nullptr};
        // A process may hold one QApplication only, and suite setup can run again in the same
        // process, for example with --gtest_repeat.
        if (!g_app)
            g_app = new QApplication(argc, argv);
        // RTLD_NOW makes an unresolved dependency fail here and not in the middle of a later call.
        // RTLD_LOCAL keeps the exports out of the global symbol scope, so the tests reach them
        // through dlsym alone.
        g_library = dlopen(PAVREL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(g_library, nullptr) << dlerror();
// dlsym matches the exact string, so an export with a mangled C++ name would not be found. A name
// that is not found stays null without failing here; EveryExportIsFoundByName counts them.
#define X(name) g_api.name = reinterpret_cast<decltype(&::name)>(dlsym(g_library, #name));
        PAVREL_EXPORTS(X)
#undef X
        s_frames = MakeH264Frames(352, 288, 25, 5);
    }
    void SetUp() override
    {
        // Process id and test name together keep files apart when several test processes run at
        // once in the same temporary directory.
        m_base = (fs::temp_directory_path() / ("pavrel_host_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                     .string();
    }
    void TearDown() override
    {
        // Not every test writes all three files; fs::remove just returns false for a path that
        // does not exist.
        for (const char* ext : {".avi", ".rec", ".bmp"})
            fs::remove(m_base + ext);
    }
    // Polls the condition every 5 ms while running the Qt event loop on the test thread, since
    // widgets repaint only when events are processed. A plain sleep would leave the windows
    // unpainted. The condition is called several times, so it must have no side effects.
    template <typename F>
    static bool WaitFor(F done, int ms = 60000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done() && std::chrono::steady_clock::now() < end) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One more round delivers what was queued just as the condition came true or the time ran
        // out. The condition is then asked again, so it has to stay true: a test for exactly 25
        // pictures fails if a 26th arrives here.
        QApplication::processEvents();
        return done();
    }
    // Pixels of the window that are not black.
    static int LitPixels(QWidget& window)
    {
        // grab() renders the widget and its children into a pixmap, so this works for a window
        // that is on no real screen.
        const QImage image = window.grab().toImage();
        int lit = 0;
        // Every fourth pixel in both directions is enough and keeps polling cheap. At a pixel
        // ratio of 1, a 352x288 window gives 88 * 72 = 6336 samples and a 176x144 one 44 * 36 =
        // 1584; the thresholds in the tests are counts of these samples, not of pixels.
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4)
                lit += qGray(image.pixel(x, y)) > 40;
        return lit;
    }

    // Path without extension; each test appends its own, and TearDown removes the common ones.
    std::string m_base;
    static std::vector<H264TestFrame> s_frames;
};
// The encoded test pictures, made once in SetUpTestSuite and only read by the tests. The expected
// 25 pictures, 960 ms and 1000 ms all follow from this list.
std::vector<H264TestFrame> PavrelHost::s_frames;

// Filled by the callbacks below and polled by the test thread. The members are atomic so that a
// callback may arrive on another thread. A test passes the address as the user pointer, so the
// object must outlive the player or capture that calls back.
struct Counters {
    std::atomic<int> pictures{0};
    std::atomic<int> frames{0};
    std::atomic<int> ends{0};
    std::atomic<int> captured{0};
    std::atomic<int> capturedBytes{0};
};

// The user pointer has to be exactly the Counters address given at registration, as the cast back
// from void* checks nothing. The same holds for the other three callbacks.
void OnPicture(const uint8_t*, int, const uint8_t*, const uint8_t*, int, int, int, uint32_t, uint32_t, int, void* user)
{
    ++static_cast<Counters*>(user)->pictures;
}
void OnFrame(const uint8_t*, int, uint32_t, uint32_t, uint32_t, void* user)
{
    ++static_cast<Counters*>(user)->frames;
}
void OnEnd(int, void* user)
{
    ++static_cast<Counters*>(user)->ends;
}
void OnCapture(const uint8_t*, int length, void* user)
{
    // The length is stored before the counter goes up, so a test that has seen the count rise also
    // reads a length already set.
    static_cast<Counters*>(user)->capturedBytes = length;
    ++static_cast<Counters*>(user)->captured;
}

// Lowest byte first on any host. The tag 0x63643030 becomes 30 30 64 63, which reads "00dc" in the
// stream.
void Put32(std::vector<uint8_t>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Wraps one frame in a 36-byte header: the mark in bytes 0 to 7, a length at 8, two fixed bytes
// and six zeros from 12, the tag at 20, the payload size at 24, the time at 28 and the data from
// 36.
std::vector<uint8_t> StreamPacket(uint32_t tag, const std::vector<uint8_t>& data, uint64_t time)
{
    std::vector<uint8_t> p = {'$', '$', '$', '$', '$', '$', 'd', 'c'};
    // This length is the payload plus 20, while the one after the tag is the payload alone: 100
    // bytes of data give 120 here and 100 there.
    Put32(p, uint32_t(data.size() + 20));
    p.push_back(0x01);
    p.push_back(0x60);
    p.insert(p.end(), 6, 0);
    Put32(p, tag);
    Put32(p, uint32_t(data.size()));
    // Low half first, then high, so the two together form one 64-bit little-endian number.
    Put32(p, uint32_t(time));
    Put32(p, uint32_t(time >> 32));
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

TEST_F(PavrelHost, EveryExportIsFoundByName)
{
    // Counted through the same list that fills the table, against a number written by hand. The
    // test therefore fails both when the library lacks an export and when a name is dropped from
    // the list.
    int found = 0;
#define X(name) found += g_api.name != nullptr;
    PAVREL_EXPORTS(X)
#undef X
    EXPECT_EQ(found, 60);
    // Host programs compile these structures into their own code, so a changed size would break
    // them without any error at load time. The 512 of the audio head is also the length the
    // encoder reports below.
    static_assert(sizeof(_tagPlayFileInfo) == 20);
    static_assert(sizeof(_tagAudioHead) == 512);
    EXPECT_EQ(g_api.PAVREL_Initialize(), 0);
    int head = 0;
    EXPECT_EQ(g_api.PAVREL_GetFileHeadLength(&head), 0);
    EXPECT_EQ(head, 512);
    EXPECT_EQ(g_api.PAVREL_SetDDrawParam(0, 0), 0);
    EXPECT_EQ(g_api.PAVREL_UnInitialize(), 0);
}

TEST_F(PavrelHost, BadHandlesAnswerMinusOne)
{
    const Api& a = g_api;
    int value = 0;
    _tagPlayFileInfo info{};
    // One entry for each of the 50 exports that take an existing handle; the other ten are the
    // four global calls and the six that open something. A new export with a handle belongs here
    // and in everyCall further down.
    const int nullResults[] = {a.PAVREL_ClosePlayHandle(nullptr),
                               a.PAVREL_SetPlayWnd(nullptr, nullptr),
                               a.PAVREL_AdjustedWndRect(nullptr),
                               a.PAVREL_Pause(nullptr, 1),
                               a.PAVREL_SetPlayRate(nullptr, 1),
                               a.PAVREL_GetPlayTime(nullptr, &value),
                               a.PAVREL_SetPlayTime(nullptr, 0),
                               a.PAVREL_PlaySound(nullptr),
                               a.PAVREL_StopSound(nullptr),
                               a.PAVREL_SetVolume(nullptr, 1),
                               a.PAVREL_SetDecCallBack(nullptr, nullptr, nullptr),
                               a.PAVREL_SetUsrDataBack(nullptr, nullptr, nullptr),
                               a.PAVREL_SetDisplayCallBack(nullptr, nullptr, nullptr),
                               a.PAVREL_CaptureBMP(nullptr, "x"),
                               a.PAVREL_CaptureJPEG(nullptr, "x"),
                               a.PAVREL_FlashWnd(nullptr),
                               a.PAVREL_OpenStream(nullptr, 0, 0, 1000),
                               a.PAVREL_SetStreamMode(nullptr, 1),
                               a.PAVREL_InputStreamData(nullptr, nullptr, 0),
                               a.PAVREL_InputFrameData(nullptr, nullptr, 0, 0, 0, 0),
                               a.PAVREL_CloseStream(nullptr),
                               a.PAVREL_GetVideoFrameNum(nullptr, &value),
                               a.PAVREL_ResetStream(nullptr),
                               a.PAVREL_GetSourceBufferRemain(nullptr, &value),
                               a.PAVREL_SearchFrame(nullptr, nullptr, 0, 0, 0),
                               a.PAVREL_SetDelayTime(nullptr, 3000, 4000),
                               a.PAVREL_OpenFile(nullptr, "x"),
                               a.PAVREL_CloseFile(nullptr),
                               a.PAVREL_GetFileInfo(nullptr, &info),
                               a.PAVREL_Play(nullptr),
                               a.PAVREL_Stop(nullptr),
                               a.PAVREL_OneByOne(nullptr),
                               a.PAVREL_SetEndCallBack(nullptr, nullptr, nullptr),
                               a.PAVREL_SetFileHead(nullptr, 0, 0),
                               a.PAVREL_WriteFrame(nullptr, nullptr, 0, 0, 0, 0, 0, 0),
                               a.PAVREL_CloseWriter(nullptr),
                               a.PAVREL_ReadFileInfo(nullptr, &info),
                               a.PAVREL_ReadTimeOffset(nullptr, 0, 0),
                               a.PAVREL_CloseReader(nullptr),
                               a.PAVREL_CloseAudioCapture(nullptr),
                               a.PAVREL_AudioEncoderHead(nullptr, nullptr, nullptr),
                               a.PAVREL_AudioEncoderFrame(nullptr, nullptr, 0, nullptr, nullptr),
                               a.PAVREL_CloseAudioEncoder(nullptr),
                               a.PAVREL_InputAudioHead(nullptr, nullptr, 0),
                               a.PAVREL_InputAudioData(nullptr, nullptr, 0, 0, 0),
                               a.PAVREL_SetAudioMode(nullptr, 0, 0),
                               a.PAVREL_PlayAudioSound(nullptr, 1),
                               a.PAVREL_SetAudioVolume(nullptr, 1),
                               a.PAVREL_ResetAudioPlayer(nullptr),
                               a.PAVREL_CloseAudioPlayer(nullptr)};
    // The index printed on failure is the zero-based position in the array above.
    for (size_t i = 0; i < std::size(nullResults); ++i)
        EXPECT_EQ(nullResults[i], -1) << "call " << i;

    // An empty handle, and handles holding the other kind of player.
    PAVREL_HANDLE empty = nullptr, stream = nullptr, file = nullptr;
    // Opening a handle creates no player yet. OpenStream or OpenFile decides later which kind it
    // holds, so the three handles cover no player, a stream player and a file player.
    ASSERT_EQ(a.PAVREL_OpenPlayHandle(&empty), 0);
    ASSERT_EQ(a.PAVREL_OpenPlayHandle(&stream), 0);
    ASSERT_EQ(a.PAVREL_OpenPlayHandle(&file), 0);
    EXPECT_EQ(a.PAVREL_Pause(empty, 1), -1);
    EXPECT_EQ(a.PAVREL_FlashWnd(empty), -1);
    EXPECT_EQ(a.PAVREL_SetPlayWnd(empty, nullptr), 0); // kept for the player to come
    EXPECT_EQ(a.PAVREL_OpenStream(stream, 0, 0, 1 << 20), 0);
    EXPECT_EQ(a.PAVREL_OpenStream(stream, 0, 0, 1 << 20), -1); // one player per handle
    // A handle that already holds a stream player refuses a file whatever the path is, and
    // file-only calls such as Play answer -1 on it.
    EXPECT_EQ(a.PAVREL_OpenFile(stream, "x"), -1);
    EXPECT_EQ(a.PAVREL_Play(stream), -1);
    EXPECT_EQ(a.PAVREL_OpenFile(file, (m_base + ".none").c_str()), -1); // missing: the player stays
    // The failed open still made this a file handle, so Play answers 1 for nothing to play and not
    // the -1 of a wrong handle.
    EXPECT_EQ(a.PAVREL_Play(file), 1);
    EXPECT_EQ(a.PAVREL_InputFrameData(file, nullptr, 0, 0x63643030, 0, 0), -1);
    EXPECT_EQ(a.PAVREL_CaptureJPEG(stream, "x.jpg"), -1);
    EXPECT_EQ(a.PAVREL_CaptureBMP(stream, (m_base + ".bmp").c_str()), -1); // no picture yet
    struct Delay {
        // The rows sit on the edges: 2000 and 20000 are still accepted, 1999 and 20001 are not,
        // and equal values are refused, so low must be below high.
        int low, high, result;
    } delays[] = {{2000, 20000, 0}, {1999, 5000, 1}, {5000, 5000, 1}, {3000, 20001, 1}};
    for (const Delay& d : delays)
        EXPECT_EQ(a.PAVREL_SetDelayTime(stream, d.low, d.high), d.result);
    // The packet mark starts at offset 2 and the data ends right behind it. The length 10 passed
    // below leaves out the terminating zero of this 11-byte array.
    const uint8_t junk[] = "xx$$$$$$dc";
    EXPECT_EQ(a.PAVREL_SearchFrame(stream, junk, 10, 0, 0), 1);
    // The handle is good but the tag is neither of the two the other tests send, so the answer is
    // -4, distinct from the -1 for a bad handle.
    EXPECT_EQ(a.PAVREL_InputFrameData(stream, junk, 4, 0x63643533 /* "35dc" */, 0, 0), -4);
    EXPECT_EQ(a.PAVREL_ClosePlayHandle(empty), 0);
    EXPECT_EQ(a.PAVREL_ClosePlayHandle(stream), 0);
    EXPECT_EQ(a.PAVREL_ClosePlayHandle(file), 0);
}

// Handles of every kind, for the table of stale and foreign ones.
struct PavrelHandles {
    // Null by default, so a set that is only partly filled, like the live one below, holds nothing
    // undefined.
    PAVREL_HANDLE play = nullptr;
    PAVREL_WRITER writer = nullptr;
    PAVREL_READER reader = nullptr;
    PAVREL_CAPTURE capture = nullptr;
    PAVREL_ENCODER encoder = nullptr;
    PAVREL_AUDIOPLAYER audio = nullptr;
};

// Passes four sets of wrong handles through every call that takes one, then checks that the valid
// handles used as wrong ones still work. Unlike null, these values can be told apart only by what
// the library knows about its own handles.
TEST_F(PavrelHost, ClosedForeignAndOtherKindHandlesAnswerMinusOne)
{
    const Api& a = g_api;
    const std::string bmp = m_base + ".stale.bmp";
    // Every call that takes a handle, the closes last.
    auto everyCall = [&](const PavrelHandles& h) {
        // Real output variables, so that a -1 can be put down to the handle and not to a null
        // output pointer.
        int value = 0;
        _tagPlayFileInfo info{};
        _tagAudioHead head{};
        _tagAudioPacket packet{};
        // The elements of a braced list are evaluated from left to right, which makes the order of
        // the calls certain. A plain function call with these as arguments would not promise that.
        return std::vector<int>{a.PAVREL_SetPlayWnd(h.play, nullptr),
                                a.PAVREL_AdjustedWndRect(h.play),
                                a.PAVREL_Pause(h.play, 1),
                                a.PAVREL_SetPlayRate(h.play, 1),
                                a.PAVREL_GetPlayTime(h.play, &value),
                                a.PAVREL_SetPlayTime(h.play, 0),
                                a.PAVREL_PlaySound(h.play),
                                a.PAVREL_StopSound(h.play),
                                a.PAVREL_SetVolume(h.play, 1),
                                a.PAVREL_SetDecCallBack(h.play, nullptr, nullptr),
                                a.PAVREL_SetUsrDataBack(h.play, nullptr, nullptr),
                                a.PAVREL_SetDisplayCallBack(h.play, nullptr, nullptr),
                                a.PAVREL_CaptureBMP(h.play, bmp.c_str()),
                                a.PAVREL_CaptureJPEG(h.play, "x"),
                                a.PAVREL_FlashWnd(h.play),
                                a.PAVREL_OpenStream(h.play, 0, 0, 1000),
                                a.PAVREL_SetStreamMode(h.play, 1),
                                a.PAVREL_InputStreamData(h.play, nullptr, 0),
                                a.PAVREL_InputFrameData(h.play, nullptr, 0, 0, 0, 0),
                                a.PAVREL_CloseStream(h.play),
                                a.PAVREL_GetVideoFrameNum(h.play, &value),
                                a.PAVREL_ResetStream(h.play),
                                a.PAVREL_GetSourceBufferRemain(h.play, &value),
                                a.PAVREL_SearchFrame(h.play, nullptr, 0, 0, 0),
                                a.PAVREL_SetDelayTime(h.play, 3000, 4000),
                                a.PAVREL_OpenFile(h.play, "x"),
                                a.PAVREL_CloseFile(h.play),
                                a.PAVREL_GetFileInfo(h.play, &info),
                                a.PAVREL_Play(h.play),
                                a.PAVREL_Stop(h.play),
                                a.PAVREL_OneByOne(h.play),
                                a.PAVREL_SetEndCallBack(h.play, nullptr, nullptr),
                                a.PAVREL_SetFileHead(h.writer, 0, 0),
                                a.PAVREL_WriteFrame(h.writer, nullptr, 0, 0, 0, 0, 0, 0),
                                a.PAVREL_CloseWriter(h.writer),
                                a.PAVREL_ReadFileInfo(h.reader, &info),
                                a.PAVREL_ReadTimeOffset(h.reader, 0, 0),
                                a.PAVREL_CloseReader(h.reader),
                                a.PAVREL_CloseAudioCapture(h.capture),
                                a.PAVREL_AudioEncoderHead(h.encoder, &head, &value),
                                a.PAVREL_AudioEncoderFrame(h.encoder, nullptr, 0, &packet, &value),
                                a.PAVREL_CloseAudioEncoder(h.encoder),
                                a.PAVREL_InputAudioHead(h.audio, nullptr, 0),
                                a.PAVREL_InputAudioData(h.audio, nullptr, 0, 0, 0),
                                a.PAVREL_SetAudioMode(h.audio, 0, 0),
                                a.PAVREL_PlayAudioSound(h.audio, 1),
                                a.PAVREL_SetAudioVolume(h.audio, 1),
                                a.PAVREL_ResetAudioPlayer(h.audio),
                                a.PAVREL_CloseAudioPlayer(h.audio),
                                a.PAVREL_ClosePlayHandle(h.play)};
    };
    // Live ones, to pass as another kind; opened first, so none takes the
    // place of a closed one.
    PavrelHandles live;
    ASSERT_EQ(a.PAVREL_OpenPlayHandle(&live.play), 0);
    ASSERT_EQ(a.PAVREL_OpenAudioEncoder(&live.encoder, 1), 0);
    ASSERT_EQ(a.PAVREL_OpenAudioPlayer(&live.audio), 0);
    // One of each kind, opened and closed.
    PavrelHandles closed;
    ASSERT_EQ(a.PAVREL_OpenPlayHandle(&closed.play), 0);
    // A player is created as well, so closing the handle later also tears down a stream and not
    // just an empty handle.
    ASSERT_EQ(a.PAVREL_OpenStream(closed.play, 0, 0, 1 << 20), 0);
    ASSERT_EQ(a.PAVREL_OpenWriter(&closed.writer, (m_base + ".stale.avi").c_str()), 0);
    // One frame gives the reader below a file with content. The writer must be closed before that
    // file is opened for reading, which is why it is the only one closed early.
    ASSERT_EQ(a.PAVREL_WriteFrame(closed.writer, s_frames[0].data.data(), int(s_frames[0].data.size()), 0x63643000, 0,
                                  0, 0, 0),
              0);
    ASSERT_EQ(a.PAVREL_CloseWriter(closed.writer), 0);
    ASSERT_EQ(a.PAVREL_OpenReader(&closed.reader, (m_base + ".stale.avi").c_str()), 0);
    ASSERT_EQ(a.PAVREL_OpenAudioCapture(&closed.capture, nullptr, nullptr), 0);
    ASSERT_EQ(a.PAVREL_OpenAudioEncoder(&closed.encoder, 1), 0);
    ASSERT_EQ(a.PAVREL_OpenAudioPlayer(&closed.audio), 0);
    // The handles are passed by value, so the members of closed keep their old values after these
    // calls. Those stale values are what the table needs.
    ASSERT_EQ(a.PAVREL_ClosePlayHandle(closed.play), 0);
    ASSERT_EQ(a.PAVREL_CloseReader(closed.reader), 0);
    ASSERT_EQ(a.PAVREL_CloseAudioCapture(closed.capture), 0);
    ASSERT_EQ(a.PAVREL_CloseAudioEncoder(closed.encoder), 0);
    ASSERT_EQ(a.PAVREL_CloseAudioPlayer(closed.audio), 0);
    PavrelHandles crossed;
    // Each member gets a live handle of a different type, for instance an audio player where a
    // play handle is expected. The address is valid, so only a check of the kind can refuse it.
    crossed.play = reinterpret_cast<PAVREL_HANDLE>(live.audio);
    crossed.writer = reinterpret_cast<PAVREL_WRITER>(live.play);
    crossed.reader = reinterpret_cast<PAVREL_READER>(live.encoder);
    crossed.capture = reinterpret_cast<PAVREL_CAPTURE>(live.play);
    crossed.encoder = reinterpret_cast<PAVREL_ENCODER>(live.audio);
    crossed.audio = reinterpret_cast<PAVREL_AUDIOPLAYER>(live.encoder);
    // An aligned address in readable memory, plausible as a pointer but never handed out by the
    // library.
    alignas(16) uint8_t local[256] = {};
    PavrelHandles foreign;
    foreign.play = reinterpret_cast<PAVREL_HANDLE>(local);
    foreign.writer = reinterpret_cast<PAVREL_WRITER>(local);
    foreign.reader = reinterpret_cast<PAVREL_READER>(local);
    foreign.capture = reinterpret_cast<PAVREL_CAPTURE>(local);
    foreign.encoder = reinterpret_cast<PAVREL_ENCODER>(local);
    foreign.audio = reinterpret_cast<PAVREL_AUDIOPLAYER>(local);
    const struct Case {
        const char* name;
        // The closed set runs twice because everyCall ends with the closes: the second pass shows
        // that refusing to close a stale handle changed nothing.
        PavrelHandles handles;
    } cases[] = {{"closed", closed}, {"closed twice", closed}, {"another kind", crossed}, {"foreign", foreign}};
    for (const Case& c : cases) {
        const std::vector<int> results = everyCall(c.handles);
        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(results[i], -1) << c.name << ", call " << i;
    }
    // The live ones were left alone.
    EXPECT_EQ(a.PAVREL_SetPlayWnd(live.play, nullptr), 0);
    // The crossed set passed this handle to CloseWriter and CloseAudioCapture. An answer of 0 here
    // shows that neither of them closed it under the wrong kind.
    EXPECT_EQ(a.PAVREL_ClosePlayHandle(live.play), 0);
    EXPECT_EQ(a.PAVREL_CloseAudioEncoder(live.encoder), 0);
    EXPECT_EQ(a.PAVREL_CloseAudioPlayer(live.audio), 0);
}

// Takes a recorder stream through the whole path: bytes in, frames split off, pictures decoded,
// window painted. Then it checks the figures the player reports and the controls, with the close
// last.
TEST_F(PavrelHost, StreamPlaysIntoAnOffscreenWindow)
{
    const Api& a = g_api;
    QWidget window;
    window.resize(352, 288);
    window.show();
    PAVREL_HANDLE h = nullptr;
    ASSERT_EQ(a.PAVREL_OpenPlayHandle(&h), 0);
    // The window is set before there is a player; the handle keeps it for the one OpenStream
    // makes. The widget is declared before the handle is opened, and the handle is closed before
    // the widget goes out of scope.
    ASSERT_EQ(a.PAVREL_SetPlayWnd(h, &window), 0);
    ASSERT_EQ(a.PAVREL_OpenStream(h, 0, 0, 4 << 20), 0);
    Counters seen;
    // Registered before any data goes in, so that no picture or frame passes uncounted.
    a.PAVREL_SetDecCallBack(h, &seen, &OnPicture);
    a.PAVREL_SetUsrDataBack(h, &seen, &OnFrame);
    a.PAVREL_SetDisplayCallBack(h, &seen, nullptr);
    ASSERT_EQ(a.PAVREL_SetStreamMode(h, 2), 0);
    EXPECT_EQ(a.PAVREL_PlaySound(h), 0);
    EXPECT_EQ(a.PAVREL_SetVolume(h, 70), 0);
    // The recorder's byte stream, cut into uneven pieces.
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < s_frames.size(); ++i) {
        // Key frames are tagged "00dc" and the others "01dc". The time is in microseconds, 40000
        // for each frame, so the last of the 25 stands at 960000.
        const auto p = StreamPacket(s_frames[i].key ? 0x63643030 : 0x63643130, s_frames[i].data, i * 40000);
        bytes.insert(bytes.end(), p.begin(), p.end());
    }
    // Pieces of 777 bytes do not line up with the packets, so headers and payloads are split
    // across calls and the library has to join them again. The last piece is whatever remains.
    for (size_t off = 0; off < bytes.size(); off += 777)
        ASSERT_EQ(a.PAVREL_InputStreamData(h, bytes.data() + off, int(std::min<size_t>(777, bytes.size() - off))), 0);
    ASSERT_TRUE(WaitFor([&] { return seen.pictures == 25; })) << seen.pictures;
    // Checked without waiting again, so the frame callback must have run for each frame by the
    // time its picture is counted.
    EXPECT_EQ(seen.frames, 25);
    // A separate wait, because a decoded picture reaches the window only through a later repaint.
    // 1000 lit samples are about a sixth of the 6336 taken.
    ASSERT_TRUE(WaitFor([&] { return LitPixels(window) > 1000; }));
    fs::create_directories(ZUQ_SCREENSHOT_DIR);
    window.grab().save(QString(ZUQ_SCREENSHOT_DIR) + "/pavrel_stream.png");
    // Starting at -1 makes a call that returns 0 without writing its result fail the checks below.
    int count = -1, remain = -1, ms = -1;
    EXPECT_EQ(a.PAVREL_GetVideoFrameNum(h, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(a.PAVREL_GetSourceBufferRemain(h, &remain), 0);
    // With everything decoded, the whole size given to OpenStream is free again.
    EXPECT_EQ(remain, 4 << 20);
    EXPECT_EQ(a.PAVREL_GetPlayTime(h, &ms), 0);
    // The time of the last picture, 24 * 40 ms, and not the length of the stream.
    EXPECT_EQ(ms, 960);
    EXPECT_EQ(a.PAVREL_CaptureBMP(h, (m_base + ".bmp").c_str()), 0);
    // 352 * 288 pixels of 3 bytes are 304128, plus 54 bytes of headers. A row of 1056 bytes is a
    // multiple of 4, so there is no padding.
    EXPECT_EQ(fs::file_size(m_base + ".bmp"), 304182u);
    EXPECT_EQ(a.PAVREL_FlashWnd(h), 0);
    EXPECT_EQ(a.PAVREL_AdjustedWndRect(h), 0);
    EXPECT_EQ(a.PAVREL_Pause(h, 1), 0);
    EXPECT_EQ(a.PAVREL_Pause(h, 0), 0);
    EXPECT_EQ(a.PAVREL_SetPlayRate(h, 0), 0);
    EXPECT_EQ(a.PAVREL_SetPlayTime(h, 0), 0);
    EXPECT_EQ(a.PAVREL_ResetStream(h), 0);
    EXPECT_EQ(a.PAVREL_StopSound(h), 0);
    // The second stop answers 1, as the sound is already off; that is neither success nor the -1
    // of a bad handle.
    EXPECT_EQ(a.PAVREL_StopSound(h), 1);
    EXPECT_EQ(a.PAVREL_CloseStream(h), 0);
    EXPECT_EQ(a.PAVREL_FlashWnd(h), -1); // no decoder after the close
    EXPECT_EQ(a.PAVREL_ClosePlayHandle(h), 0);
}

TEST_F(PavrelHost, SixteenBitDrawingShowsTheSamePicture)
{
    const Api& a = g_api;
    ASSERT_EQ(a.PAVREL_SetDDrawParam(1, 0), 0); // players made from now on
    QWidget window;
    window.resize(176, 144);
    window.show();
    PAVREL_HANDLE h = nullptr;
    ASSERT_EQ(a.PAVREL_OpenPlayHandle(&h), 0);
    a.PAVREL_SetPlayWnd(h, &window);
    ASSERT_EQ(a.PAVREL_OpenStream(h, 0, 0, 4 << 20), 0);
    // The setting belongs to the library and not to the handle, so it is put back as soon as the
    // player exists. Otherwise players of later tests would be made with it too.
    a.PAVREL_SetDDrawParam(0, 0);
    Counters seen;
    a.PAVREL_SetDecCallBack(h, &seen, &OnPicture);
    // InputFrameData takes the bare frame, with tag and time as arguments, so the packet header of
    // StreamPacket is not needed.
    for (size_t i = 0; i < 5; ++i)
        a.PAVREL_InputFrameData(h, s_frames[i].data.data(), int(s_frames[i].data.size()),
                                s_frames[i].key ? 0x63643030 : 0x63643130, uint32_t(i * 40000), 0);
    ASSERT_TRUE(WaitFor([&] { return seen.pictures == 5; }));
    // The smaller window gives 1584 samples, hence the lower threshold.
    ASSERT_TRUE(WaitFor([&] { return LitPixels(window) > 300; }));
    EXPECT_EQ(a.PAVREL_ClosePlayHandle(h), 0);
}

TEST_F(PavrelHost, NativeWindowIdIsTakenWhereThePlatformCanWrapIt)
{
    // A window id rather than a widget: painted through a child window where
    // the platform wraps foreign windows (the offscreen one does not);
    // decoding goes on either way.
    const Api& a = g_api;
    QWindow native;
    native.resize(176, 144);
    // Creates the platform window without showing it, so that winId() has an id to return.
    native.create();
    PAVREL_HANDLE h = nullptr;
    ASSERT_EQ(a.PAVREL_OpenPlayHandle(&h), 0);
    // The same parameter that takes a QWidget pointer elsewhere is given a window id here, and the
    // library has to tell the two apart.
    ASSERT_EQ(a.PAVREL_SetPlayWnd(h, reinterpret_cast<void*>(native.winId())), 0);
    ASSERT_EQ(a.PAVREL_OpenStream(h, 0, 0, 4 << 20), 0);
    Counters seen;
    a.PAVREL_SetDecCallBack(h, &seen, &OnPicture);
    for (size_t i = 0; i < 3; ++i)
        a.PAVREL_InputFrameData(h, s_frames[i].data.data(), int(s_frames[i].data.size()),
                                s_frames[i].key ? 0x63643030 : 0x63643130, uint32_t(i * 40000), 0);
    // Only decoding is checked; whether anything is painted depends on the platform.
    ASSERT_TRUE(WaitFor([&] { return seen.pictures == 3; }));
    EXPECT_EQ(a.PAVREL_ClosePlayHandle(h), 0);
}

TEST_F(PavrelHost, WriterReaderAndFilePlayer)
{
    const Api& a = g_api;
    const std::string avi = m_base + ".avi";
    PAVREL_WRITER writer = nullptr;
    ASSERT_EQ(a.PAVREL_OpenWriter(&writer, avi.c_str()), 0);
    EXPECT_EQ(a.PAVREL_SetFileHead(writer, 1, 2), 0);
    for (size_t i = 0; i < s_frames.size(); ++i)
        ASSERT_EQ(a.PAVREL_WriteFrame(writer, s_frames[i].data.data(), int(s_frames[i].data.size()),
                                      s_frames[i].key ? 0x63643000 : 0x63643100, uint32_t(i * 40000), 0, 0, 0),
                  0);
    // The file is complete only after the close, and the reader and the player below depend on it.
    ASSERT_EQ(a.PAVREL_CloseWriter(writer), 0);
    PAVREL_WRITER none = nullptr;
    EXPECT_EQ(a.PAVREL_OpenWriter(&none, "/no/such/dir/x.avi"), -1);
    // A failed open leaves no handle behind that a caller could go on to use.
    EXPECT_EQ(none, nullptr);

    PAVREL_READER reader = nullptr;
    ASSERT_EQ(a.PAVREL_OpenReader(&reader, avi.c_str()), 0);
    _tagPlayFileInfo info{};
    EXPECT_EQ(a.PAVREL_ReadFileInfo(reader, &info), 0);
    // 25 frames of 40 ms. The last one begins at 960 and still lasts 40, so the length is 1000
    // while the play time ends at 960.
    EXPECT_EQ(info.durationMs, 1000u);
    EXPECT_EQ(info.wYear, 0);
    EXPECT_EQ(a.PAVREL_ReadTimeOffset(reader, 0, 0), 0);
    EXPECT_EQ(a.PAVREL_CloseReader(reader), 0);

    // A record container file too.
    const std::string rec = m_base + ".rec";
    {
        // Times here are in milliseconds and start at 10000, unlike the microseconds from zero
        // given to the AVI writer. The length must still come out as 1000, so it has to be counted
        // from the first frame.
        CRecContainerWriter w;
        ASSERT_TRUE(w.Open(rec, {}, {}));
        for (size_t i = 0; i < s_frames.size(); ++i)
            w.WriteFrame(1, s_frames[i].key, 10000 + i * 40, s_frames[i].data.data(),
                         uint32_t(s_frames[i].data.size()));
        ASSERT_TRUE(w.Close());
    }
    // Both containers hold the same frames, so a single set of expectations serves for both.
    for (const std::string& path : {avi, rec}) {
        QWidget window;
        window.resize(352, 288);
        window.show();
        PAVREL_HANDLE h = nullptr;
        ASSERT_EQ(a.PAVREL_OpenPlayHandle(&h), 0);
        ASSERT_EQ(a.PAVREL_SetPlayWnd(h, &window), 0);
        ASSERT_EQ(a.PAVREL_OpenFile(h, path.c_str()), 0) << path;
        EXPECT_EQ(a.PAVREL_GetFileInfo(h, &info), 0);
        EXPECT_EQ(info.durationMs, 1000u) << path;
        Counters seen;
        a.PAVREL_SetDecCallBack(h, &seen, &OnPicture);
        a.PAVREL_SetEndCallBack(h, &seen, &OnEnd);
        ASSERT_EQ(a.PAVREL_Play(h), 0);
        // The rate changes while the file is playing; all 25 pictures are still expected, so a
        // different rate must not drop any.
        ASSERT_EQ(a.PAVREL_SetPlayRate(h, 2), 0);
        // The end callback is waited for first, since the picture count is final only then. It
        // must come exactly once.
        ASSERT_TRUE(WaitFor([&] { return seen.ends == 1; })) << path;
        EXPECT_EQ(seen.pictures, 25);
        EXPECT_GT(LitPixels(window), 1000);
        int ms = 0;
        EXPECT_EQ(a.PAVREL_GetPlayTime(h, &ms), 0);
        EXPECT_EQ(ms, 960);
        // Seeking and stepping are asked for after the end was reached, so the player must still
        // accept them then.
        EXPECT_EQ(a.PAVREL_SetPlayTime(h, 500), 0);
        EXPECT_EQ(a.PAVREL_OneByOne(h), 0);
        EXPECT_EQ(a.PAVREL_Stop(h), 0);
        EXPECT_EQ(a.PAVREL_CloseFile(h), 0);
        // Closing the file leaves a file handle with nothing open, and Play answers 1 as it does
        // after a failed open.
        EXPECT_EQ(a.PAVREL_Play(h), 1);
        EXPECT_EQ(a.PAVREL_ClosePlayHandle(h), 0);
    }
}

TEST_F(PavrelHost, AudioCaptureEncodeAndPlay)
{
    const Api& a = g_api;
    Counters seen;
    PAVREL_CAPTURE capture = nullptr;
    ASSERT_EQ(a.PAVREL_OpenAudioCapture(&capture, &seen, &OnCapture), 0);
    // At least two, not exactly two: the capture keeps running while WaitFor processes its last
    // events, and the count may go on rising.
    ASSERT_TRUE(WaitFor([&] { return seen.captured >= 2; }));
    EXPECT_EQ(seen.capturedBytes, 320);
    // Closed before seen goes out of scope, because the callback writes into it.
    EXPECT_EQ(a.PAVREL_CloseAudioCapture(capture), 0);

    PAVREL_ENCODER encoder = nullptr;
    ASSERT_EQ(a.PAVREL_OpenAudioEncoder(&encoder, 1), 0);
    _tagAudioHead head{};
    int length = 0;
    ASSERT_EQ(a.PAVREL_AudioEncoderHead(encoder, &head, &length), 0);
    EXPECT_EQ(length, 512);
    EXPECT_EQ(head.frameBytes, 104);
    const auto tone = MakeTone(1000, 8000);
    // Room for 12 bytes of packet header and 50 coded blocks. 16000 bytes of sound in blocks of
    // 320, the size the capture delivers, make 50, and each is coded into the 104 bytes the head
    // names: 5212 in all.
    std::vector<uint8_t> packet(12 + 50 * 104);
    int packetLength = 0; // no capacity given: room for every block
    ASSERT_EQ(a.PAVREL_AudioEncoderFrame(encoder, reinterpret_cast<const uint8_t*>(tone.data()), 16000,
                                         reinterpret_cast<_tagAudioPacket*>(packet.data()), &packetLength),
              0);
    EXPECT_EQ(packetLength, 12 + 50 * 104);
    EXPECT_EQ(a.PAVREL_CloseAudioEncoder(encoder), 0);

    PAVREL_AUDIOPLAYER player = nullptr;
    ASSERT_EQ(a.PAVREL_OpenAudioPlayer(&player), 0);
    const auto* p = reinterpret_cast<const _tagAudioPacket*>(packet.data());
    EXPECT_EQ(a.PAVREL_InputAudioData(player, p, packetLength, 0, 0), -1); // no head yet
    // The encoder's head goes to the player unchanged. Only after it is the same packet that was
    // just refused accepted below.
    EXPECT_EQ(a.PAVREL_InputAudioHead(player, &head, 512), 0);
    EXPECT_EQ(a.PAVREL_SetAudioMode(player, 0, 2000), 0);
    EXPECT_EQ(a.PAVREL_SetAudioVolume(player, 50), 0);
    EXPECT_EQ(a.PAVREL_PlayAudioSound(player, 1), 0);
    EXPECT_EQ(a.PAVREL_InputAudioData(player, p, packetLength, 0, 0), 0);
    // Gives the player time to start on the packet, so that the reset, the stop and the close
    // reach one that has been at work.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(a.PAVREL_ResetAudioPlayer(player), 0);
    EXPECT_EQ(a.PAVREL_PlayAudioSound(player, 0), 0);
    EXPECT_EQ(a.PAVREL_CloseAudioPlayer(player), 0);
}

} // namespace
