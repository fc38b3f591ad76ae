/*
 * Runs generated H.264 streams through the decoder and checks when a picture comes out, when the
 * display is made anew and what a capture writes to disk. The first test feeds frames in a chosen
 * order and reads the outcome from DecodeFrame's result and the null renderer's counters. The
 * second captures a decoded picture and compares the file's pixels with the planes the decoder
 * still holds.
 */
#include "common/CAutoLock.h"
#include "media/video/CH264Decoder.h"
#include "media/video/IVideoRenderer.h"
#include "media/video/YuvConvert.h"
#include "platform/testmedia/H264TestStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The process id in the name keeps test processes that run at the same time off each other's
// files.
std::string TempPath(const std::string& name)
{
    return (fs::temp_directory_path() / ("mv_" + std::to_string(::getpid()) + "_" + name)).string();
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

TEST(VideoDecoder, KeyFrameWaitAndSizeChange)
{
    const auto small = MakeH264Frames(352, 288, 10, 5);
    const auto large = MakeH264Frames(704, 576, 2, 5);
    ASSERT_FALSE(small.empty());
    CH264Decoder decoder;
    CNullRenderer render;
    decoder.Open();
    decoder.SetRenderer(&render);
    // Each call works on a copy, so the changed first byte does not reach the generated frame; the
    // code passed along follows f.key.
    auto feed = [&](const H264TestFrame& f) {
        std::vector<uint8_t> copy = f.data;
        copy[0] = 0xAB; // recorded frames carry four other bytes there
        return decoder.DecodeFrame(f.key ? 0x63643000u : 0x63643100u, copy.data(), int(copy.size()), 0);
    };
    // Starts at 1 to leave out the key frame at 0, so the decoder has nothing to build these
    // frames on.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(feed(small[size_t(i)]), 0) << i; // before any key frame
    EXPECT_EQ(render.m_creates, 0);
    uint8_t tiny[3] = {0, 0, 0};
    EXPECT_EQ(decoder.DecodeFrame(0x63643000u, tiny, 3, 0), 0);
    EXPECT_EQ(feed(small[5]), 1);
    EXPECT_EQ(render.m_creates, 1);
    EXPECT_EQ(decoder.Width(), 352);
    EXPECT_EQ(feed(large[0]), 1);
    EXPECT_EQ(render.m_creates, 2);
    EXPECT_EQ(decoder.Width(), 704);
    EXPECT_EQ(decoder.Height(), 576);
}

TEST(VideoDecoder, CaptureBmpSizesAndPixels)
{
    struct Case {
        int width, height;
        size_t bytes;
    } cases[] = {{352, 288, 304182}, {350, 288, 54 + 1052 * 288}};
    for (const Case& c : cases) {
        CH264Decoder decoder;
        decoder.Open();
        const std::string path = TempPath("cap.bmp");
        EXPECT_EQ(decoder.CaptureBMP(path.c_str()), 0); // no picture yet: nothing written
        EXPECT_FALSE(fs::exists(path));
        const auto frames = MakeH264Frames(c.width, c.height, 1, 1);
        std::vector<uint8_t> f = frames[0].data;
        ASSERT_EQ(decoder.DecodeFrame(0x63643000u, f.data(), int(f.size()), 0), 1);
        ASSERT_EQ(decoder.CaptureBMP(path.c_str()), 1);
        const auto bmp = ReadAll(path);
        ASSERT_EQ(bmp.size(), c.bytes);
        EXPECT_EQ(bmp[0], 'B');
        const size_t row = (size_t(c.width) * 3 + 3) & ~size_t(3);
        // Pixels in the four corners and the centre equal the table
        // conversion of the decoded planes (rows bottom-up).
        CAutoLock lock(&decoder.PictureLock());
        // The lock taken above stays held while these pointers are in use, because they point at
        // the decoder's own planes.
        const uint8_t *y, *u, *v;
        int ys, uvs;
        ASSERT_TRUE(decoder.LastPicture(&y, &u, &v, &ys, &uvs));
        for (auto [px, py] : {std::pair{0, 0}, {c.width - 1, 0}, {0, c.height - 1}, {c.width / 2, c.height / 2}}) {
            uint8_t bgr[3];
            YuvConvert::Pixel24(y[py * ys + px], u[py / 2 * uvs + px / 2], v[py / 2 * uvs + px / 2], bgr);
            // Row py from the top is stored at c.height - 1 - py. For 350 x 288, pixel (349, 0)
            // lies at 54 + 287 * 1052 + 1047 = 303025.
            const size_t at = 54 + size_t(c.height - 1 - py) * row + size_t(px) * 3;
            EXPECT_EQ(bmp[at], bgr[0]);
            EXPECT_EQ(bmp[at + 1], bgr[1]);
            EXPECT_EQ(bmp[at + 2], bgr[2]);
        }
        fs::remove(path);
    }
}

} // namespace
