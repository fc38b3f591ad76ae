/*
 * Checks the colour conversion from its tables up to the BMP files made with it. The first tests
 * compare table entries, single pixels and whole pictures with worked values, and hold the wide
 * 32-bit path to exact equality with the table path. The capture tests hand planes straight to a
 * decoder's OnPicture, so no encoded stream is needed, and then look at the file from CaptureBMP
 * or the counters of a null renderer.
 */
#include "media/video/YuvConvert.h"

#include "media/video/CVDEC.h"
#include "media/video/IVideoRenderer.h"
#include "platform/testmedia/FileSizeLimit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
using namespace YuvConvert;

namespace {

// The entries carry the offsets already: luma counts from 16 and chroma from 128, so vg[200] is
// 6660 * (200 - 128). The 5-6-5 component tables clamp and shift in one lookup: -1 gives 0, 300
// gives full red, and blue 8 gives 8 >> 3 = 1.
TEST(YuvConvert, TablesHoldTheFixedPointFactors)
{
    const Tables24& t = Yuv24Tables();
    EXPECT_EQ(t.y[16], 0);
    EXPECT_EQ(t.y[235], 9535 * 219);
    EXPECT_EQ(t.ub[255], 16531 * 127);
    EXPECT_EQ(t.ug[0], 3203 * -128);
    EXPECT_EQ(t.vg[200], 6660 * 72);
    EXPECT_EQ(t.vr[128], 0);
    EXPECT_EQ(t.vr[1], 13074 * -127);
    const Tables565& s = Rgb565Tables();
    EXPECT_EQ(s.vr[255], 177); // trunc(127 x 1.40133...)
    EXPECT_EQ(s.vr[0], -179);  // toward zero: -179.37 -> -179
    EXPECT_EQ(s.vg[0], 91);
    EXPECT_EQ(s.ug[255], -43);
    EXPECT_EQ(s.ub[0], -226); // trunc(-226.99)
    EXPECT_EQ(s.r[-1 + 256], 0);
    EXPECT_EQ(s.r[300 + 256], 0xF800);
    EXPECT_EQ(s.g[255 + 256], 0x07E0);
    EXPECT_EQ(s.b[8 + 256], 1);
}

// Saturated colours are compared within 2, as the fixed-point sums are cut and not rounded. Red
// (81, 90, 240) gives 65 * 9535 + 112 * 13074 = 2084063, and >> 13 makes that 254, where the case
// lists 255.
TEST(YuvConvert, PixelGoldens)
{
    struct Case {
        uint8_t y, u, v;
        uint8_t b, g, r;
    } cases[] = {{16, 128, 128, 0, 0, 0},        {235, 128, 128, 254, 254, 254}, {0, 128, 128, 0, 0, 0},
                 {255, 128, 128, 255, 255, 255}, {81, 90, 240, 0, 0, 255}, // red
                 {145, 54, 34, 0, 255, 0},                                 // green
                 {41, 240, 110, 255, 0, 0}};                               // blue
    for (const Case& c : cases) {
        uint8_t bgr[3];
        Pixel24(c.y, c.u, c.v, bgr);
        EXPECT_NEAR(bgr[0], c.b, 2) << int(c.y) << "," << int(c.u) << "," << int(c.v);
        EXPECT_NEAR(bgr[1], c.g, 2);
        EXPECT_NEAR(bgr[2], c.r, 2);
    }
    uint8_t white[3];
    Pixel24(235, 128, 128, white);
    EXPECT_EQ(white[0], 254); // 219 x 9535 >> 13 = 254, not 255
    EXPECT_EQ(Pixel565(0, 128, 128), 0x0000);
    EXPECT_EQ(Pixel565(255, 128, 128), 0xFFFF);
    // Mid grey keeps the top bits of 128: 128 >> 3 = 16 for red and blue, 128 >> 2 = 32 for green.
    EXPECT_EQ(Pixel565(128, 128, 128), (16 << 11) | (32 << 5) | 16);
}

TEST(YuvConvert, BottomUpRowsAndOddSizes)
{
    // 3 x 3 picture, chroma 2 x 2: the last column and row use chroma (1, 1).
    const uint8_t y[9] = {16, 16, 16, 16, 16, 16, 235, 235, 235};
    const uint8_t u[4] = {128, 128, 128, 128};
    const uint8_t v[4] = {128, 128, 128, 128};
    uint8_t out[3 * 9];
    // The height of -3 turns the rows round: the bright last row lands at out[0], and the dark
    // first row ends at out[26], the last of 27 bytes.
    YUV420ToRGB24(out, 9, y, u, v, 3, 2, 3, -3);
    EXPECT_EQ(out[0], 254); // the bottom row first
    EXPECT_EQ(out[26], 0);
}

TEST(YuvConvert, WidePathGivesTheTablesExactColours)
{
    // The fixed seed makes each run use the same bytes, so a mismatch can be repeated. The top
    // byte is taken below because the low bits of such a generator repeat after short periods.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    // The widths lie on both sides of multiples of eight, so whole groups of eight pixels,
    // leftovers and rows shorter than a group are covered. The odd height of 5 makes the last
    // chroma row serve a single luma row.
    for (int width : {1, 7, 8, 15, 16, 17, 33, 352}) {
        const int height = 5, cw = (width + 1) / 2, ch = (height + 1) / 2;
        std::vector<uint8_t> y(size_t(width) * height), u(size_t(cw) * ch), v(size_t(cw) * ch);
        for (auto* plane : {&y, &u, &v})
            for (auto& b : *plane)
                b = static_cast<uint8_t>(next() >> 24);
        std::vector<uint32_t> fast(size_t(width) * height), tables(size_t(width) * height);
        YUV420ToRGB32(fast.data(), width, y.data(), u.data(), v.data(), width, cw, width, height);
        YUV420ToRGB32Tables(tables.data(), width, y.data(), u.data(), v.data(), width, cw, width, height);
        EXPECT_EQ(fast, tables) << "width " << width;
    }
    // Every luma with the extreme and middle chroma values.
    for (int c : {0, 1, 127, 128, 255}) {
        // U and V run against each other, so c = 0 pairs U at 0 with V at 255. One row of 256
        // pixels then holds each luma value once.
        std::vector<uint8_t> y(256), u(128, uint8_t(c)), v(128, uint8_t(255 - c));
        for (int i = 0; i < 256; ++i)
            y[size_t(i)] = uint8_t(i);
        std::vector<uint32_t> fast(256), tables(256);
        YUV420ToRGB32(fast.data(), 256, y.data(), u.data(), v.data(), 256, 128, 256, 1);
        YUV420ToRGB32Tables(tables.data(), 256, y.data(), u.data(), v.data(), 256, 128, 256, 1);
        EXPECT_EQ(fast, tables) << "chroma " << c;
    }
}

// Feeds planes straight into a decoder's picture path.
class CTestDecoder : public CVDEC {
public:
    using CVDEC::OnPicture;
};

TEST(PictureCapture, BmpOfCifAndOddWidths)
{
    struct Case {
        int width, height;
        size_t fileBytes;
        int rowBytes;
    } cases[] = {{352, 288, 304182, 1056}, {350, 240, 54 + 1052 * 240, 1052}, {3, 3, 54 + 12 * 3, 12}};
    const std::string path =
        (fs::temp_directory_path() / ("pavrel_capture_" + std::to_string(::getpid()) + ".bmp")).string();
    for (const Case& c : cases) {
        CNullRenderer renderer;
        CTestDecoder dec;
        dec.SetRenderer(&renderer);
        EXPECT_EQ(dec.CaptureBMP(path.c_str()), 0); // no picture yet
        const int cw = (c.width + 1) / 2, ch = (c.height + 1) / 2;
        // Luma 235 with neutral chroma turns into 254 in all three colour bytes, which sets pixel
        // bytes apart from the zero padding checked below.
        std::vector<uint8_t> y(size_t(c.width) * c.height, 235), u(size_t(cw) * ch, 128), v = u;
        dec.OnPicture(1, c.width, c.height, y.data(), c.width, u.data(), v.data(), cw, 0, 0);
        ASSERT_EQ(dec.CaptureBMP(path.c_str()), 1);
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bmp{std::istreambuf_iterator<char>(in), {}};
        ASSERT_EQ(bmp.size(), c.fileBytes) << c.width;
        EXPECT_EQ(bmp[0], 'B');
        // Byte 10 starts the offset of the pixels and byte 28 the bits per pixel.
        EXPECT_EQ(bmp[10], 54);
        EXPECT_EQ(bmp[28], 24);
        // Each row: width x 3 bytes of 254, then zero padding.
        EXPECT_EQ(bmp[54], 254);
        EXPECT_EQ(bmp[54 + c.width * 3 - 1], 254);
        // Width 352 fills its 1056 bytes exactly and has no padding to check; width 350 leaves 2
        // bytes and width 3 leaves 3.
        if (c.rowBytes > c.width * 3) {
            EXPECT_EQ(bmp[54 + c.width * 3], 0);
        }
        // A file that cannot be created is reported, not taken for success.
        EXPECT_EQ(dec.CaptureBMP("/no/such/dir/x.bmp"), -1);
    }
    fs::remove(path);
}

// A capture that cannot be written whole (a full disk) is reported and
// leaves what stood at the path as it was: no cut picture.
TEST(PictureCapture, AFailedWriteLeavesNoCutFile)
{
    CNullRenderer renderer;
    CTestDecoder dec;
    dec.SetRenderer(&renderer);
    std::vector<uint8_t> y(352 * 288, 200), c(176 * 144, 128);
    dec.OnPicture(1, 352, 288, y.data(), 352, c.data(), c.data(), 176, 0, 0);
    const fs::path folder = fs::temp_directory_path() / ("pavrel_full_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string fresh = (folder / "new.bmp").string(), old = (folder / "old.bmp").string();
    // The unnamed stream closes at the end of this statement, so the earlier content is on disk
    // before a capture tries to replace it.
    std::ofstream(old, std::ios::binary) << "earlier picture";
    {
        // The limit of 4096 bytes lies far below the 304182 a whole picture needs, so the write
        // breaks off partway. The block ends the limit before the last capture, which has to
        // succeed.
        CFileSizeLimit full(4096);
        EXPECT_EQ(dec.CaptureBMP(fresh.c_str()), -1);
        EXPECT_EQ(dec.CaptureBMP(old.c_str()), -1);
    }
    EXPECT_FALSE(fs::exists(fresh));
    std::ifstream in(old, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier picture");
    // The one entry left is old.bmp.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1); // no temporary left
    ASSERT_EQ(dec.CaptureBMP(fresh.c_str()), 1);
    EXPECT_EQ(fs::file_size(fresh), 304182u);
    fs::remove_all(folder);
}

// Follows the renderer's counters over four pictures. The second has the same size and only adds a
// display. The third changes the size with set-up forbidden, so the old display is released and
// nothing is shown; the fourth may set up again and is shown.
TEST(PictureCapture, SizeChangeRecreatesTheDisplay)
{
    CNullRenderer renderer;
    CTestDecoder dec;
    dec.SetRenderer(&renderer);
    // Sized for the 704 x 576 picture; the smaller pictures read just the front part of the same
    // buffers.
    std::vector<uint8_t> y(704 * 576, 16), c(352 * 288, 128);
    dec.OnPicture(1, 352, 288, y.data(), 352, c.data(), c.data(), 176, 0, 0);
    dec.OnPicture(1, 352, 288, y.data(), 352, c.data(), c.data(), 176, 0, 0);
    EXPECT_EQ(renderer.m_creates, 1);
    dec.OnPicture(0, 704, 576, y.data(), 704, c.data(), c.data(), 352, 0, 0); // no set-up allowed
    EXPECT_EQ(renderer.m_releases, 1);
    EXPECT_FALSE(dec.IsDisplayReady());
    EXPECT_EQ(renderer.m_displays, 2);
    dec.OnPicture(1, 704, 576, y.data(), 704, c.data(), c.data(), 352, 0, 0);
    EXPECT_EQ(renderer.m_creates, 2);
    EXPECT_EQ(renderer.m_width, 704);
    EXPECT_EQ(renderer.m_displays, 3);
}

} // namespace
