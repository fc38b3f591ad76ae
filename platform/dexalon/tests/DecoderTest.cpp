// The decoder front end through its C interface, fed with the simulator's
// test clip (made at build time).
#include "base/AppFolders.h"
#include "media/audio/AudioOut.h"
#include "media/audio/VoiceCodec.h"
#include "platform/dexalon/BmpFile.h"
#include "platform/dexalon/Dexalon.h"
#include "platform/dexalon/DexalonStats.h"
#include "simserver/CSimLiveMedia.h"
#include "testsupport/EventLoopWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

namespace {

// Reads the whole file as raw bytes and lets CSimLiveMedia cut it into access units, one per
// SimLiveFrame. A file that cannot be opened gives no bytes rather than an error here; the frame
// count asserted in SetUp is what checks the load.
std::vector<SimLiveFrame> LoadClip(const char* name)
{
    std::ifstream in(GetProgramFolder() + "live/" + name, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return CSimLiveMedia::SplitAccessUnits(bytes);
}

// Takes a fresh copy of the counters on each call, so that a WaitFor condition can poll it while
// the decoder's thread works. The result code is dropped; the counters start at zero.
DxlStats Stats(DXL_HANDLE d)
{
    DxlStats s;
    DXL_GetStats(d, &s);
    return s;
}

// In microseconds this needs more than 32 bits, so the high word of each stamp built on it is
// non-zero. It is also a whole second, which the millisecond checks below rely on.
constexpr uint64_t kBaseUs = 1700000000ull * 1000000; // some time in 2023

// Gives each test its own clip and its own decoder with an open stream. The null audio backend is
// chosen before the decoder is made and the automatic choice comes back only after it is
// destroyed, so the decoder lives wholly under the null one and needs no sound hardware.
class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDefaultAudioBackend(AudioBackend::Null);
        m_clip = LoadClip("cif_ch1.h264");
        // Tests pick frames by position (0 and 25 as key frames) and one waits for exactly 100
        // pictures, so a clip of another length must stop the test here.
        ASSERT_EQ(m_clip.size(), 100u);
        ASSERT_EQ(DXL_CreateDecoder(nullptr, &m_decoder), 0);
        // FramesBeforeAKeyFrameAndFramesThatDoNotFit sends one byte more than this size and
        // expects a refusal; change the two together.
        ASSERT_EQ(DXL_OpenStream(m_decoder, 0, 0, 2097152), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(DXL_DestroyDecoder(m_decoder), 0);
        SetDefaultAudioBackend(AudioBackend::Auto);
    }
    // Sends one clip frame, starting over at the clip's end, with its kind taken from the key
    // flag. The stamp is cut into two 32-bit words: kBaseUs goes as high 395812 and low 404635648.
    int Feed(size_t index, uint64_t timeUs)
    {
        const SimLiveFrame& f = m_clip[index % m_clip.size()];
        return DXL_InputFrame(m_decoder, f.data.data(), static_cast<int>(f.data.size()),
                              f.key ? DXL_FRAME_VIDEO_KEY : DXL_FRAME_VIDEO, static_cast<uint32_t>(timeUs),
                              static_cast<uint32_t>(timeUs >> 32));
    }

    std::vector<SimLiveFrame> m_clip;
    DXL_HANDLE m_decoder = nullptr;
};

} // namespace

TEST(Dexalon, RenderModeIsKeptPerContext)
{
    int a = 0, b = 0;
    int rgb16 = 7, d3d9 = 7;
    // A context that was never set answers 1, yet rgb16 is still overwritten, from 7 to 0.
    EXPECT_EQ(DXL_GetDisplayMode(&a, &rgb16, &d3d9), 1);
    EXPECT_EQ(rgb16, 0);
    // The 5 is read back below as 1: any setting other than zero is expected as a plain 1 here.
    EXPECT_EQ(DXL_SetDisplayMode(&a, 0, 5), 0);
    EXPECT_EQ(DXL_SetDisplayMode(&b, 1, 0), 0);
    EXPECT_EQ(DXL_GetDisplayMode(&a, &rgb16, &d3d9), 0);
    EXPECT_EQ(rgb16, 0);
    EXPECT_EQ(d3d9, 1);
    EXPECT_EQ(DXL_GetDisplayMode(&b, &rgb16, &d3d9), 0);
    EXPECT_EQ(rgb16, 1);
    EXPECT_EQ(d3d9, 0);
    // A null context and a null output pointer are both answered with 1, the same as an unknown
    // context.
    EXPECT_EQ(DXL_SetDisplayMode(nullptr, 1, 1), 1);
    EXPECT_EQ(DXL_GetDisplayMode(&a, nullptr, &d3d9), 1);
}

TEST(Dexalon, FrameTypesOfTags)
{
    // The upper two bytes must be 0x6364 and the next one picks the kind: 0x30 key frame, 0x31
    // video, 0x32 audio, 0x39 user data. The first two rows differ only in the lowest byte and
    // give the same type; the last has a known kind byte behind a wrong prefix.
    struct Case {
        uint32_t tag;
        int type;
    } cases[] = {{0x63643000, DXL_FRAME_VIDEO_KEY}, {0x63643030, DXL_FRAME_VIDEO_KEY}, {0x63643100, DXL_FRAME_VIDEO},
                 {0x63643200, DXL_FRAME_AUDIO},     {0x63643900, DXL_FRAME_USER},      {0x63643500, DXL_FRAME_UNKNOWN},
                 {0x12343000, DXL_FRAME_UNKNOWN}};
    for (const Case& c : cases) {
        // 77 is none of the frame types, so a call that left the output untouched would fail the
        // comparison.
        int type = 77;
        EXPECT_EQ(DXL_ConvertFrameType(nullptr, c.tag, &type), 0);
        EXPECT_EQ(type, c.type) << std::hex << c.tag;
    }
    // The output pointer is required, while the null handle passed throughout this test is
    // accepted.
    EXPECT_EQ(DXL_ConvertFrameType(nullptr, 0x63643000, nullptr), -1);
    int local = 0;
    EXPECT_EQ(DXL_InputFrame(&local, "x", 1, 1, 0, 0), -1) << "an unknown handle";
    EXPECT_EQ(DXL_DestroyDecoder(&local), -1);
}

TEST_F(DecoderTest, RealTimeShowsEveryPictureInTheWindow)
{
    QWidget window;
    // The same size as the video, so no scaling takes part in this test.
    window.resize(352, 288);
    window.show();
    ASSERT_EQ(DXL_SetWindow(m_decoder, &window), 0);
    uint32_t playTime = 0;
    DXL_GetPlayTime(m_decoder, &playTime);
    EXPECT_EQ(playTime, DXL_NO_PLAY_TIME) << "before the first frame";
    EXPECT_EQ(DXL_CapturePicture(m_decoder, "/tmp/never.bmp"), -1) << "no picture yet";
    // Stamps 40 ms apart make a stream of 25 pictures a second, four seconds long in all.
    for (size_t i = 0; i < m_clip.size(); ++i)
        ASSERT_EQ(Feed(i, kBaseUs + i * 40000), 0);
    ASSERT_TRUE(WaitFor([&] { return Stats(m_decoder).pictures == 100; }));
    EXPECT_EQ(Stats(m_decoder).decodeErrors, 0u);
    DXL_GetPlayTime(m_decoder, &playTime);
    // A day has 86400000 ms, so a real time of day stays below this, and DXL_NO_PLAY_TIME
    // (90000000) cannot be mistaken for one.
    EXPECT_LT(playTime, 86400000u);
    // The base is a whole second, so only the last frame's offset counts: 99 * 40 = 3960 ms, which
    // leaves 960. The local time zone does not change this part.
    EXPECT_EQ(playTime % 1000, (99 * 40) % 1000) << "milliseconds of the last frame";

    const QImage picture = DXL_GetPicture(m_decoder);
    ASSERT_EQ(picture.size(), QSize(352, 288));
    // The point (88, 216) lies in a yellow area of the test picture. The limits are loose because
    // lossy coding and colour conversion shift the exact values.
    const QColor yellow = picture.pixelColor(352 * 3 / 12, 288 * 3 / 4);
    EXPECT_GT(yellow.red(), 200);
    EXPECT_GT(yellow.green(), 200);
    EXPECT_LT(yellow.blue(), 60);
    // The surface is looked up anew on each try, since it may not exist, be visible or have its
    // final geometry at the first one.
    ASSERT_TRUE(WaitFor([&] {
        QWidget* surface = window.findChild<QWidget*>("DexalonPicture");
        return surface && surface->isVisible() && surface->geometry() == window.rect();
    }));

    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/shot.bmp";
    ASSERT_EQ(DXL_CapturePicture(m_decoder, path.c_str()), 0);
    QFile bmp(QString::fromStdString(path));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    const QByteArray bytes = bmp.readAll();
    // A header of 54 bytes and 288 rows of 352 * 3 = 1056 bytes, which is a multiple of 4 and
    // needs no padding.
    EXPECT_EQ(bytes.size(), 304182);
    EXPECT_EQ(bytes.left(2), "BM");
    EXPECT_EQ(QImage::fromData(bytes).size(), QSize(352, 288));

    // The file goes under the very name asked for: Chinese, spaces, a
    // character the legacy code page lacks, a path far over 260 bytes. A
    // name the file system cannot hold is refused, and nothing is written.
    std::string deep = dir.path().toStdString() + "/抓拍 照片 😀";
    // Adding the current length makes each folder name different. A single name stays short, about
    // 32 bytes, so it is only the whole path that grows past 600 bytes.
    while (deep.size() < 600)
        deep += "/截图文件夹 with spaces " + std::to_string(deep.size());
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(deep)));
    // This name takes 218 bytes in UTF-8, below the 255 bytes that common Linux file systems allow
    // for one name.
    const std::string named = deep + "/车辆 1 😀 " + std::string(200, 'n') + ".bmp";
    ASSERT_EQ(DXL_CapturePicture(m_decoder, named.c_str()), 0);
    EXPECT_EQ(QImage(QString::fromStdString(named)).size(), QSize(352, 288));
    // 252 + 4 = 256 bytes, one more than such a file system can hold in a name.
    const std::string longName = deep + "/" + std::string(252, 'n') + ".bmp";
    EXPECT_EQ(DXL_CapturePicture(m_decoder, longName.c_str()), -1);
    // The one file is the capture that succeeded; a partly written or temporary file left by the
    // refused one would raise the count.
    EXPECT_EQ(QDir(QString::fromStdString(deep)).entryList(QDir::Files).size(), 1);

    // The end marker.
    EXPECT_EQ(DXL_InputFrame(m_decoder, nullptr, 0, DXL_FRAME_VIDEO, 0, 0), 0);
    // The marker is handled on the decoder's thread, so the play time changes some time after the
    // call has returned and has to be polled.
    ASSERT_TRUE(WaitFor([&] {
        DXL_GetPlayTime(m_decoder, &playTime);
        return playTime == DXL_NO_PLAY_TIME;
    }));
}

// The play time is the local time of day of the last frame's stamp, frame
// by frame: across a minute, across local midnight and back in time.
TEST_F(DecoderTest, ThePlayTimeIsTheLocalTimeOfDayOfEachFrame)
{
    // Works out the expected value apart from the decoder, in this machine's time zone. For
    // 08:01:02.123 it gives ((8 * 60 + 1) * 60 + 2) * 1000 + 123 = 28862123.
    const auto msOfDay = [](uint64_t us) {
        const time_t seconds = static_cast<time_t>(us / 1000000);
        tm local{};
        localtime_r(&seconds, &local);
        return static_cast<uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
                                     static_cast<int>(us / 1000 % 1000));
    };
    const time_t base = static_cast<time_t>(kBaseUs / 1000000);
    tm day{};
    localtime_r(&base, &day);
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    // The day after the base may be past the end of the month; mktime carries it over into the
    // next one.
    day.tm_mday += 1;
    // Lets mktime find out whether daylight saving time holds at that midnight, instead of reusing
    // the base's answer.
    day.tm_isdst = -1;
    const uint64_t midnightUs = static_cast<uint64_t>(mktime(&day)) * 1000000;
    // Rounds the base up to the next full minute: second 1700000000 lies 20 seconds into a minute,
    // so this is second 1700000040.
    const uint64_t minuteUs = kBaseUs / 60000000 * 60000000 + 60000000;
    // Each boundary is met from just before and exactly on it. The last stamp jumps back to near
    // the base, so a decoder that only let the time move forward would fail.
    const uint64_t stamps[] = {minuteUs - 40000,   minuteUs,   minuteUs + 40000,      minuteUs + 59999000,
                               midnightUs - 40000, midnightUs, midnightUs + 61000000, kBaseUs + 123000};
    for (size_t i = 0; i < std::size(stamps); ++i) {
        SCOPED_TRACE(i);
        // The play time holds only the latest frame's value, so each frame is fed alone and waited
        // for; fed in one go, the values in between could pass unseen.
        ASSERT_EQ(Feed(i, stamps[i]), 0);
        uint32_t playTime = 0;
        EXPECT_TRUE(WaitFor([&] {
            DXL_GetPlayTime(m_decoder, &playTime);
            return playTime == msOfDay(stamps[i]);
        })) << playTime
            << " against " << msOfDay(stamps[i]);
    }
}

// A window smaller than the video is given pictures of its own size, while
// the picture and the capture keep the video's size.
TEST_F(DecoderTest, AWindowOfAnotherSizeShowsThePictureAtItsSizeAndCaptureKeepsTheVideos)
{
    QWidget window;
    // Half the video's width and height, so a point of the video appears at half its coordinates
    // in the window.
    window.resize(176, 144);
    window.show();
    ASSERT_EQ(DXL_SetWindow(m_decoder, &window), 0);
    // A drawing in the video's coordinates lands scaled on the shown picture.
    std::atomic<int> drawnWidth{0};
    // The callback runs on the decoder's thread while the test reads the width on its own, hence
    // the atomic. It is expected to be told 352, the video's width, although the window is 176
    // wide.
    DXL_SetDrawCB(m_decoder, &drawnWidth,
                  [](void* hdc, int w, int, uint32_t, uint32_t, uint32_t, uint32_t, void* user) {
                      *static_cast<std::atomic<int>*>(user) = w;
                      static_cast<QPainter*>(hdc)->fillRect(0, 0, 20, 20, Qt::blue);
                  });
    for (size_t i = 0; i < 10; ++i)
        ASSERT_EQ(Feed(i, kBaseUs + i * 40000), 0);
    ASSERT_TRUE(WaitFor([&] { return Stats(m_decoder).pictures == 10; }));
    QWidget* surface = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        // Runs pending widget events before each look, for the surface may become visible only
        // through them.
        QCoreApplication::processEvents();
        surface = window.findChild<QWidget*>("DexalonPicture");
        return surface && surface->isVisible();
    }));
    // Renders the surface widget itself, so the checks below see what the window shows and not the
    // decoder's stored picture.
    const QImage shown = surface->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(176, 144));
    // The point (44, 108) is where the video's yellow point (88, 216) lands at half size.
    const QColor yellowShown = shown.pixelColor(176 * 3 / 12, 144 * 3 / 4);
    EXPECT_GT(yellowShown.red(), 200);
    EXPECT_GT(yellowShown.green(), 200);
    EXPECT_LT(yellowShown.blue(), 60);
    EXPECT_EQ(drawnWidth, 352);
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::blue));
    // This point is (30, 30) in the video's coordinates, outside the square, while (5, 5) above is
    // (10, 10) and inside.
    EXPECT_NE(shown.pixelColor(15, 15), QColor(Qt::blue)) << "the 20-pixel square is 10 pixels shown";

    const QImage picture = DXL_GetPicture(m_decoder);
    ASSERT_EQ(picture.size(), QSize(352, 288));
    EXPECT_GT(picture.pixelColor(352 * 3 / 12, 288 * 3 / 4).green(), 200);
    EXPECT_NE(picture.pixelColor(5, 5), QColor(Qt::blue)) << "the capture has no drawing";
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/shot.bmp";
    ASSERT_EQ(DXL_CapturePicture(m_decoder, path.c_str()), 0);
    EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(352, 288));

    // Grown to the video's size, the window gets the video's own pictures again.
    window.resize(352, 288);
    // Lets the widgets learn their new size before the next frames are fed.
    QCoreApplication::processEvents();
    for (size_t i = 10; i < 20; ++i)
        ASSERT_EQ(Feed(i, kBaseUs + i * 40000), 0);
    ASSERT_TRUE(WaitFor([&] { return Stats(m_decoder).pictures == 20; }));
    EXPECT_EQ(DXL_GetPicture(m_decoder).size(), QSize(352, 288));
    ASSERT_EQ(DXL_CapturePicture(m_decoder, path.c_str()), 0);
    EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(352, 288));
}

// A window hidden and shown again (a split-view page switched away and
// back) alternates between pictures of the video's size and of its own,
// and shows the right picture at its size each time it comes back.
TEST_F(DecoderTest, AWindowShownAgainGetsPicturesAtItsSizeEachTime)
{
    QWidget window;
    window.resize(176, 144);
    window.show();
    ASSERT_EQ(DXL_SetWindow(m_decoder, &window), 0);
    DXL_SetDrawCB(m_decoder, nullptr, [](void* hdc, int, int, uint32_t, uint32_t, uint32_t, uint32_t, void*) {
        static_cast<QPainter*>(hdc)->fillRect(0, 0, 20, 20, Qt::blue);
    });
    size_t fed = 0;
    // The count runs on over all rounds, so the stamps keep rising and the total can be compared
    // with the decoder's own running counter. A failed ASSERT in here leaves only the lambda; the
    // round around it goes on.
    const auto feedSome = [&](size_t count) {
        for (size_t i = 0; i < count; ++i, ++fed)
            ASSERT_EQ(Feed(fed, kBaseUs + fed * 40000), 0);
        ASSERT_TRUE(WaitFor([&] { return Stats(m_decoder).pictures == fed; }));
    };
    // Each round feeds five frames with the window shown and five with it hidden, 30 in all, so
    // every return to the window follows a change of picture size.
    for (int round = 0; round < 3; ++round) {
        feedSome(5);
        QWidget* surface = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            QCoreApplication::processEvents();
            surface = window.findChild<QWidget*>("DexalonPicture");
            return surface && surface->isVisible();
        }));
        const QImage shown = surface->grab().toImage();
        ASSERT_EQ(shown.size(), QSize(176, 144)) << round;
        const QColor yellow = shown.pixelColor(176 * 3 / 12, 144 * 3 / 4);
        EXPECT_GT(yellow.red(), 200) << round;
        EXPECT_GT(yellow.green(), 200) << round;
        EXPECT_LT(yellow.blue(), 60) << round;
        EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::blue)) << round;
        EXPECT_NE(shown.pixelColor(15, 15), QColor(Qt::blue)) << round;
        window.hide();
        QCoreApplication::processEvents();
        // Pictures must keep being counted while the window is hidden, or the wait inside would
        // run out.
        feedSome(5);
        window.show();
        QCoreApplication::processEvents();
    }
}

// No window is set here; the callback must still get each picture at the video's size.
TEST_F(DecoderTest, DrawingGoesOverTheShownPictureOnly)
{
    struct Seen {
        std::atomic<int> calls{0};
        std::atomic<int> width{0}, height{0};
    } seen;
    DXL_SetDrawCB(m_decoder, &seen, [](void* hdc, int w, int h, uint32_t, uint32_t, uint32_t, uint32_t, void* user) {
        auto* s = static_cast<Seen*>(user);
        s->width = w;
        s->height = h;
        static_cast<QPainter*>(hdc)->fillRect(0, 0, 20, 20, Qt::blue);
        // Raised last, so that once the test sees ten calls the width and height of the tenth are
        // already stored.
        ++s->calls;
    });
    for (size_t i = 0; i < 10; ++i)
        Feed(i, kBaseUs + i * 40000);
    ASSERT_TRUE(WaitFor([&] { return seen.calls == 10; }));
    EXPECT_EQ(seen.width, 352);
    EXPECT_EQ(seen.height, 288);
    EXPECT_NE(DXL_GetPicture(m_decoder).pixelColor(5, 5), QColor(Qt::blue)) << "the capture has no drawing";
    DXL_SetDrawCB(m_decoder, nullptr, nullptr);
    // Read after the callback is removed. The picture count reaching 20 below then shows that ten
    // more pictures passed without a call.
    const int calls = seen.calls;
    for (size_t i = 10; i < 20; ++i)
        Feed(i, kBaseUs + i * 40000);
    ASSERT_TRUE(WaitFor([&] { return Stats(m_decoder).pictures == 20; }));
    EXPECT_EQ(seen.calls, calls) << "a removed callback is not called";
}

TEST_F(DecoderTest, FramesBeforeAKeyFrameAndFramesThatDoNotFit)
{
    // Starts at 1 to leave out the clip's first key frame.
    for (size_t i = 1; i < 10; ++i)
        Feed(i, kBaseUs + i * 40000); // no key frame among them
    Feed(25, kBaseUs + 25 * 40000);   // the second key frame
    // Frames are handled in order, so once frame 25 has given its picture the nine before it have
    // been dealt with too, and the count of one is final.
    ASSERT_TRUE(WaitFor([&] { return Stats(m_decoder).pictures == 1; }));
    EXPECT_EQ(Stats(m_decoder).videoFrames, 1u) << "frames before a key frame are not decoded";

    // One byte more than the size given to DXL_OpenStream, so it can never fit, however empty the
    // buffer is.
    std::vector<uint8_t> huge(2097152 + 1, 0);
    EXPECT_EQ(DXL_InputFrame(m_decoder, huge.data(), static_cast<int>(huge.size()), DXL_FRAME_VIDEO, 0, 0), -3);
    EXPECT_EQ(Stats(m_decoder).framesRefused, 1u);
}

TEST_F(DecoderTest, FluentModeWaitsForTheDelayWindow)
{
    ASSERT_EQ(DXL_SetPlayMode(m_decoder, DXL_PLAY_FLUENT), 0);
    ASSERT_EQ(DXL_SetDelayRange(m_decoder, 400, 800), 0);
    // The two refused calls must leave the earlier settings in force: the rest of the test needs
    // fluent mode and the 400 ms lower bound.
    EXPECT_EQ(DXL_SetDelayRange(m_decoder, 500, 100), -1);
    EXPECT_EQ(DXL_SetPlayMode(m_decoder, 7), -1);
    for (size_t i = 0; i < 5; ++i) // 160 ms of stream
        Feed(i, kBaseUs + i * 40000);
    // That nothing is shown cannot be waited for, so the decoder gets a fixed time in which a
    // wrong picture would appear.
    QThread::msleep(200);
    EXPECT_EQ(Stats(m_decoder).pictures, 0u) << "still buffering";
    // Fifteen frames span 14 * 40 = 560 ms, past the lower bound of 400 and within the upper one
    // of 800, so all of them can be played.
    for (size_t i = 5; i < 15; ++i) // 560 ms
        Feed(i, kBaseUs + i * 40000);
    ASSERT_TRUE(WaitFor([&] { return Stats(m_decoder).pictures == 15; }));
}

TEST_F(DecoderTest, SoundPlaysTheVoiceFramesWhileOn)
{
    CVoiceEncoder encoder(VoiceCodec::G726_40);
    // One block of 320 samples; the same number is expected in audioSamples once the block has
    // been decoded.
    std::vector<int16_t> pcm(320);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(4000 * std::sin(static_cast<double>(i)));
    std::vector<uint8_t> voice;
    ASSERT_TRUE(encoder.EncodeBlock(pcm.data(), 320, &voice));
    auto feedVoice = [&] {
        return DXL_InputFrame(m_decoder, voice.data(), static_cast<int>(voice.size()), DXL_FRAME_AUDIO, 0, 0);
    };
    // A user-data block behind the voice frame tells when the decoder's
    // thread has dealt with the voice frame (frames are handled in order).
    std::atomic<int> marks{0};
    DXL_SetUserDataCB(m_decoder, &marks, [](const void*, int, uint32_t, uint32_t, uint32_t, void* user) {
        ++*static_cast<std::atomic<int>*>(user);
    });
    const uint8_t mark[4] = {1, 2, 3, 4};
    // Sent while sound is off: it must be dropped, not kept for later. If it were kept, the count
    // at the end would be 640 and not 320.
    feedVoice();
    ASSERT_EQ(DXL_InputFrame(m_decoder, mark, sizeof mark, DXL_FRAME_USER, 0, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return marks.load() == 1; }));
    EXPECT_EQ(Stats(m_decoder).audioSamples, 0u) << "sound off";
    ASSERT_EQ(DXL_SoundOn(m_decoder), 0);
    // The backend that SetUp chose as the default.
    EXPECT_STREQ(DXL_GetAudioBackend(m_decoder), "null");
    EXPECT_EQ(DXL_SetVolume(m_decoder, 40), 0);
    feedVoice();
    ASSERT_TRUE(WaitFor([&] { return Stats(m_decoder).audioSamples == 320; }));
    ASSERT_EQ(DXL_SoundOff(m_decoder), 0);
    EXPECT_STREQ(DXL_GetAudioBackend(m_decoder), "");
}

TEST(BmpFile, HeaderAndPaddedBottomUpRows)
{
    // Three pixels of three bytes make a 9-byte row, so padding is needed. The pixels not set
    // below stay uninitialised, and for that reason only the first column is checked.
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(1, 2, 3));    // top-left
    picture.setPixel(0, 1, qRgb(10, 20, 30)); // bottom-left
    const std::vector<uint8_t> bmp = EncodeBmp24(picture);
    ASSERT_EQ(bmp.size(), 54u + 2 * 12); // rows of 9 bytes padded to 12
    EXPECT_EQ(bmp[0], 'B');
    // The lowest byte of the little-endian size: 54 + 2 * 12 = 78.
    EXPECT_EQ(bmp[2], 78);  // file size
    EXPECT_EQ(bmp[10], 54); // pixel offset
    EXPECT_EQ(bmp[28], 24); // bits per pixel
    EXPECT_EQ((std::vector<uint8_t>(bmp.begin() + 54, bmp.begin() + 57)), (std::vector<uint8_t>{30, 20, 10}))
        << "the bottom row first, B G R";
    // 54 + 12 = 66 is where the second stored row begins, which is the picture's top row.
    EXPECT_EQ((std::vector<uint8_t>(bmp.begin() + 66, bmp.begin() + 69)), (std::vector<uint8_t>{3, 2, 1}));
    // A null picture is refused.
    EXPECT_FALSE(WriteBmp24(QImage(), "/tmp/x.bmp"));
}

TEST_F(DecoderTest, PlaybackPausesAndResumes)
{
    ASSERT_EQ(DXL_SetPlayMode(m_decoder, DXL_PLAY_PLAYBACK), 0);
    ASSERT_EQ(DXL_SetSpeed(m_decoder, 4), 0);
    EXPECT_EQ(DXL_SetSpeed(m_decoder, 5), -1);
    // Paused before the first frame goes in, so that none can slip through.
    ASSERT_EQ(DXL_Pause(m_decoder, 1), 0);
    for (size_t i = 0; i < 8; ++i)
        Feed(i, kBaseUs + i * 40000);
    QThread::msleep(150);
    EXPECT_EQ(Stats(m_decoder).pictures, 0u) << "paused";
    uint32_t playTime = 0;
    // The frames are already taken but none is shown, so the play time must still be the value for
    // none.
    DXL_GetPlayTime(m_decoder, &playTime);
    EXPECT_EQ(playTime, DXL_NO_PLAY_TIME);
    ASSERT_EQ(DXL_Pause(m_decoder, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return Stats(m_decoder).pictures == 8; }));
    ASSERT_EQ(DXL_ResetBuffer(m_decoder), 0);
    // One hour after midnight, read back without any new frame. All eight frames were shown
    // before, so none is left that could overwrite it.
    ASSERT_EQ(DXL_SetPlayTime(m_decoder, 3600000), 0);
    DXL_GetPlayTime(m_decoder, &playTime);
    EXPECT_EQ(playTime, 3600000u);
}

TEST_F(DecoderTest, UserDataGoesToItsCallbackInOrder)
{
    // The callback fills the list on the decoder's thread while the test looks at it, so both
    // sides take the mutex.
    struct Seen {
        std::mutex mutex;
        std::vector<std::string> data;
    } seen;
    DXL_SetUserDataCB(m_decoder, &seen, [](const void* data, int length, uint32_t, uint32_t, uint32_t, void* user) {
        auto* s = static_cast<Seen*>(user);
        std::lock_guard lock(s->mutex);
        // Copies the bytes, because the pointer is valid only during the call.
        s->data.emplace_back(static_cast<const char*>(data), static_cast<size_t>(length));
    });
    EXPECT_EQ(DXL_InputFrame(m_decoder, "gps-1", 5, DXL_FRAME_USER, 0, 0), 0);
    Feed(0, kBaseUs);
    EXPECT_EQ(DXL_InputFrame(m_decoder, "gps-2", 5, DXL_FRAME_USER, 0, 0), 0);
    EXPECT_EQ(DXL_InputFrame(m_decoder, "??", 2, DXL_FRAME_UNKNOWN, 0, 0), 0) << "taken, then dropped";
    ASSERT_TRUE(WaitFor([&] { return Stats(m_decoder).framesIn == 4 && Stats(m_decoder).pictures == 1; }));
    // The counters can be complete before the second block's callback has run, as that block is
    // queued behind the picture, so the list is waited for separately.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(seen.mutex);
        return seen.data.size() == 2;
    }));
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.data, (std::vector<std::string>{"gps-1", "gps-2"}));
}
